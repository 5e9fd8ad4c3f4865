// Session at once and raw recording on CD-R/RW: MMC-5 6.35 SEND CUE SHEET and WRITE with
// page 05 write type 2 (the drive lays out the session from the cue sheet) or 3 (the host
// sends every block with its sub-channel, lead-in and lead-out included; the drive checks
// each block and learns the session from its Q channel).
#include <vector>

#include "command.h"
#include "raw_sector.h"

namespace vdrive {
namespace {

bool cd_recordable(const DriveState& st) {
    const Layout& l = st.disc->layout();
    return l.medium().cd && l.recording() == Recording::Sequential && !l.finalized();
}

// Where the open session's lead-in, first pre-gap and last possible lead-out are.
CueLimits session_limits(const Layout& l) {
    CueLimits c;
    const Track* t = l.invisible();
    c.lead_in = l.open_session_lead_in();
    c.session_start = t ? int32_t(t->start) - int32_t(t->pregap) : 0;
    c.first_track = uint8_t(t ? t->number : 1);
    c.last_lead_out = int32_t(l.capacity());
    return c;
}

void store(DriveState& st, int32_t lba, SectorKind kind, const uint8_t* body, bool damaged) {
    if (lba < 0 || test_writing(st)) return;  // before LBA 0 nothing is kept
    uint8_t kind_byte = uint8_t(uint8_t(kind) | (damaged ? kFlagDamaged : 0));
    st.disc->write(uint32_t(lba), 1, body, &kind_byte);
}

uint8_t cd_mode_of(SectorKind k) {
    switch (k) {
        case SectorKind::Data:
            return 1;
        case SectorKind::Audio:
        case SectorKind::None:
            return 0;
        default:
            return 2;
    }
}

// One block of a session at once recording in cue data form `form`.
void store_sao_block(DriveState& st, int32_t lba, uint8_t form, const uint8_t* in) {
    uint8_t body[kCdBody] = {};
    const int family = cue_form_family(form);
    static constexpr SectorKind kGenerated[] = {SectorKind::Audio, SectorKind::Data,
                                                SectorKind::Mode2Form1, SectorKind::Mode2Formless};
    SectorKind kind = kGenerated[family];
    bool damaged = false;
    switch (form & 0x3F) {
        case 0x00:
            std::memcpy(body, in, kCdBody);
            break;
        case 0x10:
            std::memcpy(body, in, kUserBlock);
            break;
        case 0x20:
            kind = in[2] & 0x20 ? SectorKind::Mode2Form2 : SectorKind::Mode2Form1;
            std::memcpy(body, in, kind == SectorKind::Mode2Form2 ? 2332 : 2056);
            break;
        case 0x30:
            std::memcpy(body, in, 2336);
            break;
        case 0x11:
        case 0x21:
        case 0x31: {  // whole sectors from the host, checked as the drive records them
            QFrame q;
            q.crc_ok = true;
            q.control = 0x04;
            RawCheck r = check_raw_block(lba, in, q, false);
            kind = r.kind;
            damaged = !r.ok;
            std::memcpy(body, r.body, kCdBody);
            break;
        }
        default:
            break;  // generated: zero data of the track's kind
    }
    store(st, lba, kind, body, damaged);
}

// Blocks the drive generates (0-byte data forms) are recorded without the host.
void skip_generated(DriveState& st, SaoRecording& sao) {
    while (sao.next < sao.cue.lead_out()) {
        const CuePoint& p = sao.cue.at(sao.next);
        if (cue_block_bytes(p.form) != 0) break;
        if (p.track != 0) store_sao_block(st, sao.next, p.form, nullptr);
        ++sao.next;
    }
}

std::vector<Track> sao_tracks(const CueSheet& cue) {
    std::vector<Track> tracks;
    std::vector<int32_t> firsts;  // each track's first block (its pre-gap)
    for (std::size_t i = 1; i + 1 < cue.points.size(); ++i) {
        const CuePoint& p = cue.points[i];
        if (tracks.empty() || tracks.back().number != p.track) {
            Track t;
            t.number = p.track;
            t.control = p.control;
            const int family = cue_form_family(p.form);
            t.cd_mode = uint8_t(family == 0 ? 0 : family == 1 ? 1 : 2);
            auto isrc = cue.isrc.find(p.track);
            if (isrc != cue.isrc.end()) t.isrc = isrc->second;
            tracks.push_back(t);
            firsts.push_back(p.start);
        }
        Track& t = tracks.back();
        if (p.index == 1) {
            t.start = uint32_t(p.start);
            t.pregap = uint32_t(p.start - firsts.back());
        } else if (p.index > 1) {
            t.indices.push_back(uint32_t(p.start));
        }
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const int32_t end = i + 1 < tracks.size() ? firsts[i + 1] : cue.lead_out();
        tracks[i].recorded = uint32_t(end - int32_t(tracks[i].start));
    }
    return tracks;
}

std::vector<Track> raw_tracks(const RawRecording& raw) {
    std::vector<Track> tracks;
    for (std::size_t i = 0; i < raw.tracks.size(); ++i) {
        Track t = raw.tracks[i].track;
        if (!raw.tracks[i].started) return {};
        t.pregap = uint32_t(int32_t(t.start) - raw.tracks[i].first);
        const int32_t end = i + 1 < raw.tracks.size() ? raw.tracks[i + 1].first : *raw.lead_out;
        t.recorded = uint32_t(end - int32_t(t.start));
        tracks.push_back(t);
    }
    return tracks;
}

// One raw block: checked, stored if it belongs to a track, and noted in the session.
void take_raw_block(DriveState& st, RawRecording& raw, int32_t lba, const uint8_t* block,
                    uint8_t dbt) {
    uint8_t q[12];
    q_from_subchannel(block + kCdBody, dbt, q);
    QFrame f = decode_q(q);
    RawCheck r = check_raw_block(lba, block, f, true);
    // Before the first track's pre-gap the R-W sub-channel may carry CD-TEXT: four packs a
    // block, each kept when its CRC holds (the 16-byte P-Q form has none).
    if (dbt != 1 && raw.tracks.empty() && !raw.lead_out) raw.text.take(block + kCdBody);
    if (f.crc_ok && (f.adr == 1 || f.adr == 5) && f.track == 0) {  // lead-in: the TOC
        // Orange Book: a mode 5 B0 pointer names the next session's start (the disc stays
        // appendable).
        if (f.adr == 5 && f.index == 0xB0) raw.multisession = true;
        if (f.adr == 1 && f.index == 0xA0) raw.disc_type = q[8];
        if (!r.ok) ++raw.failed_blocks;
        return;
    }
    if (f.crc_ok && f.adr == 1 && f.track == 0xAA) {
        if (!raw.lead_out) raw.lead_out = lba;
        if (!r.ok) ++raw.failed_blocks;
        return;
    }
    if (f.crc_ok && f.adr == 2 && raw.catalog.empty()) raw.catalog = f.catalog;
    if (raw.lead_out) {  // after the lead-out began nothing belongs to a track
        if (!r.ok) ++raw.failed_blocks;
        return;
    }
    // A block whose Q cannot be trusted (or a catalogue / ISRC frame) belongs where the one
    // before it did.
    const bool position = f.crc_ok && f.adr == 1 && f.track >= 1 && f.track <= 99;
    if (position && (raw.tracks.empty() || raw.tracks.back().track.number != f.track)) {
        RawTrack t;
        t.track.number = f.track;
        t.track.control = f.control;
        t.first = lba;
        raw.tracks.push_back(t);
    }
    if (raw.tracks.empty()) {  // pre-gap before any position frame
        if (!r.ok) ++raw.failed_blocks;
        return;
    }
    RawTrack& t = raw.tracks.back();
    if (f.crc_ok && f.adr == 3) t.track.isrc = f.isrc;
    if (position) {
        if (f.index >= 1 && !t.started) {
            t.started = true;
            t.track.start = uint32_t(std::max(lba, 0));
        } else if (f.index >= 2 && t.started && t.track.indices.size() + 1 < f.index) {
            t.track.indices.push_back(uint32_t(lba));
        }
    }
    // The track's mode is its first data block's (as a TAO track's is).
    if (t.started && t.track.cd_mode == 0) t.track.cd_mode = cd_mode_of(r.kind);
    store(st, lba, r.kind, r.body, !r.ok);
}

}  // namespace

Sense send_cue_sheet(DriveState& st, Command& c) {
    const uint32_t n = get24(c.cdb + 6);
    if (!cd_recordable(st) || st.disc->layout().last_session_state() != 0)
        return sense::kCommandSequenceError;
    if (st.page05.write_type() != 2) return sense::kCommandSequenceError;
    if (n > kMaxCueSheet) return sense::kInvalidField;
    const uint8_t* p = c.receive(n);
    if (!p) return sense::kInvalidField;
    SaoRecording sao;
    Sense s = parse_cue_sheet(p, n, session_limits(st.disc->layout()), sao.cue);
    if (s != sense::kNone) return s;
    sao.next = sao.cue.first_host_block();
    skip_generated(st, sao);
    st.sao = std::move(sao);
    return sense::kNone;
}

Sense write_session_at_once(DriveState& st, Command& c, int32_t lba, uint32_t count) {
    if (!st.sao) return sense::kCommandSequenceError;  // no cue sheet
    SaoRecording& sao = *st.sao;
    if (lba != sao.next) return sense::kInvalidAddressForWrite;
    if (int64_t(lba) + count > sao.cue.lead_out()) return sense::kLbaOutOfRange;
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t b = cue_block_bytes(sao.cue.at(lba + int32_t(i)).form);
        if (b == 0) return sense::kInvalidAddressForWrite;  // the drive records that block
        bytes += b;
    }
    if (bytes > 0xFFFFFFFFull) return sense::kInvalidField;
    const uint8_t* data = c.receive(uint32_t(bytes));
    if (!data) return sense::kInvalidField;
    for (uint32_t i = 0; i < count; ++i) {
        const CuePoint& p = sao.cue.at(lba + int32_t(i));
        if (p.track != 0) store_sao_block(st, lba + int32_t(i), p.form, data);
        if (p.track == 0 && p.form >> 6 == 1 && cue_block_bytes(p.form) == 96)
            sao.text.take(data);          // lead-in sub-channel only: CD-TEXT
        data += cue_block_bytes(p.form);  // sub-channel data (R-W) is not kept
    }
    c.media_bytes = uint64_t(count) * kUserBlock;
    c.media_write = true;
    sao.next = lba + int32_t(count);
    skip_generated(st, sao);
    return sense::kNone;
}

Sense write_raw(DriveState& st, Command& c, int32_t lba, uint32_t count) {
    const uint8_t dbt = st.page05.data_block_type();
    const uint32_t bs = dbt == 1 ? 2368 : 2448;
    if (!cd_recordable(st) || st.disc->layout().last_session_state() != 0)
        return sense::kCommandSequenceError;
    if (!st.raw) {
        // Raw recording starts with the session's lead-in.
        if (lba != st.disc->layout().open_session_lead_in()) return sense::kInvalidAddressForWrite;
        st.raw = RawRecording{};
        st.raw->next = lba;
    }
    RawRecording& raw = *st.raw;
    if (lba != raw.next) return sense::kInvalidAddressForWrite;
    const uint64_t bytes = uint64_t(count) * bs;
    if (bytes > 0xFFFFFFFFull) return sense::kInvalidField;
    const uint8_t* data = c.receive(uint32_t(bytes));
    if (!data) return sense::kInvalidField;
    if (lba + int64_t(count) > int64_t(st.disc->layout().capacity()) + kCdFirstLeadOut)
        return sense::kLbaOutOfRange;
    for (uint32_t i = 0; i < count; ++i)
        take_raw_block(st, raw, lba + int32_t(i), data + std::size_t(i) * bs, dbt);
    c.media_bytes = uint64_t(count) * kUserBlock;
    c.media_write = true;
    raw.next = lba + int32_t(count);
    return sense::kNone;
}

Sense finish_session_recording(DriveState& st) {
    if (!st.disc) return sense::kNone;
    Layout& l = st.disc->layout();
    if (st.sao && st.sao->next >= st.sao->cue.lead_out()) {
        SaoRecording sao = std::move(*st.sao);
        st.sao.reset();
        if (test_writing(st)) return sense::kNone;
        const bool first_session = l.sessions().size() == 1;
        Sense s = l.record_session(sao_tracks(sao.cue), uint32_t(sao.cue.lead_out()),
                                   st.page05.multisession() == 3, st.page05.session_format(),
                                   sao.cue.catalog);
        if (s != sense::kNone) return s;
        if (first_session && !sao.text.empty()) l.set_cd_text(sao.text.packs());
        st.disc->mark_dirty();
        return s;
    }
    if (st.raw && st.raw->lead_out) {
        RawRecording raw = std::move(*st.raw);
        st.raw.reset();
        if (test_writing(st)) return sense::kNone;
        std::vector<Track> tracks = raw_tracks(raw);
        if (tracks.empty()) return sense::kCommandSequenceError;
        // Appendable when the lead-in names a next session (B0) or, as for the other write
        // types, page 05 asks for multi-session 11b (tools write raw lead-ins without B0).
        const bool multisession = raw.multisession || st.page05.multisession() == 3;
        const bool first_session = l.sessions().size() == 1;
        Sense s = l.record_session(std::move(tracks), uint32_t(*raw.lead_out), multisession,
                                   raw.disc_type, raw.catalog);
        if (s != sense::kNone) return s;
        if (first_session && !raw.text.empty()) l.set_cd_text(raw.text.packs());
        st.disc->mark_dirty();
        return s;
    }
    return sense::kNone;
}

}  // namespace vdrive
