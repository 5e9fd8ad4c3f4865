#include "device/mmc_mode.h"

#include <array>
#include <vector>

#include "device/mmc_send.h"
#include "platform/bytes.h"

namespace rv::mmc {

namespace {

constexpr Cdb kModeSense6 = {0x1A};
constexpr Cdb kModeSense10 = {0x5A};
constexpr Cdb kModeSelect6 = {0x15, 0x10};
constexpr Cdb kModeSelect10 = {0x55, 0x10};

constexpr uint32_t kModeSelect6Timeout = 25;

}  // namespace

CommandResult ModeSense6(const Device& device, uint8_t page, uint8_t allocation, uint8_t* out) {
    Cdb cdb = kModeSense6;
    cdb[2] = page & 0x3F;
    cdb[4] = allocation;
    return Send(device, cdb, 6, kDataIn, out, allocation, 8);
}

CommandResult ModeSense10(const Device& device, uint8_t page, uint16_t allocation, uint8_t* out) {
    Cdb cdb = kModeSense10;
    cdb[2] = page;
    PutBe16(&cdb[7], allocation);
    return Send(device, cdb, 10, kDataIn, out, allocation, 8);
}

// SPC-3 6.7 and 6.8: the mode data length is reserved in MODE SELECT, so it is sent as
// zero whatever the caller's copy of MODE SENSE data holds.
CommandResult ModeSelect6(const Device& device, const uint8_t* data, uint8_t length) {
    Cdb cdb = kModeSelect6;
    cdb[4] = length;
    std::array<uint8_t, 255> list{};
    for (uint32_t i = 0; i < length; ++i) list[i] = data[i];
    if (length > 0) list[0] = 0;
    return Send(device, cdb, 6, kDataOut, list.data(), length, kModeSelect6Timeout);
}

CommandResult ModeSelect10(const Device& device, const uint8_t* data, uint16_t length,
                           uint32_t timeout_s) {
    Cdb cdb = kModeSelect10;
    PutBe16(&cdb[7], length);
    std::vector<uint8_t> list(data, data + length);
    if (length > 1) list[0] = list[1] = 0;
    return Send(device, cdb, 10, kDataOut, list.data(), length, timeout_s);
}

}  // namespace rv::mmc
