// The P and Q parity of a CD-ROM sector (ECMA-130 Annex A): a Reed-Solomon product code
// over GF(2^8) on the 2 x 1170 bytes from sector byte 12 on.
#pragma once

#include <cstdint>

#include "core/block_sizes.h"

namespace rv {

// ECMA-130 14.4: where the parity bytes sit in the sector.
inline constexpr int kEccPOffset = 2076;  // 172 bytes
inline constexpr int kEccQOffset = 2248;  // 104 bytes

// Computes the P parity (bytes 2076-2247) and then the Q parity (2248-2351) over bytes
// 12-2247 as they stand.
void ComputeSectorEcc(uint8_t sector[kRawSectorBytes]);

}  // namespace rv
