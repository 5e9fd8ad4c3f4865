// Layer-jump recording set-up of a double-layer DVD-R (MMC-5 4.3.6.4): write type 4,
// time stamp, reservation of the image, and the drive's jump address. The layout asks
// for it with a plan; this carries the plan out on the drive and completes the layout
// around the jump.
#pragma once

#include <cstdint>

#include "disc/disc_drive.h"
#include "fs/layout.h"

namespace rv {

class DriveLayerJumpSetup {
  public:
    explicit DriveLayerJumpSetup(DiscDrive& drive) : d_(drive) {}
    // Sends the set-up commands for a track of `total` sectors; on success stores the
    // jump start, gap, reservation start and end in the drive record and gives start and
    // gap. Any failing command (after the mode sense, whose reply is used as it comes)
    // gives false and leaves the record's values as they were.
    bool Prepare(uint32_t total, uint32_t* start, uint32_t* gap);

  private:
    DiscDrive& d_;
};

// The layout computation for `drive`: when it asks for a layer jump, the drive is set up
// and the layout completed with what the set-up gave. Statuses as ComputeLayout's.
int ComputeLayoutForDrive(FsTree& tree, const ComputeRequest& request, DiscDrive& drive);

// The jump start and gap for the drive's next layer jump address `jump` (the last
// layer 0 sector before the jump; 0 = none) on a disc whose layer 0 holds `layer0`
// sectors: the jump skips the rest of layer 0 and as much again of layer 1.
void LayerJumpValues(uint32_t jump, uint32_t layer0, uint32_t* start, uint32_t* gap);

}  // namespace rv
