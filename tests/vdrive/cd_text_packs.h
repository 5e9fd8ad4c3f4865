// CD-TEXT packs as a host records them in a CD's lead-in (MMC-3 annex J): 18 bytes each, the
// last two a CRC-16 (CCITT, inverted) over the first 16, four packs to a block's R-W
// sub-channel.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vdrive::test {

using TextPack = std::array<uint8_t, 18>;

inline TextPack text_pack(uint8_t type, uint8_t track, uint8_t seq, const char* text) {
    TextPack p{};
    p[0] = type, p[1] = track, p[2] = seq;
    std::memcpy(&p[4], text, std::min<std::size_t>(std::strlen(text), 12));
    uint16_t r = 0;
    for (int i = 0; i < 128; ++i) {
        const bool bit = p[std::size_t(i / 8)] >> (7 - i % 8) & 1;
        const bool top = r & 0x8000;
        r = uint16_t(r << 1);
        if (bit != top) r ^= 0x1021;
    }
    r = uint16_t(~r);
    p[16] = uint8_t(r >> 8), p[17] = uint8_t(r);
    return p;
}

// Four packs are 72 bytes: the 96 six-bit R-W symbols of one block, in bits 5-0, MSB first.
inline std::array<uint8_t, 96> rw_symbols(const TextPack* four) {
    std::array<uint8_t, 96> rw{};
    for (int i = 0; i < 576; ++i) {
        const uint8_t byte = four[i / 144][std::size_t(i % 144 / 8)];
        if (byte >> (7 - i % 8) & 1) rw[std::size_t(i / 6)] |= uint8_t(0x20 >> (i % 6));
    }
    return rw;
}

}  // namespace vdrive::test
