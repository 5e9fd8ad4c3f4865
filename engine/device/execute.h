// Commands and exclusive access on a resolved device (device/device.h): the transport's
// seam for the command library and the drive layer.
#pragma once

#include "core/status.h"
#include "device/command_result.h"
#include "device/device.h"
#include "device/route.h"

namespace rv {

// Resolves the device named `name` (exact, case-sensitive) for the commands: kOk,
// kSequenceError (no transport), kDriveNotFound or kInternalError (the device-table lock
// not obtained).
Status ResolveDevice(const char* name, Device* out);

// Sends one command to `device`: its result (kOk when GOOD), kInternalError,
// kSequenceError, kDriveNotFound or a failed command's sense. Direction kDataIn, kDataOut
// or kNoData; the time-out is in seconds.
CommandResult Execute(const Device& device, const ScsiCommand& command);

// Exclusive access: mode 1 takes the drive away from the system's media-change handling,
// 2 gives it back. kOk, kInternalError, kSequenceError or kDriveNotFound.
Status ExclusiveAccess(const Device& device, int mode);

}  // namespace rv
