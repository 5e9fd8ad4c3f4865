// Driver devices on POSIX: none of the Windows drivers exist; the helper driver's device
// is served in-process by the virtual recorders named in RVKIT_VDRIVES.
#include <cstring>

#include "platform/platform.h"
#include "platform/scsi_driver_device.h"
#include "platform/scsi_vdrive_helper.h"

namespace rv::os {

std::unique_ptr<DriverDevice> OpenScsiDriver(const char* path) {
    if (!path || std::strcmp(path, "\\\\.\\RvHelper") != 0) return nullptr;
    return OpenHelperFromEnvironment();
}

}  // namespace rv::os
