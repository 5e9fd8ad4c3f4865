// Where the next track or session of the disc in a drive starts.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// READ TRACK INFORMATION allocation used throughout.
inline constexpr uint16_t kTrackInformationAllocation = 36;

// The next writable address of track `track` by the cached media kind, into `address`
// (left unchanged where the kind gives none). `test_write`: the drive's current record
// flags ask for a test write (a DVD-R then falls back to track 1). kOk or a command status.
Status GetNextWritableAddress(DiscDrive& drive, uint32_t track, int32_t* address,
                              bool test_write = false);

}  // namespace rv
