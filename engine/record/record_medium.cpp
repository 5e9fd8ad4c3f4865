// Medium preparation before the data and closing after it, per medium (MMC-5 4.3 to
// 4.5: CD track at once, DVD-R/-RW sequential, DVD+R, DVD+RW).
#include <cstring>
#include <string>

#include "core/date_stamp.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/next_writable.h"
#include "platform/bytes.h"
#include "record/record_cd.h"
#include "record/record_thread.h"
#include "record/write_params.h"
#include "rvkit.h"

namespace rv {

namespace {

constexpr uint32_t kCloseWaitS = 960;
constexpr uint32_t kFinalizeWaitS = 10800;
constexpr uint16_t kFormatCapacitiesAllocation = 268;
constexpr uint8_t kFormatFullPlusRw = 0x26;

// The wait after a CLOSE SESSION or CLOSE DISC the drive took. A check that fails once
// the close has been taken (READ DISC INFORMATION timing out, say) does not make the
// recorded session a failure: the drive is asked again, and the session counts as closed
// when the drive answers and its last session is no longer incomplete.
Status WaitSessionClosed(Recording& r, uint32_t limit_s) {
    const Status s = WaitUntilReady(r.d, limit_s, 0, r.clock);
    if (Ok(s) || s == Status::kDriveBusy) return s;
    for (int i = 0; i < 2; ++i) {
        if (Failed(WaitUntilReady(r.d, limit_s, 0, r.clock))) continue;
        uint8_t info[mmc::kDiscInformationLength] = {};
        if (Failed(mmc::ReadDiscInformation(r.dev, info))) continue;
        const unsigned disc_status = info[2] & 0x03;
        const unsigned last_session = (info[2] >> 2) & 0x03;
        return disc_status != 0 && last_session != 1 ? Status::kOk : s;
    }
    return s;
}

uint32_t Reservation(const InputStream& s) {
    return (static_cast<uint32_t>(s.track.size) + 15) / 16 * 16;
}

// MMC-5 6.33.2.5 (format 0Fh): the time stamp of a DVD-R/-RW recording, from the
// engine's date stamp "YYYY-MM-DD hh:mm:ss:mmm +zz".
Status SendTimeStamp(const Device& dev) {
    const std::string stamp = FormatDateStamp(os::UtcNow(), os::LocalOffsetSeconds());
    uint8_t p[22] = {};
    PutBe16(p, 20);
    std::memcpy(p + 8, stamp.data(), 4);
    const int at[5] = {5, 8, 11, 14, 17};
    for (int i = 0; i < 5; ++i) std::memcpy(p + 12 + 2 * i, stamp.data() + at[i], 2);
    return mmc::SendDiscStructure(dev, 0x0F, p, sizeof p, 5);
}

// MMC-5 6.5 and 6.24: a blank DVD+RW is formatted (format type 26h, background format)
// before its first write, when the Formattable feature is current.
Status FormatPlusRw(Recording& r) {
    uint8_t config[mmc::kConfigurationTransfer] = {};
    if (const Status s = mmc::GetConfiguration(r.dev, mmc::kRtOneFeature, 0x0023, config, 8);
        Failed(s))
        return s;
    const uint32_t length = Be32(config);
    const bool current = length >= 8 && Be16(config + 8) == 0x0023 && (config[10] & 1);
    if (!current) return Status::kOk;
    uint8_t caps[kFormatCapacitiesAllocation] = {};
    if (const Status s = mmc::ReadFormatCapacities(r.dev, kFormatCapacitiesAllocation, caps);
        Failed(s))
        return s;
    uint32_t blocks = 0xFFFFFFFFu;
    const uint32_t list = caps[3];
    for (uint32_t off = 4; off + 8 <= 4 + list && off + 8 <= sizeof caps; off += 8) {
        if (caps[off + 4] == (kFormatFullPlusRw << 2)) {
            blocks = Be32(caps + off);
            break;
        }
    }
    uint8_t p[12] = {};
    p[1] = 0x82;  // FOV, Immed
    PutBe16(p + 2, 8);
    PutBe32(p + 4, blocks);
    p[8] = kFormatFullPlusRw << 2;
    if (const Status s = mmc::FormatUnit(r.dev, 0x11, p); Failed(s)) return s;
    return WaitUntilReady(r.d, 180, 0, r.clock);
}

// MMC-5 6.5: quick format of a DVD-RW for incremental recording (15h on a blank disc,
// 13h to grow a formatted one).
Status QuickFormatDvdRw(Recording& r) {
    std::vector<uint8_t> structure(4096);
    if (const Status s = mmc::ReadDvdStructure(r.dev, 0, 0x0D, 4096, structure.data()); Failed(s))
        return s;
    uint8_t p[12] = {};
    p[1] = 0x82;
    PutBe16(p + 2, 8);
    PutBe32(p + 4, r.blank ? 0 : 256);
    p[8] = r.blank ? 0x54 : 0x4C;
    PutBe16(p + 10, 16);
    if (const Status s = mmc::FormatUnit(r.dev, 0x11, p); Failed(s)) return s;
    return WaitUntilReady(r.d, 360, 0, r.clock);
}

// MMC-5 5.3.1: a DVD-RW in restricted overwrite (profile 0013h), as the quick format
// leaves it, records by overwriting fixed packets; it has no tracks to reserve.
bool RestrictedOverwrite(const Recording& r) {
    uint8_t config[mmc::kConfigurationTransfer] = {};
    if (Failed(mmc::GetConfiguration(r.dev, mmc::kRtCurrentOnly, 0, config, 8))) return false;
    return Be32(config) >= 4 && Be16(config + 6) == 0x0013;
}

WriteSettings SettingsFor(const Recording& r) {
    WriteSettings w;
    w.kind = CaseFor(r.media, r.flags);
    w.session_flags = r.flags;
    w.data_mode = r.s.track.data_mode;
    w.test_write = r.test_write();
    w.underrun_protection = (r.options & kRecordUnderrunProtection) != 0;
    w.dvd_rw = r.media == kMediaDvdRw;
    w.raw_pw = (r.s.track.flags & kTrackRawPq) == 0;
    return w;
}

Status PrepareDvdMinus(Recording& r) {
    const bool incremental = (r.flags & kOpenIncremental) != 0;
    // A blank DVD-RW is formatted for incremental recording, a formatted one grown; one
    // that another writer left sequential and appendable takes the session as a DVD-R does.
    // A disc still growing from an earlier recording that did not end (intermediate state)
    // takes the writes as it is: the drive offers no grow then.
    if (r.media == kMediaDvdRw && incremental &&
        (r.blank || (RestrictedOverwrite(r) && !DvdRwIntermediate(r.dev)))) {
        if (const Status s = QuickFormatDvdRw(r); Failed(s)) return s;
    }
    const uint32_t timeout = r.media == kMediaDvdRw ? 25 : 40;
    if (const Status s = SetWriteParameters(r.dev, SettingsFor(r), timeout); Failed(s)) return s;
    if (r.media == kMediaDvdRDl && incremental) {
        // The layout's layer jump set-up reserved the track; without one the drive's
        // next writable address stands (and the drive judges the write).
        if (r.layer_jump && r.layer_jump->reservation_start >= 0)
            r.write_address = r.layer_jump->reservation_start;
        return Status::kOk;
    }
    if (const Status s = SendTimeStamp(r.dev); Failed(s)) return s;
    bool reserve = true;
    if (r.media == kMediaDvdRw) reserve = (r.flags & kOpenReserve) || !incremental;
    if (incremental && r.test_write()) reserve = false;
    if (reserve && r.media == kMediaDvdRw && RestrictedOverwrite(r)) reserve = false;
    if (reserve) return mmc::ReserveTrack(r.dev, Reservation(r.s));
    return Status::kOk;
}

Status PrepareCd(Recording& r) {
    for (;;) {
        const Status s = SetWriteParameters(r.dev, SettingsFor(r), 25);
        if (Ok(s)) break;
        if (r.flags & kOpenRaw) return Status::kNotSupported;
        if (!(r.flags & kOpenSao)) return s;
        SwitchToTrackAtOnce(r);
    }
    uint8_t info[kTrackInformationAllocation] = {};
    Status s = mmc::ReadTrackInformation(r.dev, 1, static_cast<uint32_t>(r.track_number),
                                         kTrackInformationAllocation, 60, info);
    if (Failed(s))
        s = mmc::ReadTrackInformation(r.dev, 1, 0xFF, kTrackInformationAllocation, 60, info);
    if (Failed(s)) return s;
    // MMC-5 6.27.3: the Next Writable Address, when the NWA_V bit says it is valid.
    if ((info[7] & 0x01) && r.write_address < 0) {
        const int32_t nwa = static_cast<int32_t>(Be32(info + 12));
        r.write_address = nwa < 0 ? 0 : nwa;
    }
    SetBufferUnderrunProtection(r.dev, (r.options & kRecordUnderrunProtection) != 0);
    // Session at once and raw place the session around the track's start; the next
    // writable address follows the write type there (the pre-gap, the lead-in).
    const int32_t track_start = static_cast<int32_t>(Be32(info + 8));
    if (r.flags & kOpenRaw) {
        CalibratePower(r.dev);
        return StartRawSession(r, track_start);
    }
    if (r.flags & kOpenSao) return StartSessionAtOnce(r, track_start);
    return Status::kOk;
}

void CloseCd(Recording& r) {
    if (r.test_write() || !(r.flags & kOpenTao) || (r.flags & kOpenRaw)) return;
    if (r.failed && !(r.options & kRecordCloseAfterFailure)) return;
    bool retried_final = false;
    bool immed = true;
    for (;;) {
        Status s = mmc::CloseTrackSession(r.dev, immed, 2, 0, 180);
        if (IsSense(s, kSenseIllegalRequest, 0x24, 0x00) && immed) {
            immed = false;
            continue;
        }
        if (Ok(s)) {
            if (immed) s = WaitSessionClosed(r, kCloseWaitS);
            if (Failed(s))
                r.Fail(s);
            else if (retried_final)
                r.closed_instead = true;
            return;
        }
        // A drive that cannot leave the disc open: close it for good instead.
        if ((r.flags & kOpenMultiSession) && !retried_final) {
            retried_final = true;
            ModePage page;
            if (Ok(SenseModePage(r.dev, kWriteParametersPage, &page))) {
                page[3] = static_cast<uint8_t>(page[3] & 0x3F);
                SelectModePage(r.dev, page, 25);
            }
            r.flags = (r.flags & ~kOpenMultiSession) | kOpenCloseDisc;
            immed = true;
            continue;
        }
        r.Fail(s);
        return;
    }
}

void CloseDvdPlusR(Recording& r) {
    Status s = mmc::CloseTrackSession(r.dev, true, 1, static_cast<uint16_t>(r.track_number), 60);
    if (Ok(s)) s = WaitUntilReady(r.d, kCloseWaitS, 0, r.clock);
    if (Failed(s)) {
        r.Fail(s);
        return;
    }
    uint8_t function = 2;
    if ((r.flags & kOpenCloseDisc) || (r.failed && (r.options & kRecordCloseAfterFailure)))
        function = ((r.flags & kOpenCloseFunction6) && r.media != kMediaDvdPlusRDl) ? 6 : 5;
    s = mmc::CloseTrackSession(r.dev, true, function, 0, 60);
    if (Ok(s)) s = WaitSessionClosed(r, kFinalizeWaitS);
    if (Failed(s)) r.Fail(s);
}

void CloseDvdPlusRw(Recording& r) {
    uint8_t info[mmc::kDiscInformationLength] = {};
    Status s = mmc::ReadDiscInformation(r.dev, info);
    if (Ok(s) && (info[7] & 0x03) == 2) {
        // MMC-5 6.3.2.3: closing the session stops the background format.
        s = mmc::CloseTrackSession(r.dev, true, 2, 0, 60);
        if (Ok(s)) s = WaitUntilReady(r.d, kCloseWaitS, 0, r.clock);
    }
    if (Failed(s)) r.Fail(s);
}

// MMC-5 6.33.2.11 (format 24h): where the drive's remapping of a layer-jump track
// lands; the four addresses bracket both ends of the reservation, moved over the jump.
Status SendRemappingAddresses(Recording& r) {
    // Without a set-up by the layout, every value is unknown (-1).
    const LayerJumpReservation j = r.layer_jump.value_or(LayerJumpReservation{-1, -1, -1, -1});
    const int64_t S = j.reservation_start, E = j.reservation_end, J = j.start, G = j.gap;
    const int64_t addresses[4] = {S + 16, S + 256 > J ? S + 256 + G : S + 256,
                                  E - 256 < J + G ? E - 256 - G : E - 256,
                                  E - 16 < J + G ? E - 16 - G : E - 16};
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t p[12] = {};
        PutBe16(p, 10);
        PutBe16(p + 4, i + 1);
        PutBe32(p + 8, static_cast<uint32_t>(addresses[i]));
        if (const Status s = mmc::SendDiscStructure(r.dev, 0x24, p, sizeof p, 5); Failed(s))
            return s;
    }
    return Status::kOk;
}

void CloseDvdMinus(Recording& r) {
    if (r.test_write() || !(r.flags & kOpenIncremental) || (r.flags & kOpenKeepOpen)) return;
    const uint16_t track = static_cast<uint16_t>(r.track_number);
    if (r.media == kMediaDvdRDl) {
        if (const Status s = SendRemappingAddresses(r); Failed(s)) {
            r.Fail(s);
            return;
        }
    }
    Status s = mmc::CloseTrackSession(r.dev, true, 1, track, 60);
    if (Ok(s)) s = WaitUntilReady(r.d, kCloseWaitS, 0, r.clock);
    if (Ok(s)) s = mmc::CloseTrackSession(r.dev, true, 2, 0, 60);
    if (Ok(s)) s = WaitSessionClosed(r, kCloseWaitS);
    if (Failed(s)) r.Fail(s);
}

}  // namespace

Status PrepareMedium(Recording& r) {
    switch (r.media) {
        case kMediaDvdRam:
            r.write_address = 0;
            return Status::kOk;
        case kMediaDvdPlusRw:
            if (r.blank && r.track_index == 0) return FormatPlusRw(r);
            if (r.write_address < 0) r.write_address = 0;
            return Status::kOk;
        case kMediaDvdR:
        case kMediaDvdRDl:
        case kMediaDvdRw:
        case kMediaDvdPlusR:
        case kMediaDvdPlusRDl: {
            int32_t address = r.write_address;
            if (const Status s = GetNextWritableAddress(r.d, static_cast<uint32_t>(r.track_number),
                                                        &address, r.test_write());
                Failed(s))
                return s;
            r.write_address = address;
            if (r.media == kMediaDvdPlusR || r.media == kMediaDvdPlusRDl) return Status::kOk;
            return PrepareDvdMinus(r);
        }
        default:
            if (IsCdKind(r.media)) return PrepareCd(r);
            return Status::kNotSupported;
    }
}

void CloseMedium(Recording& r) {
    switch (r.media) {
        case kMediaDvdRam:
            return;
        case kMediaDvdR:
        case kMediaDvdRw:
        case kMediaDvdRDl:
            return CloseDvdMinus(r);
        case kMediaDvdPlusRw:
            return CloseDvdPlusRw(r);
        case kMediaDvdPlusR:
        case kMediaDvdPlusRDl:
            return CloseDvdPlusR(r);
        default:
            if (IsCdKind(r.media)) CloseCd(r);
            return;
    }
}

}  // namespace rv
