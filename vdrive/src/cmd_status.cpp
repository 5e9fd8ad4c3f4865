// Readiness, identification and the tray: SPC-3 and MMC-5 status commands.
#include <algorithm>

#include "command.h"

namespace vdrive {
namespace {

void pad_ascii(Reply& r, const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) r.u8(uint8_t(i < s.size() ? s[i] : ' '));
}

}  // namespace

// SPC-3 6.33 TEST UNIT READY
Sense test_unit_ready(DriveState& st, Command&) {
    if (!st.disc) return st.tray_open ? sense::kNoMediumTrayOpen : sense::kNoMediumTrayClosed;
    return sense::kNone;
}

// SPC-3 6.27 REQUEST SENSE (fixed format only: DESC=1 is refused)
Sense request_sense(DriveState& st, Command& c) {
    if (c.cdb[1] & 0x01) return sense::kInvalidField;
    Sense s = sense::kNone;
    if (st.pending_sense) {
        s = *st.pending_sense;
        st.pending_sense.reset();
    } else if (st.power_on_attention) {
        s = sense::kPowerOnReset;
        st.power_on_attention = false;
    } else if (st.medium_attention) {
        s = sense::kMediumChanged;
        st.medium_attention = false;
    } else if (!st.disc) {
        s = st.tray_open ? sense::kNoMediumTrayOpen : sense::kNoMediumTrayClosed;
    }
    Reply r;
    r.u8(0x70);
    r.u8(0);
    r.u8(s.key);
    r.zeros(4);
    r.u8(10);
    r.zeros(4);
    r.u8(s.asc);
    r.u8(s.ascq);
    r.zeros(4);
    c.send(r, c.cdb[4]);
    return sense::kNone;
}

// SPC-3 6.4 INQUIRY (standard data; vital product data pages are not offered)
Sense inquiry(DriveState& st, Command& c) {
    if (c.cdb[1] & 0x01 || c.cdb[2] != 0) return sense::kInvalidField;
    Reply r;
    r.u8(0x05);  // peripheral device type: CD/DVD device
    r.u8(0x80);  // removable medium
    r.u8(0x05);  // SPC-3
    r.u8(0x02);  // response data format 2
    r.u8(31);    // additional length
    r.zeros(3);
    pad_ascii(r, st.settings.vendor, 8);
    pad_ascii(r, st.settings.product, 16);
    pad_ascii(r, st.settings.revision, 4);
    c.send(r, get16(c.cdb + 3));
    return sense::kNone;
}

// MMC-5 6.40 START STOP UNIT: LoEj with Start 0 opens the tray (the disc stays in it),
// with Start 1 closes it and loads the disc again.
Sense start_stop_unit(DriveState& st, Command& c) {
    const uint8_t power = c.cdb[4] >> 4;
    const bool load_eject = c.cdb[4] & 0x02;
    const bool start = c.cdb[4] & 0x01;
    if (power != 0 || !load_eject) return sense::kNone;  // spin up/down: nothing to model
    if (start) {
        close_tray(st);
        return sense::kNone;
    }
    if (st.prevent_removal) return sense::kRemovalPrevented;
    open_tray(st);
    return sense::kNone;
}

// MMC-5 6.29 PREVENT ALLOW MEDIUM REMOVAL (persistent prevention treated as prevention)
Sense prevent_allow_medium_removal(DriveState& st, Command& c) {
    st.prevent_removal = c.cdb[4] & 0x01;
    return sense::kNone;
}

// MMC-5 6.8 GET EVENT STATUS NOTIFICATION (polled only)
Sense get_event_status_notification(DriveState& st, Command& c) {
    if (!(c.cdb[1] & 0x01)) return sense::kInvalidField;  // asynchronous operation
    const uint8_t requested = c.cdb[4];
    constexpr uint8_t kSupported = 0x16;  // operational change, power management, media
    Reply r;
    if (requested & 0x10) {
        r.u16(6);
        r.u8(0x04);
        r.u8(kSupported);
        r.u8(uint8_t(st.media_event));
        r.u8(uint8_t((st.disc ? 0x02 : 0) | (st.tray_open ? 0x01 : 0)));
        r.u8(0);
        r.u8(0);
        st.media_event = MediaEvent::None;
    } else if (requested & 0x04) {
        r.u16(6);
        r.u8(0x02);
        r.u8(kSupported);
        r.u8(0);     // no power event
        r.u8(0x01);  // active
        r.u16(0);
    } else if (requested & 0x02) {
        r.u16(6);
        r.u8(0x01);
        r.u8(kSupported);
        r.zeros(4);
    } else {
        r.u16(2);
        r.u8(0x80);  // no event available
        r.u8(kSupported);
    }
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

// MMC-5 6.12 MECHANISM STATUS (no changer)
Sense mechanism_status(DriveState& st, Command& c) {
    Reply r;
    r.u8(0);
    r.u8(st.tray_open ? 0x10 : 0x00);
    r.u24(0);
    r.u8(0);
    r.u16(0);
    c.send(r, get16(c.cdb + 8));
    return sense::kNone;
}

// MMC-5 6.23 READ CAPACITY: last readable block and 2048-byte blocks.
Sense read_capacity(DriveState& st, Command& c) {
    uint32_t end = st.disc->layout().disc_end();
    Reply r;
    r.u32(end > 0 ? end - 1 : 0);
    r.u32(kUserBlock);
    c.send(r, 8);
    return sense::kNone;
}

// MMC-5 6.25 READ BUFFER CAPACITY: writes go straight to the disc file, the buffer is empty.
Sense read_buffer_capacity(DriveState& st, Command& c) {
    const bool block = c.cdb[1] & 0x01;
    Reply r;
    if (block) {
        r.u16(10);
        r.u8(0);
        r.u8(0x01);
        r.u32(0);
        r.u32(st.settings.buffer_size / kUserBlock);
    } else {
        r.u16(10);
        r.u16(0);
        r.u32(st.settings.buffer_size);
        r.u32(st.settings.buffer_size);
    }
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

}  // namespace vdrive
