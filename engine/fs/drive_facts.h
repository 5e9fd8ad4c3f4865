// What the layout computation takes from a drive: the disc facts of its information
// cache and the layer-jump set-up of a double-layer DVD-R.
#pragma once

#include <memory>

#include "device/drive_record.h"
#include "fs/layout.h"

namespace rv {

// Fills `facts` from the drive record's disc information. Until a disc has been read
// the media kind stays -1.
void ReadDriveFacts(const DriveRecord& drive, DriveFacts* facts);

// The layer-jump set-up for the drive, or null when the drive cannot take commands.
std::unique_ptr<LayerJumpSetup> DriveLayerJump(DriveRecord& drive);

}  // namespace rv
