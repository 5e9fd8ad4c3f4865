// The commands that identify a drive and what it can do.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"

namespace rv::mmc {

inline constexpr uint32_t kInquiryTransfer = 40;
inline constexpr uint32_t kConfigurationTransfer = 2048;
inline constexpr uint32_t kCapabilitiesAllocation = 254;
inline constexpr uint32_t kVendorPageAllocation = 64;

// GET CONFIGURATION request types.
inline constexpr uint8_t kRtCurrentOnly = 1;
inline constexpr uint8_t kRtOneFeature = 2;

// SPC-3 6.4 INQUIRY: standard data, allocation 36, into a 40-byte buffer. 3 s.
CommandResult Inquiry(const Device& device, uint8_t out[kInquiryTransfer]);
// MMC-5 6.6 GET CONFIGURATION from `feature`, 2048 bytes.
CommandResult GetConfiguration(const Device& device, uint8_t request_type, uint16_t feature,
                               uint8_t out[kConfigurationTransfer], uint32_t timeout_s);

}  // namespace rv::mmc
