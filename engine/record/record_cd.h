// The CD recording modes beyond track at once, for the record thread: session at once
// (a cue sheet describes the session, the host writes the first pre-gap and the track,
// the drive the lead-in and lead-out) and raw writing (the host writes every block of
// the session, from the start of the lead-in to the end of the lead-out).
#pragma once

#include <cstdint>

#include "record/record_thread.h"

namespace rv {

// The drive refused the session-at-once page: the session goes on track at once, and
// the sectors that a track-at-once stream leaves to the drive are left to it here too.
void SwitchToTrackAtOnce(Recording& r);

// Session at once, once page 5 is set: sends the cue sheet (with its fallbacks) and
// writes the first track's pre-gap; the write address is then the track's start.
// `track_start` is the start address of the track to be written, as the drive reports it.
Status StartSessionAtOnce(Recording& r, int32_t track_start);

// Raw writing, once page 5 is set and the power calibrated: writes the lead-in and the
// pre-gap; the write address is then the track's start.
Status StartRawSession(Recording& r, int32_t track_start);
// Raw: the batch's `count` stream sectors (in r.transfer) as raw blocks from the write
// address on.
Status WriteRawSectors(Recording& r, int32_t count);
// Raw: the lead-out, then the blocks still gathered.
Status FinishRawSession(Recording& r);

}  // namespace rv
