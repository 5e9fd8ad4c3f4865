/*
 * Reads the short table of contents for the lead-out address, then the full one, and turns the
 * latter's descriptors into the TOC fields of the disc cache. The lead-out settles whether the
 * descriptor numbers are BCD or binary, so it has to be known before anything is decoded. The
 * analysis then makes several passes over the same descriptors and cache tables, each building on
 * what earlier passes stored there. Addresses are stored as LBAs, while track and session
 * positions are zero-based.
 */
#include "disc/full_toc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/msf.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint8_t kPointFirstTrack = 0xA0;
constexpr uint8_t kPointLastTrack = 0xA1;
constexpr uint8_t kPointLeadOut = 0xA2;
constexpr uint8_t kPointNextArea = 0xB0;
constexpr uint32_t kDescriptorBytes = 11;
// (4096 - 4) / 11 = 372 descriptors, which with the header fill the buffer exactly.
constexpr uint32_t kMaxDescriptors = (kFullTocBytes - 4) / kDescriptorBytes;
// Room for the 4-byte header and 100 entries of 8 bytes: 99 tracks and the lead-out.
constexpr uint16_t kTocAllocation = 804;

// An unset value of -1 has every bit set, so it must be ruled out before the mask is applied.
bool Has(int32_t flags, int32_t bit) {
    return flags != -1 && (flags & bit) != 0;
}

// One 11-byte descriptor, its numbers decoded in the table's number form.
struct Descriptor {
    const uint8_t* raw;
    bool bcd;
    // The byte 0x25 is 25 in BCD but 37 in binary.
    int Decode(uint8_t v) const { return bcd ? (v >> 4) * 10 + (v & 0x0F) : v; }
    int session() const { return Decode(raw[0]); }
    int control() const { return raw[1] & 0x0F; }
    // Point codes from 0xA0 up are the same in both number forms and are compared undecoded; BCD
    // decoding would turn 0xA2 into 102.
    uint8_t point_raw() const { return raw[3]; }
    int point() const { return Decode(raw[3]); }
    int32_t time() const { return disc::MsfFrames(Decode(raw[4]), Decode(raw[5]), Decode(raw[6])); }
    int pmin() const { return Decode(raw[8]); }
    uint8_t psec_raw() const { return raw[9]; }
    int32_t p_frames() const {
        return disc::MsfFrames(Decode(raw[8]), Decode(raw[9]), Decode(raw[10]));
    }
    bool is_track() const { return raw[3] < kPointFirstTrack; }
};

int32_t FormatBit(uint8_t disc_type) {
    switch (disc_type) {
        case 0x00:
            return kSessionCdDa;
        case 0x10:
            return kSessionCdI;
        case 0x14:
        case 0x20:
            return kSessionXa;
        default:
            return 0;
    }
}

void MarkOpen(int32_t& flags) {
    flags = ((flags == -1 ? 0 : flags) & ~kSessionLast) | kSessionOpen;
}

// Holds pointers into the caller's table and a reference to the cache, so both must outlive it. A
// field that no descriptor supplies keeps its earlier value, and the passes treat -1 as not set.
class TocAnalysis {
  public:
    TocAnalysis(const uint8_t* toc, uint32_t count, bool bcd, DiscInfo& c) : c_(c) {
        for (uint32_t i = 0; i < count; ++i) d_.push_back({toc + 4 + i * kDescriptorBytes, bcd});
    }

    // The order matters: the counts bound the later loops, the session ranges and formats are
    // needed to size and type the tracks, and the gaps are worked out last because an added empty
    // track changes which track is the final one.
    void Run() {
        Counts();
        Sessions();
        Tracks();
        NextProgramArea();
        GapsAndEnds();
        c_.toc_kind = c_.appendable == 1 ? kMediaCdR : kMediaCdRom;
        c_.blank = 0;
        c_.next_writable.reset();
    }

  private:
    void Counts() {
        int sessions = 0, tracks = 0;
        for (const Descriptor& x : d_) {
            sessions = std::max(sessions, x.session());
            if (x.is_track()) tracks = std::max(tracks, x.point());
        }
        // The clamp keeps the later loops inside the fixed session and track tables.
        c_.toc_session_count = std::min(sessions, kSessionSlots);
        c_.toc_track_count = std::min(tracks, kTrackSlots);
    }

    void Sessions() {
        for (int k = 0; k < c_.toc_session_count; ++k) {
            DiscSession& s = c_.sessions[k];
            // The first track first: the track count is relative to it.
            for (const Descriptor& x : d_) {
                if (x.session() != k + 1 || x.point_raw() != kPointFirstTrack) continue;
                // Stored zero-based, which makes the count below come out right: first track 10 is
                // stored as 9, and last track 12 gives 12 - 9 = 3 tracks.
                s.first_track = x.pmin() - 1;
                s.toc_flags = kSessionLast | FormatBit(x.psec_raw());
            }
            for (const Descriptor& x : d_) {
                if (x.session() != k + 1 || x.point_raw() != kPointLastTrack) continue;
                if (s.first_track != -1) s.track_count = x.pmin() - s.first_track;
            }
        }
    }

    const Descriptor* Find(int session, uint8_t point_raw) const {
        for (const Descriptor& x : d_) {
            if (x.session() == session && x.point_raw() == point_raw) return &x;
        }
        return nullptr;
    }
    const Descriptor* FindTrack(int number) const {
        for (const Descriptor& x : d_) {
            if (x.is_track() && x.point() == number) return &x;
        }
        return nullptr;
    }

    void Tracks() {
        for (int t = 0; t < c_.toc_track_count; ++t) {
            const Descriptor* x = FindTrack(t + 1);
            if (!x) continue;
            const int s = x->session();
            DiscTrack& track = c_.tracks[t];
            // Absolute disc time runs 150 frames ahead of the LBA, so 00:02:00 is LBA 0.
            track.toc_start = x->p_frames() - 150;
            const DiscSession* session =
                s >= 1 && s <= kSessionSlots ? &c_.sessions[s - 1] : nullptr;
            // A zero-based first track plus the count equals the one-based number of the session's
            // last track: 9 + 3 = 12.
            const bool last_of_session = session && session->first_track != -1 &&
                                         session->track_count != -1 &&
                                         x->point() == session->first_track + session->track_count;
            if (last_of_session) {
                if (const Descriptor* end = Find(s, kPointLeadOut)) {
                    // The lead-out stays in absolute frames here, leaving the size 150 too large
                    // until GapsAndEnds() takes that off. A track at LBA 0 with its lead-out at
                    // 04:02:00 gets 18150 now and 18000 in the end.
                    track.toc_size = end->p_frames() - track.toc_start;
                }
            } else if (const Descriptor* next = FindTrack(t + 2)) {
                track.toc_size = next->p_frames() - 150 - track.toc_start;
            }
            if (x->control() & 0x4) {
                track.toc_flags =
                    session && Has(session->toc_flags, kSessionXa) ? kTrackMode2 : kTrackMode1;
            } else {
                track.toc_flags = kTrackAudio | ((x->control() & 0x1) ? kTrackPreEmphasis : 0);
            }
        }
    }

    // An announced area after an earlier session only marks that session open. After the last
    // session, a usable time also makes the disc appendable and adds one empty session holding one
    // empty track.
    void NextProgramArea() {
        c_.appendable = 0;
        bool added = false;
        for (const Descriptor& x : d_) {
            if (x.point_raw() != kPointNextArea) continue;
            const int s = x.session();
            if (s < 1 || s > c_.toc_session_count) continue;
            if (s != c_.toc_session_count) {
                MarkOpen(c_.sessions[s - 1].toc_flags);
                continue;
            }
            const uint8_t* m = x.raw + 4;
            // Checked on the raw bytes, since BCD decoding would change these marker values.
            const bool marked = m[0] == 0xFF || m[1] == 0xFF || m[2] == 0xFF || m[0] == 0xA5 ||
                                m[1] == 0xA5 || m[2] == 0xA5;
            if (x.time() == 0 || marked || added) continue;
            // A disc already holding the most tracks or sessions takes no further one.
            if (c_.toc_track_count >= kTrackSlots || c_.toc_session_count >= kSessionSlots) {
                continue;
            }
            added = true;
            c_.appendable = 1;
            MarkOpen(c_.sessions[s - 1].toc_flags);
            // Counts() set both counts.
            const int32_t sessions = OrUnknown(c_.toc_session_count);
            const int32_t tracks = OrUnknown(c_.toc_track_count);
            c_.toc_session_count = sessions + 1;
            c_.toc_track_count = tracks + 1;
            // The old counts are the zero-based slots of the new entries, and the limit check
            // above keeps them in range: with 1 session and 10 tracks, sessions[1] starts at track
            // index 10.
            DiscSession& next = c_.sessions[sessions];
            next.first_track = tracks;
            next.track_count = 1;
            next.toc_flags = kSessionOpen;
            c_.tracks[tracks].toc_flags = kTrackEmpty;
        }
    }

    // The session of track `t`: the first whose first track + track count exceeds it.
    int SessionOf(int t) const {
        for (int k = 0; k < c_.toc_session_count; ++k) {
            const DiscSession& s = c_.sessions[k];
            if (s.first_track != -1 && s.track_count != -1 && s.first_track + s.track_count > t) {
                return k;
            }
        }
        return -1;
    }

    static void Shorten(DiscTrack& t, int32_t by) {
        if (t.toc_size != -1) t.toc_size -= by;
    }

    // Track sizes so far run up to the next track's start or the lead-out. This pass cuts the gap
    // off the end of a track and, where the next track is not empty, records it there as the
    // pre-gap.
    void GapsAndEnds() {
        const int n = OrUnknown(c_.toc_track_count);
        for (int t = 0; t < n; ++t) {
            DiscTrack& track = c_.tracks[t];
            if (track.toc_flags == -1 || Has(track.toc_flags, kTrackEmpty)) continue;
            if (t == 0 && track.toc_start != -1) track.toc_pre_gap = track.toc_start + 150;
            if (t == n - 1) {
                Shorten(track, 150);
                continue;
            }
            DiscTrack& next = c_.tracks[t + 1];
            const bool audio = Has(track.toc_flags, kTrackAudio);
            const bool next_audio = Has(next.toc_flags, kTrackAudio);
            if (SessionOf(t + 1) != SessionOf(t)) {
                Shorten(track, 150);
                if (!Has(next.toc_flags, kTrackEmpty)) next.toc_pre_gap = 150;
            } else if (audio && !next_audio) {
                Shorten(track, 225);
                next.toc_pre_gap = 225;
            } else if (!audio) {
                Shorten(track, 150);
                next.toc_pre_gap = 150;
            }
            // Two audio tracks: the pre-gap between them is measured on request.
        }
    }

    DiscInfo& c_;
    std::vector<Descriptor> d_;
};

// True when the last 0xA2 descriptor, read as binary, disagrees with the lead-out.
bool UsesBcd(const uint8_t* toc, uint32_t count, int32_t lead_out) {
    // Searching from the end finds the last listed lead-out. Bytes 25 10 00 (hex) read as binary
    // give 37:16:00, LBA 167550; if the drive reported 113100, which is 25:10:00, the table is
    // BCD. With no lead-out descriptor, binary is assumed.
    for (uint32_t i = count; i-- > 0;) {
        const Descriptor x{toc + 4 + i * kDescriptorBytes, false};
        if (x.point_raw() == kPointLeadOut) return x.p_frames() - 150 != lead_out;
    }
    return false;
}

// The lead-out LBA of the format 0 table of contents, or false when it lists none.
bool LeadOut(const uint8_t* toc, int32_t* lba) {
    for (uint32_t at = 4; at + 8 <= kTocAllocation; at += 8) {
        const uint8_t track = toc[at + 2];
        // The caller fills the buffer with 0xCC beforehand, so this value marks where the reply
        // ended.
        if (track == 0xCC) return false;
        if (track == 0xAA) {
            *lba = static_cast<int32_t>(Be32(toc + at + 4));
            return true;
        }
    }
    return false;
}

}  // namespace

void AnalyseTocData(const uint8_t* toc, uint32_t length, int32_t lead_out, DiscInfo& c) {
    // The length includes the 4-byte header and perhaps a padding byte, together less than one
    // descriptor, so the division drops them: 5 descriptors give 59, made even 60, and 60 / 11 =
    // 5.
    const uint32_t count =
        std::min(std::min(length, kFullTocBytes) / kDescriptorBytes, kMaxDescriptors);
    TocAnalysis(toc, count, UsesBcd(toc, count, lead_out), c).Run();
}

Status AnalyseFullToc(DiscDrive& d) {
    const Device& dev = d.device;
    std::vector<uint8_t> toc(kTocAllocation, 0xCC);
    if (const Status s = mmc::ReadTocPmaAtip(dev, 0, false, 0, 0, kTocAllocation, 30, toc.data());
        Failed(s))
        return s;
    int32_t lead_out = 0;
    // Without a lead-out the number form can't be determined, so the cache is left as it was and
    // the pass goes on.
    if (!LeadOut(toc.data(), &lead_out)) return Status::kOk;
    // The header is read alone first to learn how much to request; its length field doesn't count
    // its own two bytes.
    uint8_t head[4] = {};
    if (const Status s = mmc::ReadTocPmaAtip(dev, 0, false, 0, 0x80, sizeof head, 30, head);
        Failed(s))
        return s;
    uint32_t length = Be16(head) + 2u;
    if (length % 2) ++length;
    length = std::min(length, kFullTocBytes);
    std::vector<uint8_t> full(kFullTocBytes, 0);
    if (const Status s = mmc::ReadTocPmaAtip(dev, 0, false, 0, 0x80, static_cast<uint16_t>(length),
                                             30, full.data());
        Failed(s))
        return s;
    AnalyseTocData(full.data(), length, lead_out, Disc(d));
    return Status::kOk;
}

}  // namespace rv
