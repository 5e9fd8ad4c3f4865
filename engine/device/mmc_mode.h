// The mode page commands.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"

namespace rv::mmc {

// SPC-3 6.9 MODE SENSE(6) of one page, current values. 8 s.
CommandResult ModeSense6(const Device& device, uint8_t page, uint8_t allocation, uint8_t* out);
// SPC-3 6.10 MODE SENSE(10) of one page, current values. 8 s.
CommandResult ModeSense10(const Device& device, uint8_t page, uint16_t allocation, uint8_t* out);
// SPC-3 6.7 MODE SELECT(6) with PF = 1. 25 s.
CommandResult ModeSelect6(const Device& device, const uint8_t* data, uint8_t length);
// SPC-3 6.8 MODE SELECT(10) with PF = 1.
CommandResult ModeSelect10(const Device& device, const uint8_t* data, uint16_t length,
                           uint32_t timeout_s);

}  // namespace rv::mmc
