// AES-128 block cipher of FIPS-197: key expansion, the cipher and the inverse cipher on
// single 16-byte blocks.
#pragma once

#include <array>
#include <cstdint>

namespace rv {

// The 11 round keys of FIPS-197 5.2; the same schedule serves both directions.
struct Aes128Schedule {
    std::array<uint8_t, 176> round_keys{};
};

Aes128Schedule Aes128ExpandKey(const uint8_t key[16]);
// FIPS-197 5.1 Cipher, in place.
void Aes128Encrypt(const Aes128Schedule& schedule, uint8_t block[16]);
// FIPS-197 5.3 InvCipher, in place.
void Aes128Decrypt(const Aes128Schedule& schedule, uint8_t block[16]);

}  // namespace rv
