#include "record/cd_sector.h"

#include <cstddef>
#include <cstring>

#include "record/edc.h"

namespace rv {

namespace {

constexpr int kFramesPerSecond = 75;
constexpr int kFramesPerMinute = 60 * kFramesPerSecond;
constexpr int32_t kHundredMinutes = 100 * kFramesPerMinute;
constexpr int kScrambledBytes = kRawSectorBytes - 12;

// ECMA-130 Annex B: the 15-bit shift register x^15 + x + 1, preset to 1, its output bit
// taken least significant bit of each byte first.
constexpr std::array<uint8_t, kScrambledBytes> MakeScrambler() {
    std::array<uint8_t, kScrambledBytes> t{};
    unsigned reg = 1;
    for (auto& byte : t) {
        unsigned v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            v |= (reg & 1u) << bit;
            const unsigned feedback = (reg ^ (reg >> 1)) & 1u;
            reg = (reg >> 1) | (feedback << 14);
        }
        byte = static_cast<uint8_t>(v);
    }
    return t;
}

constexpr std::array<uint8_t, kScrambledBytes> kScrambler = MakeScrambler();

void PutEdc(const EdcTable& edc, uint8_t* sector, int from, int to_exclusive) {
    const uint32_t v = ComputeEdc(edc, sector + from, static_cast<size_t>(to_exclusive - from));
    for (int i = 0; i < 4; ++i) sector[to_exclusive + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

Msf MsfOfAddress(int32_t address) {
    int32_t frames = address + 150;
    if (frames < 0) frames += kHundredMinutes;
    frames %= kHundredMinutes;
    return {static_cast<uint8_t>(frames / kFramesPerMinute),
            static_cast<uint8_t>(frames / kFramesPerSecond % 60),
            static_cast<uint8_t>(frames % kFramesPerSecond)};
}

int32_t AddressOfMsf(Msf msf) {
    const int32_t frames =
        msf.minute * kFramesPerMinute + msf.second * kFramesPerSecond + msf.frame;
    // Times from 90 minutes on belong to the lead-in, before address -150.
    return frames >= 90 * kFramesPerMinute ? frames - kHundredMinutes - 150 : frames - 150;
}

uint8_t ToBcd(int value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}

int FromBcd(uint8_t bcd) {
    return (bcd >> 4) * 10 + (bcd & 0x0F);
}

int RawPayloadBytes(RawSectorKind kind) {
    switch (kind) {
        case RawSectorKind::Audio:
            return kRawSectorBytes;
        case RawSectorKind::Mode1:
            return kBlockBytes;
        case RawSectorKind::Mode2:
            return kMode2SectorBytes;
        case RawSectorKind::Mode0:
            return 0;
    }
    return 0;
}

void ScrambleSector(uint8_t sector[kRawSectorBytes]) {
    for (int i = 0; i < kScrambledBytes; ++i) sector[12 + i] ^= kScrambler[static_cast<size_t>(i)];
}

void EncodeRawSector(const EdcTable& edc, RawSectorKind kind, int32_t address,
                     const uint8_t* payload, uint8_t out[kRawSectorBytes]) {
    if (kind == RawSectorKind::Audio) {
        std::memcpy(out, payload, kRawSectorBytes);
        return;
    }
    std::memset(out, 0, kRawSectorBytes);
    // ECMA-130 14.1 sync, 14.2 header.
    std::memset(out + 1, 0xFF, 10);
    const Msf msf = MsfOfAddress(address);
    out[12] = ToBcd(msf.minute);
    out[13] = ToBcd(msf.second);
    out[14] = ToBcd(msf.frame);
    switch (kind) {
        case RawSectorKind::Mode1:
            // ECMA-130 14.3: user data 16-2063, EDC over 0-2063 at 2064, 8 zero bytes,
            // then P and Q parity over the header on.
            out[15] = 1;
            std::memcpy(out + 16, payload, kBlockBytes);
            PutEdc(edc, out, 0, 2064);
            ComputeSectorEcc(out);
            break;
        case RawSectorKind::Mode2: {
            out[15] = 2;
            std::memcpy(out + 16, payload, kMode2SectorBytes);
            const bool form2 = (out[18] & 0x20) != 0;
            if (form2) {
                // Form 2: EDC over the sub-header and data, 16-2347, at 2348; no parity.
                PutEdc(edc, out, 16, 2348);
            } else {
                // Form 1: EDC over 16-2071 at 2072; the parity is computed with the header
                // taken as zero (ECMA-130 14.5).
                PutEdc(edc, out, 16, 2072);
                uint8_t header[4];
                std::memcpy(header, out + 12, 4);
                std::memset(out + 12, 0, 4);
                ComputeSectorEcc(out);
                std::memcpy(out + 12, header, 4);
            }
            break;
        }
        case RawSectorKind::Mode0:
        case RawSectorKind::Audio:
            break;
    }
    ScrambleSector(out);
}

}  // namespace rv
