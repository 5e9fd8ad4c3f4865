// The raw 2352-byte CD sector of ECMA-130 (Yellow Book): sync, header, user data, EDC,
// P and Q parity, and the scrambling of bytes 12 to 2351.
#pragma once

#include <array>
#include <cstdint>

#include "record/cd_ecc.h"

namespace rv {

using EdcTable = std::array<uint32_t, 256>;

// Minutes, seconds and frames (75 per second) as plain numbers.
struct Msf {
    uint8_t minute, second, frame;
};

// The absolute time of a logical address: address + 150 frames; addresses before
// -150 (the lead-in) count back from 100 minutes, as the Red Book's lead-in does.
Msf MsfOfAddress(int32_t address);
// The logical address of an absolute time (the inverse of MsfOfAddress).
int32_t AddressOfMsf(Msf msf);
// Binary-coded decimal of 0 to 99.
uint8_t ToBcd(int value);
int FromBcd(uint8_t bcd);

enum class RawSectorKind {
    Audio,  // 2352 bytes as they are: no header, not scrambled
    Mode1,  // 2048 user bytes (data mode 0x4000)
    Mode2,  // 2336 bytes from the sub-header on (data mode 0x8000); form from submode bit 5
    Mode0,  // lead-out of a data session: header and 2336 zero bytes
};

// Bytes of the payload each kind takes.
int RawPayloadBytes(RawSectorKind kind);

// Builds the raw sector of `address` (ECMA-130 14): `payload` holds RawPayloadBytes(kind)
// bytes (none for Mode0). Data sectors come out scrambled, as written to the disc.
void EncodeRawSector(const EdcTable& edc, RawSectorKind kind, int32_t address,
                     const uint8_t* payload, uint8_t out[kRawSectorBytes]);

// ECMA-130 Annex B: XORs bytes 12 to 2351 with the scrambler sequence (its own inverse).
void ScrambleSector(uint8_t sector[kRawSectorBytes]);

}  // namespace rv
