// Ends what a failed recording left open on a drive's disc: the incomplete session (or
// the intermediate format of a DVD-RW) is closed as the recording would have closed it.
#pragma once

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// `closed` (when given) becomes 1 when something was closed. The caller has checked that
// no recording runs on the drive.
Status CloseIncomplete(DiscDrive& record, int* closed);

}  // namespace rv
