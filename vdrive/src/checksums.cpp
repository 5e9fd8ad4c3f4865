#include "checksums.h"

#include <array>

namespace vdrive {
namespace {

template <uint32_t kReflectedPoly>
constexpr std::array<uint32_t, 256> reflected_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kReflectedPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kIeee = reflected_table<0xEDB88320u>();
constexpr auto kEdc = reflected_table<0xD8018001u>();

}  // namespace

uint32_t crc32_ieee(const uint8_t* p, std::size_t n, uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = kIeee[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t cd_edc(const uint8_t* p, std::size_t n) {
    uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) crc = kEdc[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint16_t q_crc(const uint8_t* p, std::size_t n) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return uint16_t(~crc);
}

}  // namespace vdrive
