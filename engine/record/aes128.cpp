/*
 * Encrypts and decrypts single 16-byte blocks in place with a schedule expanded once from the key.
 * The S-box and its inverse are computed at compile time from the field arithmetic instead of
 * being typed in as tables. Key expansion and encryption use the forward box, decryption the
 * inverse one. Callers must expand the key first; the schedule is only read afterwards, so one can
 * serve many blocks.
 */
#include "record/aes128.h"

#include <cstddef>

namespace rv {

namespace {

// GF(2^8) multiplication by x modulo x^8 + x^4 + x^3 + x + 1 (FIPS-197 4.2.1).
constexpr uint8_t Xtime(uint8_t b) {
    return static_cast<uint8_t>((b << 1) ^ ((b & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add in the field, where adding is XOR. Mul(3, 3): r becomes 3, a doubles to 6, then r
// = 3 ^ 6 = 5.
constexpr uint8_t Mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

// The S-box of FIPS-197 5.1.1: the multiplicative inverse followed by the affine map.
struct SBoxes {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> inverse{};
};

constexpr SBoxes MakeSBoxes() {
    SBoxes s{};
    for (int i = 0; i < 256; ++i) {
        uint8_t inv = 0;
        // The inverse is found by trying every candidate. Zero has none and keeps inv = 0, so it
        // maps to 0x63.
        for (int j = 1; j < 256 && i != 0; ++j) {
            if (Mul(static_cast<uint8_t>(i), static_cast<uint8_t>(j)) == 1) {
                inv = static_cast<uint8_t>(j);
                break;
            }
        }
        uint8_t b = inv;
        uint8_t out = 0x63;
        // XORs in the inverse and its four left rotations. For i = 1 that is 01 ^ 02 ^ 04 ^ 08 ^
        // 10 = 1F, and 1F ^ 63 gives 7C.
        for (int k = 0; k < 5; ++k) {
            out ^= b;
            b = static_cast<uint8_t>((b << 1) | (b >> 7));
        }
        s.forward[static_cast<size_t>(i)] = out;
        s.inverse[out] = static_cast<uint8_t>(i);
    }
    return s;
}

constexpr SBoxes kBoxes = MakeSBoxes();

void AddRoundKey(uint8_t state[16], const uint8_t* key) {
    for (int i = 0; i < 16; ++i) state[i] ^= key[i];
}

// The state is kept in input order: byte r + 4c is row r of column c.
void SubBytes(uint8_t s[16], const std::array<uint8_t, 256>& box) {
    for (int i = 0; i < 16; ++i) s[i] = box[s[i]];
}

void ShiftRows(uint8_t s[16], bool inverse) {
    uint8_t t[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Adding 4 keeps the index from going negative: row 3, column 0 reads from column 1 in
            // the inverse.
            const int from = inverse ? (c - r + 4) % 4 : (c + r) % 4;
            t[r + 4 * c] = s[r + 4 * from];
        }
    }
    for (int i = 0; i < 16; ++i) s[i] = t[i];
}

void MixColumns(uint8_t s[16], bool inverse) {
    // Only the first matrix row is stored; the others are its rotations, which the (r + n) % 4
    // indexes below produce.
    const uint8_t m[4] = {
        static_cast<uint8_t>(inverse ? 0x0E : 0x02), static_cast<uint8_t>(inverse ? 0x0B : 0x03),
        static_cast<uint8_t>(inverse ? 0x0D : 0x01), static_cast<uint8_t>(inverse ? 0x09 : 0x01)};
    for (int c = 0; c < 4; ++c) {
        uint8_t* col = s + 4 * c;
        const uint8_t a[4] = {col[0], col[1], col[2], col[3]};
        for (int r = 0; r < 4; ++r) {
            col[r] = static_cast<uint8_t>(Mul(a[r], m[0]) ^ Mul(a[(r + 1) % 4], m[1]) ^
                                          Mul(a[(r + 2) % 4], m[2]) ^ Mul(a[(r + 3) % 4], m[3]));
        }
    }
}

}  // namespace

Aes128Schedule Aes128ExpandKey(const uint8_t key[16]) {
    // FIPS-197 5.2 KeyExpansion with Nk = 4, Nr = 10.
    Aes128Schedule sched;
    auto& w = sched.round_keys;
    for (int i = 0; i < 16; ++i) w[static_cast<size_t>(i)] = key[i];
    uint8_t rcon = 0x01;
    for (size_t i = 16; i < w.size(); i += 4) {
        uint8_t t[4] = {w[i - 4], w[i - 3], w[i - 2], w[i - 1]};
        // The first word of each round key takes the previous word rotated, substituted and mixed
        // with the round constant; the other three words use it unchanged.
        if (i % 16 == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(kBoxes.forward[t[1]] ^ rcon);
            t[1] = kBoxes.forward[t[2]];
            t[2] = kBoxes.forward[t[3]];
            t[3] = kBoxes.forward[first];
            rcon = Xtime(rcon);
        }
        for (size_t k = 0; k < 4; ++k) w[i + k] = w[i + k - 16] ^ t[k];
    }
    return sched;
}

void Aes128Encrypt(const Aes128Schedule& schedule, uint8_t block[16]) {
    const uint8_t* k = schedule.round_keys.data();
    AddRoundKey(block, k);
    for (int round = 1; round <= 10; ++round) {
        SubBytes(block, kBoxes.forward);
        ShiftRows(block, false);
        if (round != 10) MixColumns(block, false);
        AddRoundKey(block, k + 16 * round);
    }
}

void Aes128Decrypt(const Aes128Schedule& schedule, uint8_t block[16]) {
    const uint8_t* k = schedule.round_keys.data();
    AddRoundKey(block, k + 160);
    // Undoes the encryption steps in reverse order, starting from the last round key at byte 160.
    // Removing the key before the inverse MixColumns lets the encryption schedule serve as it is.
    for (int round = 9; round >= 0; --round) {
        ShiftRows(block, true);
        SubBytes(block, kBoxes.inverse);
        AddRoundKey(block, k + 16 * round);
        if (round != 0) MixColumns(block, true);
    }
}

}  // namespace rv
