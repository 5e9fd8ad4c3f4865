// The read and write speeds a drive offers for the medium in it: measured once per disc
// from GET PERFORMANCE or the capabilities page, kept per media kind in tenths of 1x.
#pragma once

#include <cstdint>
#include <vector>

#include "disc/disc_drive.h"

namespace rv {

// A drive speed in kilobytes per second as tenths of the medium's 1x, rounded as drives
// round their nominal speeds; write speeds go to whole multiples of 1x (DVD 2.4x kept).
int32_t SpeedTenths(uint32_t kbs, bool dvd, bool write);
// Converts, removes duplicates, sorts fastest first and keeps the fastest 17.
std::vector<int32_t> SpeedRow(const std::vector<uint32_t>& kbs, bool dvd, bool write);

// Measures the list of the current medium when its row is not measured yet.
void MeasureSpeeds(DiscDrive& d, bool write);
// Copies the row of the current medium to `out` up to its end, then a terminating 0.
void CopySpeeds(const DiscDrive& d, bool write, int* out);

}  // namespace rv
