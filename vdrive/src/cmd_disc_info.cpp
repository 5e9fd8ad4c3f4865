// Disc and track structure: MMC-5 6.22 READ DISC INFORMATION, 6.27 READ TRACK INFORMATION,
// 6.26 READ TOC/PMA/ATIP.
#include <vector>

#include "command.h"

namespace vdrive {
namespace {

void put_msf_field(Reply& r, int32_t lba) {
    Msf m = lba_to_msf(lba);
    r.u8(0);
    r.u8(m.m);
    r.u8(m.s);
    r.u8(m.f);
}

void address(Reply& r, int32_t lba, bool msf) {
    if (msf)
        put_msf_field(r, lba);
    else
        r.u32(uint32_t(lba));
}

// Overwritable media have one track spanning the formatted area (MMC-5 4.5, 4.6).
Track overwrite_track(const Layout& l) {
    Track t;
    t.number = 1;
    t.session = 1;
    t.start = 0;
    uint32_t size = l.formatted() ? l.formatted_size() : l.capacity();
    t.reserved = 0;
    t.recorded = l.formatted() ? size : 0;
    t.state = l.formatted() ? TrackState::Complete : TrackState::Blank;
    return t;
}

// Tracks a table of contents shows: closed sessions on CD; recorded tracks on DVD.
std::vector<Track> toc_tracks(const Layout& l) {
    std::vector<Track> v;
    if (l.recording() == Recording::Overwrite) {
        if (l.formatted()) v.push_back(overwrite_track(l));
        return v;
    }
    for (const Track& t : l.tracks()) {
        bool session_closed = l.sessions()[t.session - 1].closed;
        if (l.medium().cd ? session_closed : (t.state == TrackState::Complete || t.recorded > 0))
            v.push_back(t);
    }
    return v;
}

uint32_t toc_end(const Track& t) {
    // A layer jump track ends on layer 1 (its extent), not at start + size.
    if (t.jumps()) return t.extent_end(t.state == TrackState::Complete ? t.size() : t.recorded);
    return t.state == TrackState::Complete ? t.end() : t.nwa();
}

// The lead-out of a DVD's table of contents: past every recorded block (with layer jump
// tracks the last track need not end highest).
uint32_t toc_lead_out(const std::vector<Track>& tracks) {
    uint32_t end = 0;
    for (const Track& t : tracks) end = std::max(end, toc_end(t));
    return end;
}

}  // namespace

Sense read_disc_information(DriveState& st, Command& c) {
    if ((c.cdb[1] & 0x07) != 0) return sense::kInvalidField;
    const Layout& l = st.disc->layout();
    const bool cd = l.medium().cd;
    const DiscStatus status = l.status();
    uint32_t sessions = uint32_t(l.sessions().size());
    uint32_t first_last = 1, last_last = 1;
    if (l.recording() != Recording::Overwrite) {
        uint32_t last_session = l.sessions().back().number;
        first_last = l.first_track_of_session(last_session);
        last_last = l.last_track_of_session(last_session);
    } else {
        sessions = 1;
    }
    Reply r;
    r.u16(32);
    r.u8(uint8_t((l.medium().erasable ? 0x10 : 0) | l.last_session_state() << 2 | uint8_t(status)));
    r.u8(1);  // first track on disc
    r.u8(uint8_t(sessions));
    r.u8(uint8_t(first_last));
    r.u8(uint8_t(last_last));
    uint8_t flags = 0;
    if (cd && l.recording() != Recording::Pressed) flags |= 0x20;  // unrestricted use
    if (l.kind() == MediaKind::DvdPlusRw) flags |= l.background_format();
    r.u8(flags);
    r.u8(cd ? l.disc_type() : 0x00);
    r.u8(uint8_t(sessions >> 8));
    r.u8(uint8_t(first_last >> 8));
    r.u8(uint8_t(last_last >> 8));
    r.u32(0);  // disc identification
    const bool open = status == DiscStatus::Blank || status == DiscStatus::Appendable;
    if (!open || l.recording() != Recording::Sequential) {
        r.u32(0xFFFFFFFF);
        r.u32(0xFFFFFFFF);
    } else if (cd) {
        put_msf_field(r, l.open_session_lead_in());
        put_msf_field(r, int32_t(l.capacity()));
    } else {
        // MMC-5 6.22, on DVD: the open session's first block (where its border-in or
        // intro is recorded) and the last block a lead-out may start at.
        r.u32(l.open_session_start());
        r.u32(l.capacity());
    }
    r.zeros(8);  // bar code
    r.u8(0);     // disc application code
    r.u8(uint8_t(st.opc_tables.size()));
    for (const auto& e : st.opc_tables) r.bytes(e.data(), e.size());
    put16(r.at(0), uint32_t(r.size() - 2));
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

Sense read_track_information(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    const uint8_t type = c.cdb[1] & 0x03;
    const uint32_t value = get32(c.cdb + 2);
    const bool overwrite = l.recording() == Recording::Overwrite;
    Track t;
    bool invisible = false;
    if (overwrite) {
        t = overwrite_track(l);
        bool hit = (type == 0 && value < t.end()) || (type == 1 && (value == 1 || value == 0xFF)) ||
                   (type == 2 && value == 1);
        if (!hit) return sense::kInvalidField;
    } else {
        const Track* p = nullptr;
        if (type == 0) {
            p = l.track_at(value);
        } else if (type == 1) {
            p = value == 0xFF ? l.invisible() : l.track(value);
        } else if (type == 2) {
            for (const Track& x : l.tracks())
                if (x.session == value && !p) p = &x;
        }
        if (!p) return sense::kInvalidField;
        t = *p;
        invisible = p == l.invisible();
    }
    const bool cd = l.medium().cd;
    const bool dvd_minus = dvd_minus_sequential_profile(l.profile());
    const bool incremental =
        dvd_minus && (t.incremental || (invisible && !l.minimally_blanked() && !l.layer_jump()));
    const bool nwa_valid = !overwrite && t.open();
    uint32_t size, free;
    if (invisible) {
        free = l.free_blocks();
        size = t.recorded + free;
    } else if (t.reserved != 0 && t.open()) {
        size = t.reserved;
        free = t.reserved - t.recorded;
    } else {
        size = overwrite ? (l.formatted() ? l.formatted_size() : l.capacity()) : t.size();
        free = overwrite && !l.formatted() ? size : 0;
    }
    Reply r;
    r.u16(46);
    r.u8(uint8_t(t.number));
    r.u8(uint8_t(t.session));
    r.u8(0);
    // Track mode: the Q control nibble (audio 0-3, data 4, incremental data 5); LJRS in bits
    // 7-6: 11b for a track recorded by layer jump with its jump address (manual layer jump).
    r.u8(uint8_t((cd ? t.control : (incremental ? 0x05 : 0x04)) | (t.jumps() ? 0xC0 : 0x00)));
    uint8_t data_mode = cd ? (t.cd_mode ? t.cd_mode : 0x0F) : 0x01;
    uint8_t b6 = data_mode;
    if (t.reserved != 0 && t.open()) b6 |= 0x80;                // RT
    if (t.open() && t.recorded == 0 && !overwrite) b6 |= 0x40;  // Blank
    if (overwrite && !l.formatted()) b6 |= 0x40;
    // Packet/Inc and FP: incremental DVD-R/-RW recording writes variable packets (FP 0);
    // restricted overwrite is fixed packets of one ECC block (MMC-5 6.27.3, feature 0026h).
    const bool fixed_packets = l.profile() == kProfileDvdRwOverwrite;
    if (incremental) b6 |= 0x20;
    if (fixed_packets) b6 |= 0x30;
    r.u8(b6);
    r.u8(uint8_t((t.recorded > 0 ? 0x02 : 0) | (nwa_valid ? 0x01 : 0)));
    r.u32(t.start);
    // Raw recording starts at the lead-in, and the NWA follows page 05 there (negative
    // addresses in two's complement). In session at once most drives keep the track's
    // start; some give the first pre-gap's, where the host's writing begins.
    uint32_t nwa = t.nwa();
    if (cd && invisible && t.recorded == 0 && st.page05.write_type() == 2 &&
        st.settings.sao_nwa_at_pregap)
        nwa = t.start - t.pregap;
    if (cd && invisible && t.recorded == 0 && st.page05.write_type() == 3)
        nwa = uint32_t(l.open_session_lead_in());
    r.u32(nwa_valid ? nwa : 0);
    r.u32(free);
    r.u32(fixed_packets ? kDvdEccBlock : 0);  // fixed packet size
    r.u32(size);
    r.u32(t.recorded > 0 ? t.lba_of(t.recorded - 1) : 0);
    r.u8(uint8_t(t.number >> 8));
    r.u8(uint8_t(t.session >> 8));
    r.u16(0);
    // MMC-5 6.27: defined for the invisible track of DVD+R only.
    const bool plus_r = dvd_plus_r(l.kind());
    r.u32(plus_r && invisible ? st.settings.dvd_plus_r_compatibility_lba : 0);
    // MMC-5 6.27.3: the jump address J (the track's last layer 0 block) is the next layer jump
    // until the writing has passed it, then the last one.
    const uint32_t jump = t.jumps() ? t.start + t.l0_part - 1 : 0;
    const bool jumped = t.jumps() && t.recorded >= t.l0_part && t.size() > t.l0_part;
    r.u32(t.jumps() && !jumped ? jump : 0);  // next layer jump address
    r.u32(jumped ? jump : 0);                // last layer jump address
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

Sense read_toc_pma_atip(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    const bool msf = c.cdb[1] & 0x02;
    uint8_t format = c.cdb[2] & 0x0F;
    if (format == 0) {
        uint8_t old = c.cdb[9] >> 6;  // SFF-8020 style request in the control byte
        if (old == 1) format = 1;
        if (old == 2) format = 2;
    }
    const uint8_t number = c.cdb[6];
    const uint16_t alloc = get16(c.cdb + 7);
    const bool cd = l.medium().cd;
    Reply r;

    if (format == 4) {  // ATIP
        if (!cd || l.recording() == Recording::Pressed) return sense::kInvalidField;
        r.u16(26);
        r.u16(0);
        r.u8(0xD2);  // indicative writing power 5, reference speed 2
        r.u8(0x00);
        r.u8(l.kind() == MediaKind::CdRw ? 0x40 : 0x00);
        r.u8(0);
        Msf in = lba_to_msf(kCdAtipLeadIn);
        r.u8(in.m), r.u8(in.s), r.u8(in.f), r.u8(0);
        Msf out = lba_to_msf(int32_t(l.capacity()));
        r.u8(out.m), r.u8(out.s), r.u8(out.f), r.u8(0);
        r.zeros(12);
        c.send(r, alloc);
        return sense::kNone;
    }
    if (format == 5) {  // MMC-5 6.26.3.6 CD-TEXT: the packs of the lead-in
        if (!cd || l.cd_text().empty()) return sense::kInvalidField;
        r.u16(uint32_t(l.cd_text().size() + 2));
        r.u16(0);
        r.bytes(l.cd_text().data(), l.cd_text().size());
        c.send(r, alloc);
        return sense::kNone;
    }
    if (format != 0 && format != 1 && format != 2) return sense::kInvalidField;

    const std::vector<Track> tracks = toc_tracks(l);
    if (tracks.empty()) return sense::kInvalidField;  // nothing recorded: no TOC yet
    const uint32_t first = tracks.front().number, last = tracks.back().number;

    if (format == 0) {
        if (number != 0 && number != 0xAA && number > last) return sense::kInvalidField;
        r.u16(0);
        r.u8(uint8_t(first));
        r.u8(uint8_t(last));
        for (const Track& t : tracks) {
            if (number == 0xAA || t.number < number) continue;
            r.u8(0);
            r.u8(uint8_t(0x10 | t.control));  // ADR 1
            r.u8(uint8_t(t.number));
            r.u8(0);
            address(r, int32_t(t.start), msf);
        }
        r.u8(0);
        r.u8(uint8_t(0x10 | tracks.back().control));
        r.u8(0xAA);
        r.u8(0);
        address(r, int32_t(cd ? toc_end(tracks.back()) : toc_lead_out(tracks)), msf);
        put16(r.at(0), uint32_t(r.size() - 2));
        c.send(r, alloc);
        return sense::kNone;
    }

    const uint32_t last_session = tracks.back().session;
    if (format == 1) {
        const Track* first_in_last = nullptr;
        for (const Track& t : tracks)
            if (t.session == last_session && !first_in_last) first_in_last = &t;
        r.u16(10);
        r.u8(1);
        r.u8(uint8_t(last_session));
        r.u8(0);
        r.u8(uint8_t(0x10 | first_in_last->control));
        r.u8(uint8_t(first_in_last->number));
        r.u8(0);
        address(r, int32_t(first_in_last->start), msf);
        c.send(r, alloc);
        return sense::kNone;
    }

    // Format 2: the raw TOC of every session's lead-in (MMC-5 6.26.3.4), its times and
    // track numbers in binary or, as some drives give them, in BCD.
    if (!cd) return sense::kInvalidField;
    const bool bcd = st.settings.full_toc_bcd;
    auto num = [bcd](uint8_t v) { return bcd ? to_bcd(v) : v; };
    auto point = [&](uint8_t session, uint8_t control, uint8_t point_code, Msf time, Msf p,
                     uint8_t adr = 1, uint8_t zero = 0, bool p_is_time = true) {
        r.u8(session);
        r.u8(uint8_t(adr << 4 | control));
        r.u8(0);
        r.u8(point_code < 0xA0 ? num(point_code) : point_code);
        r.u8(num(time.m)), r.u8(num(time.s)), r.u8(num(time.f));
        r.u8(zero);
        if (p_is_time)
            r.u8(num(p.m)), r.u8(num(p.s)), r.u8(num(p.f));
        else
            r.u8(p.m), r.u8(p.s), r.u8(p.f);
    };
    r.u16(0);
    r.u8(1);
    r.u8(uint8_t(last_session));
    const bool recordable = l.recording() != Recording::Pressed;
    for (uint32_t s = std::max<uint32_t>(number, 1); s <= last_session; ++s) {
        std::vector<const Track*> in;
        for (const Track& t : tracks)
            if (t.session == s) in.push_back(&t);
        if (in.empty()) continue;
        const uint8_t sn = uint8_t(s);
        const uint8_t first_control = in.front()->control, last_control = in.back()->control;
        const uint8_t format_code = s <= l.sessions().size() && l.recording() == Recording::Pressed
                                        ? l.sessions()[s - 1].format
                                        : l.disc_type();
        // A0: first track and the disc type; A1: last track (PMIN; not times).
        point(sn, first_control, 0xA0, {}, {num(uint8_t(in.front()->number)), format_code, 0}, 1, 0,
              false);
        point(sn, last_control, 0xA1, {}, {num(uint8_t(in.back()->number)), 0, 0}, 1, 0, false);
        point(sn, last_control, 0xA2, {}, lba_to_msf(int32_t(toc_end(*in.back()))));
        for (const Track* t : in)
            point(sn, t->control, uint8_t(t->number), {}, lba_to_msf(int32_t(t->start)));
        const bool more = !(l.finalized() && s == last_session);
        if (recordable && more) {
            uint32_t next = l.next_session_start(toc_end(*in.back()), s);
            point(sn, last_control, 0xB0, lba_to_msf(int32_t(next)),
                  lba_to_msf(int32_t(l.capacity())), 5, s == 1 ? 2 : 1);
            if (s == 1) {
                // C0: indicative writing power etc. in the times, the ATIP lead-in start.
                r.u8(sn);
                r.u8(uint8_t(5 << 4 | last_control));
                r.u8(0);
                r.u8(0xC0);
                r.u8(0xD2), r.u8(0x00), r.u8(0x00), r.u8(0);
                Msf atip = lba_to_msf(kCdAtipLeadIn);
                r.u8(num(atip.m)), r.u8(num(atip.s)), r.u8(num(atip.f));
            }
        }
    }
    put16(r.at(0), uint32_t(r.size() - 2));
    c.send(r, alloc);
    return sense::kNone;
}

}  // namespace vdrive
