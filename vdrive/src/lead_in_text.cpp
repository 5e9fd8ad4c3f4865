#include "lead_in_text.h"

#include "checksums.h"

namespace vdrive {

void LeadInText::take(const uint8_t rw[96]) {
    // Bits 5-0 of the 96 bytes, MSB first, are 72 bytes: four packs.
    uint8_t bytes[72] = {};
    for (int i = 0; i < 96; ++i)
        for (int b = 0; b < 6; ++b) {
            const int bit = i * 6 + b;
            if (rw[i] >> (5 - b) & 1) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
        }
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = bytes + 18 * k;
        if (p[0] < 0x80 || p[0] > 0x8F) continue;  // not a CD-TEXT pack
        const uint16_t crc = q_crc(p, 16);
        if (p[16] != uint8_t(crc >> 8) || p[17] != uint8_t(crc)) continue;
        std::array<uint8_t, 18> pack;
        std::copy(p, p + 18, pack.begin());
        packs_.emplace(uint16_t((p[3] >> 4 & 0x07) << 8 | p[2]), pack);
    }
}

std::vector<uint8_t> LeadInText::packs() const {
    std::vector<uint8_t> out;
    for (const auto& [key, pack] : packs_) out.insert(out.end(), pack.begin(), pack.end());
    return out;
}

}  // namespace vdrive
