// The recognition pass behind RvGetDiscBasicInfo: reads the disc once and fills the
// drive's disc information cache, its session and track tables.
#pragma once

#include "core/status.h"
#include "disc/disc_drive.h"

namespace rv {

// Recognises the disc in `d` unless the cache already holds it (`refresh`: forget it
// first), under `cache`, the lock of d's cache that the caller holds. Free blocks are
// determined only when `want_free_blocks`. kOk or a status; a failure leaves the cache
// empty.
Status RecogniseDisc(DiscDrive& d, disc::DiscCache::Lock& cache, bool refresh,
                     bool want_free_blocks);

}  // namespace rv
