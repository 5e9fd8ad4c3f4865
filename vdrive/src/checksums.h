// The checksums the disc file and CD sectors need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdrive {

// IEEE 802.3 CRC-32 (disc-file metadata slots).
uint32_t crc32_ieee(const uint8_t* p, std::size_t n, uint32_t crc = 0);
// ECMA-130 14.3 EDC: CRC over P(x) = (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), LSB first.
uint32_t cd_edc(const uint8_t* p, std::size_t n);
// Q sub-channel CRC (ECMA-130 22.3.4): CRC-16 CCITT, G(x) = x^16 + x^12 + x^5 + 1, inverted.
uint16_t q_crc(const uint8_t* p, std::size_t n);

}  // namespace vdrive
