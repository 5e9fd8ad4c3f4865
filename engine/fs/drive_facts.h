// What the layout computation takes from a drive: the disc facts of its information
// cache.
#pragma once

#include "disc/disc_drive.h"
#include "fs/layout.h"

namespace rv {

// Fills `facts` from the drive record's disc information. Until a disc has been read
// the media kind stays -1.
void ReadDriveFacts(const DiscDrive& drive, DriveFacts* facts);

}  // namespace rv
