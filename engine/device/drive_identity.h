// Identification of a drive when its handle is opened: INQUIRY identity, display name,
// the media it handles (profiles or mode page 2A), its kind text and recording features.
#pragma once

#include <cstdint>
#include <string>

#include "core/status.h"
#include "device/drive_record.h"

namespace rv {

// Vendor and product tidied: runs of spaces collapsed and trailing spaces dropped; a
// vendor of 4 or more characters without '-', '_' or ' ' is written with one capital.
std::string DisplayName(const std::string& vendor, const std::string& product);

// What a capability mask can handle, in words ("CD-ROM/R/RW DVD-ROM/+-R/+-RW", ...).
std::string KindText(int32_t capability_mask);

// Sends INQUIRY and the probes to `record->device` and fills the identity part. kOk, or
// the INQUIRY's failure status; probe failures only leave their bits clear.
Status IdentifyDrive(DriveRecord* record);

}  // namespace rv
