// The one way the command library sends a block: a 12-byte template filled in by the
// command's function, carried by the transport to a resolved device.
#pragma once

#include <array>
#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"
#include "device/scsi_status.h"

namespace rv::mmc {

using Cdb = std::array<uint8_t, 12>;

// Sends the first `cdb_length` bytes of `cdb`; `direction` kDataIn, kDataOut or kNoData,
// the time-out in seconds.
CommandResult Send(const Device& device, const Cdb& cdb, int cdb_length, int direction,
                   void* buffer, uint32_t length, uint32_t timeout_s);

}  // namespace rv::mmc
