// The MMC commands of drive enumeration, identification and control: one function per
// command, each block built from a constant template.
#pragma once

#include <cstdint>

namespace rv {

inline constexpr uint32_t kInquiryTransfer = 40;
inline constexpr uint32_t kConfigurationTransfer = 2048;
inline constexpr uint32_t kCapabilitiesAllocation = 254;
inline constexpr uint32_t kVendorPageAllocation = 64;
inline constexpr uint32_t kDiscInformationLength = 34;
inline constexpr uint32_t kBufferCapacityLength = 12;

// GET CONFIGURATION request types.
inline constexpr uint8_t kRtCurrentOnly = 1;
inline constexpr uint8_t kRtOneFeature = 2;

// SPC-3 6.4 INQUIRY: standard data, allocation 36, into a 40-byte buffer. 3 s.
int Inquiry(const char* device, uint8_t out[kInquiryTransfer]);
// MMC-5 6.6 GET CONFIGURATION from `feature`, 2048 bytes.
int GetConfiguration(const char* device, uint8_t request_type, uint16_t feature,
                     uint8_t out[kConfigurationTransfer], uint32_t timeout_s);
// SPC-3 6.10 MODE SENSE(10) of one page, current values. 8 s.
int ModeSense10(const char* device, uint8_t page, uint16_t allocation, uint8_t* out);
// SPC-3 6.33 TEST UNIT READY. 15 s.
int TestUnitReady(const char* device);
// MMC-5 6.40 START STOP UNIT: byte 1 = Immed, byte 4 = LoEj and Start. 25 s.
int StartStopUnit(const char* device, bool immed, bool load_eject, bool start);
// MMC-5 6.13 PREVENT ALLOW MEDIUM REMOVAL. 10 s.
int PreventAllowMediumRemoval(const char* device, bool prevent);
// MMC-5 6.43 SYNCHRONIZE CACHE: 150 s with Immed, 180 s without.
int SynchronizeCache(const char* device, bool immed);
// MMC-5 6.22 READ DISC INFORMATION, 34 bytes. 35 s.
int ReadDiscInformation(const char* device, uint8_t out[kDiscInformationLength]);
// MMC-5 6.25 READ BUFFER CAPACITY, 12 bytes. 10 s.
int ReadBufferCapacity(const char* device, uint8_t out[kBufferCapacityLength]);

}  // namespace rv
