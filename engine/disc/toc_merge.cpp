/*
 * Folds the values in the toc_ fields of the disc cache into its main session and track fields.
 * MergeTocIntoTables settles the disc-wide values first, because the loop bounds and the DVD flag
 * come from them, then the tracks, then the sessions. DVD sessions share one flag derived from
 * kind and state; CD sessions are checked one by one, which can read sectors from the disc.
 */
#include "disc/toc_merge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/block_sizes.h"
#include "core/status.h"
#include "disc/disc_cache.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"

namespace rv {

namespace {

constexpr int32_t kDataModes = kTrackAudio | kTrackMode1 | kTrackMode2;

// A field of -1 is unknown and must count as 0 here: OR-ing bits into -1 would leave every bit
// set.
void Add(int32_t& flags, int32_t bits) {
    flags = (flags == -1 ? 0 : flags) | bits;
}
void Replace(int32_t& flags, int32_t lose, int32_t gain) {
    flags = ((flags == -1 ? 0 : flags) & ~lose) | gain;
}

// The session flag of a DVD session; 0 for CD kinds and unknown media.
int32_t DvdSessionFlag(const DiscInfo& c) {
    // An unknown writable state is not 0, so it counts as open.
    const bool closed = c.writable == 0;
    switch (OrUnknown(c.media_kind)) {
        case kMediaDvdRom:
            return closed && c.session_count == 1 ? kSessionDvdClosed : kSessionDvdOpen;
        case kMediaDvdR:
        case kMediaDvdRDl:
            return closed && c.session_count == 1 && c.sessions[0].track_count == 1
                       ? kSessionDvdClosed
                       : kSessionDvdOpen;
        case kMediaDvdRw:
            return closed ? kSessionDvdClosed : kSessionDvdOpen;
        case kMediaDvdPlusR:
        case kMediaDvdPlusRDl:
        case kMediaDvdPlusRw:
            return kSessionDvdOpen;
        case kMediaDvdRam:
            return kSessionDvdClosed;
        default:
            return 0;
    }
}

// True when the last `r` sectors of the session's first track (as the table of contents
// bounds it) can all be read.
bool TrackEndReadable(DiscDrive& d, const DiscTrack& first, int32_t r) {
    const int32_t kind = OrUnknown(Disc(d).media_kind);
    if (kind == -1) return false;
    disc::DiscReader reader(d, kind, first.flags & kDataModes, kSpeedMaximum, kReadNoRetries);
    std::vector<uint8_t> sector(kRawSectorBytes + kSubchannelBytes);
    // The drive's numbers may be anything: 64-bit sums, addresses checked before use.
    const int64_t end = int64_t{first.toc_start} + first.toc_size;
    bool readable = true;
    // Stops at the first failure. With toc_start 0, toc_size 1000 and r 20 it reads sectors 980 to
    // 999; a track shorter than r at the disc start gives a negative address and counts as
    // unreadable.
    for (int64_t lba = end - r; lba < end && readable; ++lba) {
        readable = lba >= 0 && lba <= INT32_MAX &&
                   Ok(reader.Read(sector.data(), static_cast<uint32_t>(lba), 1));
    }
    return readable;
}

void TakeTocSizes(DiscInfo& c, int first, int last) {
    for (int t = first; t <= last; ++t) {
        if (c.tracks[t].toc_size != -1) c.tracks[t].size = c.tracks[t].toc_size;
    }
}

void MergeCdSession(DiscDrive& d, int k) {
    DiscInfo& c = Disc(d);
    DiscSession& s = c.sessions[k];
    // An incomplete last session keeps its own flags and track sizes; nothing from the table of
    // contents is taken for it.
    if (k == OrUnknown(c.session_count) - 1 && c.last_session_incomplete == 1) {
        Add(s.flags, kSessionUnchecked | kSessionIncomplete);
        return;
    }
    if (s.toc_flags != -1) s.flags = s.toc_flags;
    if (s.first_track < 0 || s.first_track >= kTrackSlots || s.track_count < 1) return;
    const DiscTrack& first = c.tracks[s.first_track];
    if (first.flags != -1 && (first.flags & kTrackEmpty)) return;
    // The last track is inclusive: first track 3 with 2 tracks gives 4, capped to the table.
    const int last = std::min(s.first_track + s.track_count - 1, kTrackSlots - 1);
    const DiscTrack& end = c.tracks[last];
    Replace(s.flags, kSessionUnchecked, kSessionChecked);
    // The two sizes must be compared before TakeTocSizes below overwrites one with the other.
    if (end.toc_size != -1 && end.size != -1) {
        const int64_t diff = int64_t{end.toc_size} - end.size;
        const bool data = first.flags != -1 && (first.flags & (kTrackMode1 | kTrackMode2));
        // A toc_size of 302 against a size of 300 differs by 2 and probes 20 sectors; any other
        // difference probes 170. Only a failed probe turns checked back into unchecked.
        if (diff != 0 && data && !TrackEndReadable(d, first, diff == 2 ? 20 : 170)) {
            Replace(s.flags, kSessionChecked, kSessionUnchecked);
        }
    }
    TakeTocSizes(c, s.first_track, last);
}

}  // namespace

void MergeTocIntoTables(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (c.merge_done.has_value()) return;
    if (c.appendable.has_value()) c.writable = c.appendable;
    if (c.toc_track_count.has_value()) c.track_count = c.toc_track_count;
    if (c.toc_session_count.has_value()) c.session_count = c.toc_session_count;
    if (!c.media_kind) c.media_kind = c.toc_kind;
    // An unknown count of -1 clamps to 0, so the loop is skipped.
    const int tracks = std::clamp(OrUnknown(c.track_count), 0, kTrackSlots);
    for (int t = 0; t < tracks; ++t) {
        DiscTrack& x = c.tracks[t];
        // The TOC's flags stand, with a damage found in the track's own file system.
        if (x.toc_flags != -1)
            x.flags = x.toc_flags | (x.flags != -1 ? x.flags & kTrackDamaged : 0);
        // The start only ever moves earlier: 150 against a toc_start of 0 becomes 0, but 0 against
        // 150 stays.
        if (x.toc_start != -1 && (x.start == -1 || x.start > x.toc_start)) x.start = x.toc_start;
        if (x.toc_pre_gap != -1) x.pre_gap = x.toc_pre_gap;
    }
    const int sessions = std::clamp(OrUnknown(c.session_count), 0, kSessionSlots);
    const int32_t dvd_flag = DvdSessionFlag(c);
    for (int k = 0; k < sessions; ++k) {
        if (dvd_flag != 0) {
            Add(c.sessions[k].flags, dvd_flag);
        } else {
            MergeCdSession(d, k);
        }
    }
    c.merge_done = 1;
}

}  // namespace rv
