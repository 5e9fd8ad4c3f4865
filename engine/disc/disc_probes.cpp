#include "disc/disc_probes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "device/mmc_commands.h"
#include "disc/disc_commands.h"

namespace rv {

int ReadDiscInfo(const char* device, DiscInformation* out) {
    std::memset(out->raw, 0, sizeof out->raw);
    return ReadDiscInformation(device, out->raw);
}

bool FeatureByte(const char* device, uint16_t feature, uint32_t timeout_s, uint32_t n,
                 uint8_t* byte) {
    std::vector<uint8_t> r(kConfigurationTransfer, 0);
    if (GetConfiguration(device, kRtOneFeature, feature, r.data(), timeout_s) != 0) return false;
    if (Be32(r.data()) <= 4) return false;
    if (Be16(&r[8]) != feature) return false;
    *byte = n < r.size() ? r[n] : 0;
    return true;
}

bool FeatureCurrent(const char* device, uint16_t feature, uint32_t timeout_s) {
    uint8_t b10 = 0;
    return FeatureByte(device, feature, timeout_s, 10, &b10) && (b10 & 0x01);
}

int CurrentProfile(const char* device) {
    std::vector<uint8_t> r(kConfigurationTransfer, 0);
    if (GetConfiguration(device, 1, 0, r.data(), 8) != 0) return -1;
    if (Be32(r.data()) <= 4) return -1;
    return Be16(&r[6]);
}

bool DvdRwIntermediate(const char* device) {
    constexpr uint16_t kAllocation = 268;
    uint8_t r[kAllocation] = {};
    if (disc::ReadFormatCapacities(device, kAllocation, r) != 0) return false;
    const uint32_t count = std::min<uint32_t>(r[3] / 8u, (kAllocation - 4) / 8);
    if (count == 0 || (r[8] & 0x03) != 0x03) return false;
    for (uint32_t i = 1; i < count; ++i)
        if ((r[4 + 8 * i + 4] >> 2) == 0x13) return false;
    return true;
}

}  // namespace rv
