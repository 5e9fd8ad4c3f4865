// An independent checker of ECMA-130 CD-ROM sectors for the tests: written from the standard
// (annex A parity check matrices, 14.3 EDC polynomial), sharing nothing with vdrive's encoder.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace vdrive::test::ecma130 {

// GF(2^8) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1 (ECMA-130 annex A).
struct Gf {
    std::array<uint8_t, 255> exp{};
    std::array<int, 256> log{};
    Gf() {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[std::size_t(i)] = uint8_t(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
    }
    uint8_t mul_alpha_pow(uint8_t v, int power) const {
        if (v == 0) return 0;
        return exp[std::size_t((log[v] + power) % 255)];
    }
};

inline const Gf& gf() {
    static const Gf g;
    return g;
}

// Syndromes of one code word c[0..n-1] under H = [[1 ... 1], [a^(n-1) ... a 1]].
inline bool syndromes_zero(const uint8_t* c, int n) {
    uint8_t s0 = 0, s1 = 0;
    for (int i = 0; i < n; ++i) {
        s0 ^= c[i];
        s1 ^= gf().mul_alpha_pow(c[i], n - 1 - i);
    }
    return s0 == 0 && s1 == 0;
}

// Checks P (26,24) and Q (45,43) parity over bytes 12..2351 of a 2352-byte sector. The
// 2340 bytes are 1170 16-bit words; each of the two byte planes is checked separately.
// `zero_header`: mode 2 form 1 takes the header as zeros in the parity.
inline bool parity_ok(const uint8_t* sector, bool zero_header) {
    uint8_t s[2352];
    std::memcpy(s, sector, 2352);
    if (zero_header) std::memset(s + 12, 0, 4);
    const uint8_t* words = s + 12;
    for (int plane = 0; plane < 2; ++plane) {
        auto at = [&](int word) { return words[2 * word + plane]; };
        // P vectors: column k (0..42) holds words 43*m + k for m = 0..25.
        for (int k = 0; k < 43; ++k) {
            uint8_t v[26];
            for (int m = 0; m < 26; ++m) v[m] = at(43 * m + k);
            if (!syndromes_zero(v, 26)) return false;
        }
        // Q vectors: diagonal k (0..25) holds words (44*m + 43*k) mod 1118 for m = 0..42,
        // then its parity words 1118 + k and 1144 + k.
        for (int k = 0; k < 26; ++k) {
            uint8_t v[45];
            for (int m = 0; m < 43; ++m) v[m] = at((44 * m + 43 * k) % 1118);
            v[43] = at(1118 + k);
            v[44] = at(1144 + k);
            if (!syndromes_zero(v, 45)) return false;
        }
    }
    return true;
}

// ECMA-130 14.3: P(x) = (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), bits taken LSB first,
// the 32-bit remainder stored least significant byte first.
inline uint32_t edc(const uint8_t* p, std::size_t n) {
    // Multiply the two factors to get the generator (carry-less), then reflect it.
    const uint64_t a = (1ull << 16) | (1ull << 15) | (1ull << 2) | 1;
    const uint64_t b = (1ull << 16) | (1ull << 2) | (1ull << 1) | 1;
    uint64_t g = 0;
    for (int i = 0; i <= 16; ++i)
        if (b >> i & 1) g ^= a << i;
    uint32_t reflected = 0;
    for (int i = 0; i < 32; ++i)
        if (g >> i & 1) reflected |= 1u << (31 - i);
    uint32_t r = 0;
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ reflected : r >> 1;
    }
    return r;
}

inline uint32_t stored_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Q sub-channel CRC (ECMA-130, Q channel): x^16 + x^12 + x^5 + 1 over the 80 bits, inverted.
inline uint16_t q_crc(const uint8_t* q) {
    uint16_t r = 0;
    for (int i = 0; i < 80; ++i) {
        bool bit = q[i / 8] >> (7 - i % 8) & 1;
        bool top = r & 0x8000;
        r = uint16_t(r << 1);
        if (bit != top) r ^= 0x1021;
    }
    return uint16_t(~r);
}

inline uint8_t bcd(int v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}

}  // namespace vdrive::test::ecma130
