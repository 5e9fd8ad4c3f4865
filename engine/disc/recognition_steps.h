// The steps of the recognition pass of RvGetDiscBasicInfo, each filling part of the
// drive's disc information cache. A non-zero result ends the pass with that status.
#pragma once

#include "core/status.h"
#include "device/drive_record.h"

namespace rv {

// DVD media by feature, profile and physical format; their blank, writable and
// last-session states.
Status RecogniseDvd(DriveRecord& d);
// CD media by READ DISC INFORMATION.
Status RecogniseCd(DriveRecord& d);
// Session and track counts.
Status CountSessionsAndTracks(DriveRecord& d);
// Free blocks; `skip_address` is set when the next writable address must not be asked.
Status DetermineFreeBlocks(DriveRecord& d, bool* skip_address);

}  // namespace rv
