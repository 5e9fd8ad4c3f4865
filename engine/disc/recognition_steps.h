// The steps of the recognition pass of RvGetDiscBasicInfo, each filling part of the
// drive's disc information cache. A failed status ends the pass with that status.
#pragma once

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// DVD media by feature, profile and physical format; their blank, writable and
// last-session states.
Status RecogniseDvd(DiscDrive& d);
// CD media by READ DISC INFORMATION.
Status RecogniseCd(DiscDrive& d);
// Session and track counts.
Status CountSessionsAndTracks(DiscDrive& d);
// Free blocks; `skip_address` is set when the next writable address must not be asked.
Status DetermineFreeBlocks(DiscDrive& d, bool* skip_address);

}  // namespace rv
