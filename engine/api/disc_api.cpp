// Disc information at the Rv interface: checks, the cache, the trace lines.
#include <cstdio>
#include <cstring>

#include "api/engine_tables.h"
#include "api/export.h"
#include "core/status.h"
#include "core/trace.h"
#include "disc/basic_info.h"
#include "disc/cd_text.h"
#include "disc/disc_cache.h"
#include "disc/disc_facts.h"
#include "disc/pre_gap.h"
#include "disc/speed_lists.h"
#include "rvkit.h"

using namespace rv;

namespace {

// The drive of a disc call: kSequenceError (engine not started), kParameterError (bad
// handle), kDriveBusy (a recording is starting or running).
Status CheckDrive(int handle, DiscDrive** out) {
    // Asked before the handle is looked up, so a call made too early gets kSequenceError whatever
    // its handle. On each refusal *out stays unset, and callers may use the drive only after
    // success.
    if (!EngineStarted()) return Status::kSequenceError;
    DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    if (DriveRecording(*d)) return Status::kDriveBusy;
    *out = d;
    return Status::kOk;
}

// Whether the locked cache holds a recognised disc.
bool Recognised(const disc::DiscCache::Lock& cache) {
    return cache.state() == disc::CacheState::kFilled && cache->media_kind.has_value();
}

// The kind is both input and output: its value on entry steers the recognition, and the recognised
// kind replaces it. It is the one output that must be given; the others may be null.
Status BasicInfo(int handle, int* kind, int* blank, int* writable, int* free_blocks, char* name) {
    DiscDrive* d = nullptr;
    if (Status s = CheckDrive(handle, &d); Failed(s)) return s;
    if (!kind) return Status::kParameterError;
    // Held until the function returns, so the recognition and the values copied out belong to the
    // same state of the cache.
    disc::DiscCache::Lock cache(d->disc_cache);
    // An entry value of -2 in *kind is passed on as a request of its own, so the caller must set
    // *kind before the call. The free blocks are asked for only when there is somewhere to put
    // them.
    if (Status s = RecogniseDisc(*d, cache, *kind == -2, free_blocks != nullptr); Failed(s)) {
        return s;
    }
    const DiscInfo& c = *cache;
    *kind = OrUnknown(c.media_kind);
    if (blank) *blank = OrUnknown(c.blank);
    if (writable) *writable = OrUnknown(c.writable);
    if (free_blocks) *free_blocks = OrUnknown(c.free_blocks);
    if (name) {
        // Writes at most nine characters and the terminator, so name needs 10 bytes. For a kind
        // without a name the buffer is left untouched.
        if (const char* text = MediaName(c.media_kind)) std::snprintf(name, 9 + 1, "%s", text);
    }
    return Status::kOk;
}

// Answers from the cache alone and does not recognise the disc itself: without an earlier
// recognition, such as the one RvGetDiscBasicInfo makes, it ends with kSequenceError.
Status SessionInfo(int handle, int index, int* first_track, int* track_count, int* flags) {
    DiscDrive* d = nullptr;
    if (Status s = CheckDrive(handle, &d); Failed(s)) return s;
    disc::DiscCache::Lock cache(d->disc_cache);
    if (!Recognised(cache)) return Status::kSequenceError;
    const DiscInfo& c = *cache;
    // The index counts from 0, so three sessions allow 0 to 2. The second limit is needed because
    // the disc's count may be larger than the number of sessions the cache has slots for.
    if (index < 0 || index >= OrUnknown(c.session_count) || index >= kSessionSlots)
        return Status::kParameterError;
    const DiscSession& s = c.sessions[index];
    if (first_track) *first_track = s.first_track;
    if (track_count) *track_count = s.track_count;
    if (flags) *flags = s.flags;
    return Status::kOk;
}

// Carries the output pointers of RvGetDiscAdvancedInfo as one argument. It is filled by position
// there, so a change to the field order must be made in both places; several neighbours share a
// type, and the compiler would not notice a swap.
struct AdvancedOutputs {
    int* session_count;
    int* track_count;
    int* next_writable;
    int* capacity;
    int* read_speeds;
    int* write_speeds;
    void* reserved8;
    int* css;
    char* catalogue;
    char* cd_text;
    int* lead_in_start;
    int* reserved;
    int* test_write;
};

// The first element of the list is also an input: -1 on entry takes the speeds as they are already
// known, anything else measures them first. The caller must therefore set out[0] before the call.
void SpeedList(DiscDrive& d, int* out, bool write) {
    if (!out) return;
    if (out[0] != -1) MeasureSpeeds(d, write);
    CopySpeeds(d, write, out);
}

// Plain facts are copied straight from the cache, while speeds, CSS, catalogue, CD-TEXT and test
// writing first go through a call on the drive. Those calls are made only for outputs the caller
// asked for, so passing null saves their work.
Status AdvancedInfo(int handle, const AdvancedOutputs& o) {
    DiscDrive* d = nullptr;
    if (Status s = CheckDrive(handle, &d); Failed(s)) return s;
    disc::DiscCache::Lock cache(d->disc_cache);
    if (!Recognised(cache)) return Status::kSequenceError;
    // A reference into the cache, not a copy: the Read functions below get only the drive, and
    // what they store there is then seen through c.
    DiscInfo& c = *cache;
    if (o.session_count) *o.session_count = OrUnknown(c.session_count);
    if (o.track_count) *o.track_count = OrUnknown(c.track_count);
    if (o.next_writable) *o.next_writable = OrUnknown(c.next_writable);
    if (o.capacity) *o.capacity = RewritableCapacity(*d);
    SpeedList(*d, o.read_speeds, false);
    SpeedList(*d, o.write_speeds, true);
    if (o.reserved8) std::memcpy(o.reserved8, c.reserved_value, sizeof c.reserved_value);
    if (o.css) {
        ReadCss(*d);
        *o.css = OrUnknown(c.css);
    }
    if (o.catalogue) {
        ReadCatalogue(*d);
        std::memcpy(o.catalogue, c.catalogue, sizeof c.catalogue);
        // Ends the text after the 13 characters of a catalogue number, whatever the cached bytes
        // hold at that place.
        o.catalogue[13] = 0;
    }
    if (o.cd_text) {
        ReadCdTextCache(*d);
        // Number 0 selects the texts of the disc as a whole; TrackInfo passes index + 1 for those
        // of a track.
        CopyCdTextList(CdTextList(c.cd_text, kCdTextBytes, 0), o.cd_text, RV_CD_TEXT_LIST_BYTES);
    }
    if (o.lead_in_start) *o.lead_in_start = OrUnknown(c.lead_in_start);
    if (o.reserved) *o.reserved = OrUnknown(c.reserved_number);
    if (o.test_write) {
        ReadTestWrite(*d);
        *o.test_write = OrUnknown(c.test_write);
    }
    return Status::kOk;
}

Status TrackInfo(int handle, int index, int* start, int* size, int* pre_gap, char* isrc,
                 char* cd_text, int* flags) {
    DiscDrive* d = nullptr;
    if (Status s = CheckDrive(handle, &d); Failed(s)) return s;
    disc::DiscCache::Lock cache(d->disc_cache);
    if (!Recognised(cache)) return Status::kSequenceError;
    DiscInfo& c = *cache;
    // Two limits again: the number of tracks on the disc, and the number of slots in the cache's
    // array.
    if (index < 0 || index >= OrUnknown(c.track_count) || index >= kTrackSlots)
        return Status::kParameterError;
    DiscTrack& t = c.tracks[index];
    // Flags of -1 mean unknown. That value has every bit set, so it is ruled out before single
    // bits are tested.
    const bool audio = t.flags != -1 && (t.flags & kTrackAudio) && !(t.flags & kTrackEmpty);
    if (pre_gap) {
        // A stored pre-gap of -1 has not been measured yet. Once a measurement has stored another
        // value, later calls reuse it. Tracks that are not recorded CD audio are not measured and
        // hand out the stored value.
        if (audio && IsCdKind(c.media_kind) && t.pre_gap == -1) MeasurePreGap(*d, index);
        *pre_gap = t.pre_gap;
    }
    if (isrc) {
        ReadIsrc(*d, index);
        std::memcpy(isrc, t.isrc, sizeof t.isrc);
        // An ISRC has 12 characters, so the terminator goes to index 12 and the buffer needs at
        // least 13 bytes.
        isrc[12] = 0;
    }
    // Only a disc whose CD-TEXT was read by RvGetDiscAdvancedInfo has track texts.
    if (cd_text && !(c.cd_text[0] == 0xFF && c.cd_text[1] == 0xFF)) {
        // Track numbers in the list start at 1, after the disc's own 0, so index 0 asks for number
        // 1.
        CopyCdTextList(CdTextList(c.cd_text, kCdTextBytes, index + 1), cd_text,
                       RV_CD_TEXT_LIST_BYTES);
    }
    if (start) *start = t.start;
    if (size) *size = t.size;
    if (flags) *flags = t.flags;
    return Status::kOk;
}

// The trace shows the outputs only of a call that succeeded.
bool Succeeded(int status) {
    return Ok(StatusOf(status));
}

// A text output for the trace: "(NULL)" when not given or not filled.
const char* ShownText(int status, const char* p) {
    return Succeeded(status) && p ? p : "(NULL)";
}

// Gives 0 both for a failed call and for a pointer that was not given, so a 0 in the trace need
// not be a value from the disc. For a speed list it shows the first entry only.
int Shown(int status, const int* p) {
    return Succeeded(status) && p ? *p : 0;
}

// Runs for failed calls as well, so it cannot rely on a started engine or a valid handle and
// checks both again.
const char* DescriptionOf(int handle) {
    const DiscDrive* d = EngineStarted() ? LookupDrive(handle) : nullptr;
    return d ? d->display_name : "(NULL)";
}

}  // namespace

extern "C" int RvGetDiscBasicInfo(int handle, int* kind, int* blank, int* writable,
                                  int* free_blocks, char* name) {
    return api::Traced(
        [&] { return BasicInfo(handle, kind, blank, writable, free_blocks, name); },
        [&](TraceCall& t, int status) {
            // BasicInfo leaves the name buffer unwritten for a kind without a name. Asking
            // MediaName again for the kind just handed out keeps such a buffer from being printed.
            const bool named = Succeeded(status) && name && kind && MediaName(*kind);
            return t.exit(status,
                          "RvGetDiscBasicInfo ( x%04X %s , *%08x, *%d, *%d, *%d, %s ) on %s\r\n",
                          static_cast<unsigned>(handle), DriveNameForTrace(handle),
                          static_cast<unsigned>(Shown(status, kind)), Shown(status, blank),
                          Shown(status, writable), Shown(status, free_blocks),
                          named ? name : "(NULL)", DescriptionOf(handle));
        });
}

extern "C" int RvGetDiscSessionInfo(int handle, int index, int* first_track, int* track_count,
                                    int* flags) {
    return api::Traced(
        [&] { return SessionInfo(handle, index, first_track, track_count, flags); },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvGetDiscSessionInfo ( x%04X %s, %d, *%d, *%d, *x%08X ) \r\n",
                          static_cast<unsigned>(handle), DriveNameForTrace(handle), index,
                          Shown(status, first_track), Shown(status, track_count),
                          static_cast<unsigned>(Shown(status, flags)));
        });
}

extern "C" int RvGetDiscAdvancedInfo(int handle, int* session_count, int* track_count,
                                     int* next_writable, int* capacity, int* read_speeds,
                                     int* write_speeds, void* reserved8, int* css, char* catalogue,
                                     char* cd_text, int* lead_in_start, int* reserved,
                                     int* test_write) {
    // The order here must match the field order of AdvancedOutputs.
    const AdvancedOutputs o{session_count, track_count, next_writable, capacity,  read_speeds,
                            write_speeds,  reserved8,   css,           catalogue, cd_text,
                            lead_in_start, reserved,    test_write};
    return api::Traced(
        [&] { return AdvancedInfo(handle, o); },
        [&](TraceCall& t, int status) {
            uint32_t reserved_bytes = 0;
            // Shows the first four of the reserved bytes as one number. They are copied because a
            // void pointer promises no alignment for reading an integer directly.
            if (Succeeded(status) && reserved8) std::memcpy(&reserved_bytes, reserved8, 4);
            return t.exit(
                status,
                "RvGetDiscAdvancedInfo ( x%04X %s, *%d, *%d, *%d, *%d, *%d, *%d, "
                "*%d, *%d, %s, %s, *x%08X, *x%08X, *%d ) \r\n",
                static_cast<unsigned>(handle), DriveNameForTrace(handle),
                Shown(status, session_count), Shown(status, track_count),
                Shown(status, next_writable), Shown(status, capacity), Shown(status, read_speeds),
                Shown(status, write_speeds), static_cast<int>(reserved_bytes), Shown(status, css),
                ShownText(status, catalogue), ShownText(status, cd_text),
                static_cast<unsigned>(Shown(status, lead_in_start)),
                static_cast<unsigned>(Shown(status, reserved)), Shown(status, test_write));
        });
}

extern "C" int RvGetDiscTrackInfo(int handle, int index, int* start, int* size, int* pre_gap,
                                  char* isrc, char* cd_text, int* flags) {
    return api::Traced(
        [&] { return TrackInfo(handle, index, start, size, pre_gap, isrc, cd_text, flags); },
        [&](TraceCall& t, int status) {
            return t.exit(status,
                          "RvGetDiscTrackInfo ( x%04X %s, %d, *%d, *%d, *%d, %s, %s, *x%08X ) \r\n",
                          static_cast<unsigned>(handle), DriveNameForTrace(handle), index,
                          Shown(status, start), Shown(status, size), Shown(status, pre_gap),
                          ShownText(status, isrc), ShownText(status, cd_text),
                          static_cast<unsigned>(Shown(status, flags)));
        });
}
