// Raw CD blocks as a recorder's host sends them in raw mode, made in the tests from the
// standard: the scrambler of ECMA-130 annex B, Q frames of ECMA-130 22.3 with their CRC, and
// the sub-channel forms of page 05 data block types 1 (P-Q, 16 bytes) and 2/3 (P-W, 96).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ecma130_check.h"

namespace vdrive::test::raw {

// x^15 + x + 1 from the preset 0000 0000 0000 001, LSB of each byte first, over the 2340
// bytes after the sync.
inline void scramble(uint8_t* sector) {
    uint32_t reg = 1;
    for (int i = 12; i < 2352; ++i) {
        uint8_t mask = 0;
        for (int bit = 0; bit < 8; ++bit) {
            mask |= uint8_t((reg & 1) << bit);
            const uint32_t fb = (reg ^ (reg >> 1)) & 1;
            reg = (reg >> 1) | (fb << 14);
        }
        sector[i] ^= mask;
    }
}

inline std::array<uint8_t, 3> msf_bcd(int32_t lba) {
    const int32_t x = lba >= -150 ? lba + 150 : lba + 450150;
    return {ecma130::bcd(x / 4500), ecma130::bcd(x / 75 % 60), ecma130::bcd(x % 75)};
}

// Mode 1 Q: control, track (0 lead-in, 0xAA lead-out, else binary), index or lead-in point,
// relative time (blocks, shown as MSF), absolute address (the point's time in the lead-in).
// `adr` 5 gives the lead-in's B0 / C0 pointers (Orange Book).
inline std::array<uint8_t, 12> q_position(uint8_t control, uint8_t track, uint8_t index,
                                          int32_t relative, std::array<uint8_t, 3> absolute,
                                          uint8_t adr = 1) {
    std::array<uint8_t, 12> q{};
    q[0] = uint8_t(control << 4 | adr);
    q[1] = track == 0xAA ? 0xAA : ecma130::bcd(track);
    q[2] = index >= 0xA0 ? index : ecma130::bcd(index);
    const int32_t r = relative < 0 ? -relative : relative;
    q[3] = ecma130::bcd(r / 4500);
    q[4] = ecma130::bcd(r / 75 % 60);
    q[5] = ecma130::bcd(r % 75);
    q[7] = absolute[0];
    q[8] = absolute[1];
    q[9] = absolute[2];
    const uint16_t crc = ecma130::q_crc(q.data());
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
    return q;
}

// Appends the sub-channel of data block type `dbt` to a 2352-byte block.
inline void append_subchannel(std::vector<uint8_t>& out, const std::array<uint8_t, 12>& q, bool p,
                              uint8_t dbt) {
    if (dbt == 1) {
        out.insert(out.end(), q.begin(), q.end());
        out.insert(out.end(), {0, 0, 0, uint8_t(p ? 0x80 : 0)});
        return;
    }
    for (int i = 0; i < 96; ++i)
        out.push_back(uint8_t((p ? 0x80 : 0) | ((q[i / 8] >> (7 - i % 8)) & 1) << 6));
}

// A mode 0 sector (sync, header, zeros) at `lba`, not yet scrambled.
inline std::vector<uint8_t> mode0(int32_t lba) {
    std::vector<uint8_t> s(2352, 0);
    std::memset(s.data() + 1, 0xFF, 10);
    auto a = msf_bcd(lba);
    s[12] = a[0], s[13] = a[1], s[14] = a[2];
    return s;
}

// A CD-ROM XA form 2 sector at `lba`: sub-header (twice), 2324 data bytes, EDC.
inline std::vector<uint8_t> form2(int32_t lba, uint8_t fill) {
    std::vector<uint8_t> s = mode0(lba);
    s[15] = 2;
    const uint8_t sub[4] = {1, 1, 0x20, 0};
    std::memcpy(&s[16], sub, 4);
    std::memcpy(&s[20], sub, 4);
    std::memset(&s[24], fill, 2324);
    const uint32_t edc = ecma130::edc(&s[16], 2332);
    for (int i = 0; i < 4; ++i) s[2348 + std::size_t(i)] = uint8_t(edc >> (8 * i));
    return s;
}

}  // namespace vdrive::test::raw
