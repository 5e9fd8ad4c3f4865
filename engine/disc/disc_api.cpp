// Disc information at the Rv interface: checks, the cache, the trace lines.
#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/trace.h"
#include "device/api_guard.h"
#include "disc/basic_info.h"
#include "disc/disc_cache.h"
#include "rvkit.h"

using namespace rv;

namespace {

// The drive of a disc call: 23 (engine not started), 22 (bad handle), 29 (a recording
// is starting or running); with `recognised`, 23 also while the disc is not recognised.
int CheckDrive(int handle, bool recognised, DriveRecord** out) {
    // The engine check comes before the handle lookup, and out is written only when all checks
    // pass, so callers must not use it on a nonzero result.
    if (!EngineStarted()) return 23;
    DriveRecord* d = LookupDrive(handle);
    if (!d) return 22;
    if (d->record_state == 0 || d->record_state == 1) return 29;
    if (recognised && !KnownDisc(*d)) return 23;
    *out = d;
    return 0;
}

int BasicInfo(int handle, int* kind, int* blank, int* writable, int* free_blocks, char* name) {
    DriveRecord* d = nullptr;
    if (int s = CheckDrive(handle, false, &d)) return s;
    if (!kind) return 22;
    // The caller's kind is input as well as output: -2 on entry forces a fresh read, and the value
    // is then overwritten with the kind found. Free blocks are asked for only when there is
    // somewhere to put them. On a failure no output is written.
    if (int s = RecogniseDisc(*d, *kind == -2, free_blocks != nullptr)) return s;
    const DiscInfo& c = d->disc;
    *kind = c.media_kind;
    if (blank) *blank = c.blank;
    if (writable) *writable = c.writable;
    if (free_blocks) *free_blocks = c.free_blocks;
    if (name) {
        // The limit of 10 bytes covers the longest names, eight characters as in "DVD+R DL", and
        // the zero. A kind without a name leaves the buffer as it was.
        if (const char* text = MediaName(c.media_kind)) std::snprintf(name, 9 + 1, "%s", text);
    }
    return 0;
}

int SessionInfo(int handle, int index, int* first_track, int* track_count, int* flags) {
    DriveRecord* d = nullptr;
    if (int s = CheckDrive(handle, true, &d)) return s;
    const DiscInfo& c = d->disc;
    // The index counts from 0 and is checked against the table size as well, so a session count
    // above 150 cannot lead past the table.
    if (index < 0 || index >= c.session_count || index >= kSessionSlots) return 22;
    const DiscSession& s = c.sessions[index];
    if (first_track) *first_track = s.first_track;
    if (track_count) *track_count = s.track_count;
    if (flags) *flags = s.flags;
    return 0;
}

// Prints 0 for a null pointer or a failed call, when the caller's variable may never have been
// set.
int Shown(int status, const int* p) {
    return status == 0 && p ? *p : 0;
}

const char* DescriptionOf(int handle) {
    const DriveRecord* d = EngineStarted() ? LookupDrive(handle) : nullptr;
    return d ? d->display_name : "(NULL)";
}

}  // namespace

extern "C" int RvGetDiscBasicInfo(int handle, int* kind, int* blank, int* writable,
                                  int* free_blocks, char* name) {
    TraceCall trace;
    const int status =
        Guarded([&] { return BasicInfo(handle, kind, blank, writable, free_blocks, name); });
    // BasicInfo fills name only for a kind that has one, so the same test is made here before the
    // buffer is printed as a string.
    const bool named = status == 0 && name && kind && MediaName(*kind);
    return trace.exit(
        status, "RvGetDiscBasicInfo ( x%04X %s , *%08x, *%d, *%d, *%d, %s ) on %s\r\n",
        static_cast<unsigned>(handle), DriveNameForTrace(handle),
        static_cast<unsigned>(Shown(status, kind)), Shown(status, blank), Shown(status, writable),
        Shown(status, free_blocks), named ? name : "(NULL)", DescriptionOf(handle));
}

extern "C" int RvGetDiscSessionInfo(int handle, int index, int* first_track, int* track_count,
                                    int* flags) {
    TraceCall trace;
    // SessionInfo does not recognise the disc itself: until an earlier call has done so, the
    // result is 23.
    const int status =
        Guarded([&] { return SessionInfo(handle, index, first_track, track_count, flags); });
    return trace.exit(status, "RvGetDiscSessionInfo ( x%04X %s, %d, *%d, *%d, *x%08X ) \r\n",
                      static_cast<unsigned>(handle), DriveNameForTrace(handle), index,
                      Shown(status, first_track), Shown(status, track_count),
                      static_cast<unsigned>(Shown(status, flags)));
}
