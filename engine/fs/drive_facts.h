// What the layout computation takes from a drive: the disc facts of its information
// cache.
#pragma once

#include "device/drive_record.h"
#include "fs/layout.h"

namespace rv {

// Fills `facts` from the drive record's disc information. Until a disc has been read
// the media kind stays -1.
void ReadDriveFacts(const DriveRecord& drive, DriveFacts* facts);

}  // namespace rv
