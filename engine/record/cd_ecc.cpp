#include "record/cd_ecc.h"

#include <array>
#include <cstddef>

namespace rv {

namespace {

// GF(2^8) with the field generator x^8 + x^4 + x^3 + x^2 + 1 (ECMA-130 Annex A) and the
// primitive element alpha = x.
struct Field {
    std::array<uint8_t, 256> exp{};  // alpha^i
    std::array<uint8_t, 256> log{};
};

constexpr Field MakeField() {
    Field f{};
    unsigned v = 1;
    for (int i = 0; i < 255; ++i) {
        f.exp[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        f.log[v] = static_cast<uint8_t>(i);
        v <<= 1;
        if (v & 0x100) v ^= 0x11D;
    }
    f.exp[255] = f.exp[0];
    return f;
}

constexpr Field kField = MakeField();

constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kField.exp[(kField.log[a] + kField.log[b]) % 255];
}

constexpr uint8_t Div(uint8_t a, uint8_t b) {
    if (a == 0) return 0;
    return kField.exp[(kField.log[a] + 255 - kField.log[b]) % 255];
}

// One code word of n bytes whose last two are the parity p0, p1. The check equations
// (ECMA-130 Annex A) are sum(V_i) = 0 and sum(alpha^(n-1-i) V_i) = 0, so with
// A = sum of the data bytes and B = sum of alpha^(n-1-i) times them:
// p0 + p1 = A and alpha p0 + p1 = B, hence p0 = (A + B) / (alpha + 1), p1 = A + p0.
// `at(i)` names the sector byte of element i.
template <typename At>
void EncodeWord(uint8_t* plane, int n, At at) {
    uint8_t a = 0, b = 0;
    for (int i = 0; i < n - 2; ++i) {
        const uint8_t v = plane[at(i)];
        a ^= v;
        b ^= Mul(kField.exp[static_cast<size_t>(n - 1 - i)], v);
    }
    const uint8_t p0 = Div(a ^ b, kField.exp[1] ^ 1);
    plane[at(n - 2)] = p0;
    plane[at(n - 1)] = a ^ p0;
}

}  // namespace

void ComputeSectorEcc(uint8_t sector[kRawSectorBytes]) {
    // ECMA-130 Annex A: bytes 12 on form 1170 words S(n); the most and least significant
    // bytes of the words are two planes coded alike. Word n of plane b is sector byte
    // 12 + 2n + b.
    uint8_t* base = sector + 12;
    for (int plane = 0; plane < 2; ++plane) {
        // P: 43 columns of 26 words, S(43 M + N) for M = 0..25.
        for (int column = 0; column < 43; ++column) {
            EncodeWord(base, 26, [&](int m) { return 2 * (43 * m + column) + plane; });
        }
        // Q: 26 diagonals of 45 words, S((44 M + 43 N) mod 1118) for M = 0..42, then the
        // parity words S(1118 + N) and S(1144 + N).
        for (int diagonal = 0; diagonal < 26; ++diagonal) {
            EncodeWord(base, 45, [&](int m) {
                const int word =
                    m < 43 ? (44 * m + 43 * diagonal) % 1118 : 1118 + 26 * (m - 43) + diagonal;
                return 2 * word + plane;
            });
        }
    }
}

}  // namespace rv
