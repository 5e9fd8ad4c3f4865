/*
 * Sends one query per call and reduces the reply to a status, a byte, a profile number or a
 * yes/no, keeping nothing between calls.
 */
#include "disc/disc_probes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/mmc_commands.h"
#include "platform/bytes.h"

namespace rv {

Status ReadDiscInfo(const Device& device, DiscInformation* out) {
    std::memset(out->raw, 0, sizeof out->raw);
    return mmc::ReadDiscInformation(device, out->raw);
}

bool FeatureByte(const Device& device, uint16_t feature, uint32_t timeout_s, uint32_t n,
                 uint8_t* byte) {
    std::vector<uint8_t> r(mmc::kConfigurationTransfer, 0);
    if (Failed(mmc::GetConfiguration(device, mmc::kRtOneFeature, feature, r.data(), timeout_s)))
        return false;
    if (Be32(r.data()) <= 4) return false;
    // The first descriptor starts at byte 8; comparing its code keeps byte `n` from being taken
    // from another feature.
    if (Be16(&r[8]) != feature) return false;
    *byte = n < r.size() ? r[n] : 0;
    return true;
}

bool FeatureCurrent(const Device& device, uint16_t feature, uint32_t timeout_s) {
    uint8_t b10 = 0;
    return FeatureByte(device, feature, timeout_s, 10, &b10) && (b10 & 0x01);
}

int CurrentProfile(const Device& device) {
    std::vector<uint8_t> r(mmc::kConfigurationTransfer, 0);
    if (Failed(mmc::GetConfiguration(device, mmc::kRtCurrentOnly, 0, r.data(), 8))) return -1;
    if (Be32(r.data()) <= 4) return -1;
    // Bytes 6 and 7 of the reply header, ahead of any feature descriptor.
    return Be16(&r[6]);
}

bool DvdRwIntermediate(const Device& device) {
    constexpr uint16_t kAllocation = 268;
    uint8_t r[kAllocation] = {};
    if (Failed(mmc::ReadFormatCapacities(device, kAllocation, r))) return false;
    const uint32_t count = std::min<uint32_t>(r[3] / 8u, (kAllocation - 4) / 8);
    // r[8] is the type byte of the first descriptor, which starts at r[4].
    if (count == 0 || (r[8] & 0x03) != 0x03) return false;
    // Starts at 1 to skip the capacity descriptor tested above. For i = 1 the type byte is r[16],
    // and 0x4C there gives 0x4C >> 2 = 0x13, a quick grow.
    for (uint32_t i = 1; i < count; ++i)
        if ((r[4 + 8 * i + 4] >> 2) == 0x13) return false;
    return true;
}

}  // namespace rv
