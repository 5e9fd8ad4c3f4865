// The in-process helper driver over the discs named in RVKIT_VDRIVES (';' separated, as
// Windows paths hold ':').
#include "platform/platform.h"
#include "platform/scsi_vdrive_helper.h"

namespace rv::os {

std::unique_ptr<DriverDevice> OpenHelperFromEnvironment() {
    return OpenVirtualHelper(SplitDiscList(GetEnv("RVKIT_VDRIVES"), ';'));
}

}  // namespace rv::os
