// CD sector and sub-channel encoding (ECMA-130, CD-ROM XA): what READ CD returns beyond the
// user data. The drive records user data; everything else is generated the way a recorder
// generates it when writing.
#pragma once

#include <cstdint>

#include "disc.h"

namespace vdrive {

inline constexpr uint32_t kRawSector = 2352;

// The full sector as recorded at `lba`: sync, header, (sub-header), data, EDC/ECC.
void encode_sector(int32_t lba, SectorKind kind, const uint8_t* body, uint8_t out[kRawSector]);

// ECMA-130 annex A: computes the P and Q parity bytes of a mode 1 or form 1 sector in place
// (for form 1, with the header zeroed first, as the parity leaves it out).
void add_sector_ecc(uint8_t sector[kRawSector]);

// Where each READ CD field sits inside an encoded sector of `kind` (MMC-5 6.19, table 334).
struct SectorFields {
    uint32_t subheader_offset, subheader_size;
    uint32_t user_offset, user_size;
    uint32_t edc_offset, edc_size;
};
SectorFields sector_fields(SectorKind kind);

// Mode-1 Q (position) of a data block: control 4, ADR 1, BCD times, CRC.
struct QPosition {
    uint8_t control = 4;
    uint8_t track = 1;  // 0xAA in the lead-out
    uint8_t index = 1;
    int32_t relative = 0;  // blocks from the track start (negative in the pre-gap)
    int32_t absolute_lba = 0;
};
void encode_q(const QPosition& pos, uint8_t q[12]);
// Raw P-W interleaved form (96 bytes, bit 7 = P, bit 6 = Q, R-W zero).
void encode_raw_pw(const uint8_t q[12], bool p_flag, uint8_t out[96]);

}  // namespace vdrive
