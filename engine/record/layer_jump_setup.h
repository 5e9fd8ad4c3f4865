// Layer-jump recording set-up of a double-layer DVD-R (MMC-5 4.3.6.4): write type 4,
// time stamp, reservation of the image, and the drive's jump address. The layout asks
// for it with a plan; this carries the plan out on the drive, completes the layout around
// the jump, and gives the recording what it needs of the jump.
#pragma once

#include <cstdint>
#include <optional>

#include "core/status.h"
#include "disc/disc_drive.h"
#include "fs/layout.h"

namespace rv {

// A layer jump set up on the drive, for the drive's next recording: the first sector
// after the jump's start (0: the drive named no jump) and the sectors the jump skips, and
// the reserved track's first sector and the sector after its end, the jump included.
struct LayerJumpReservation {
    int32_t start = 0;
    int32_t gap = 0;
    int32_t reservation_start = 0;
    int32_t reservation_end = 0;

    bool operator==(const LayerJumpReservation&) const = default;
};

class DriveLayerJumpSetup {
  public:
    explicit DriveLayerJumpSetup(DiscDrive& drive) : d_(drive) {}
    // Sends the set-up commands for a track of `total` sectors and gives what they set up.
    // Any failing command (after the mode sense, whose reply is used as it comes) gives
    // none.
    std::optional<LayerJumpReservation> Prepare(uint32_t total);

  private:
    DiscDrive& d_;
};

// The layout computation for `drive`: when it asks for a layer jump, the drive is set up
// and the layout completed with what the set-up gave. Statuses as ComputeLayout's;
// `*reservation` receives the set-up's result whenever the drive was set up, also when
// the layout then fails (the drive keeps its reservation), and is left alone otherwise.
Status ComputeLayoutForDrive(FsTree& tree, const ComputeRequest& request, DiscDrive& drive,
                             std::optional<LayerJumpReservation>* reservation);

// The jump start and gap for the drive's next layer jump address `jump` (the last
// layer 0 sector before the jump; 0 = none) on a disc whose layer 0 holds `layer0`
// sectors: the jump skips the rest of layer 0 and as much again of layer 1.
void LayerJumpValues(uint32_t jump, uint32_t layer0, uint32_t* start, uint32_t* gap);

}  // namespace rv
