// Measurement of the pre-gap (index 0 part) before a CD audio track: a binary search
// over the Q sub-channel of READ CD, or, on drives without it, over the position the
// drive reports while playing.
#pragma once

#include "disc/disc_drive.h"

namespace rv {

// Measures the pre-gap of audio track `index` and stores it negated (0 when nothing was
// found). The first track's pre-gap is everything before it: start + 150, stored as is.
void MeasurePreGap(DiscDrive& d, int index);

}  // namespace rv
