// A drive as the disc layer and the layers above it see it: the device layer's record of the
// drive and what the recognition pass read from the disc in it.
#pragma once

#include "device/drive_record.h"
#include "disc/disc_info.h"

namespace rv {

struct DiscDrive : DriveRecord {
    // What the recognition pass read from the disc in the drive, behind its own lock.
    mutable disc::DiscCache disc_cache;
};

// Forgets what the disc information cache holds, so the next disc query reads the disc.
// Any thread may call it.
inline void ResetDiscCache(DiscDrive& drive) {
    drive.disc_cache.MarkStale();
}

}  // namespace rv
