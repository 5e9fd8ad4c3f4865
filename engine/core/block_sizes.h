// Sizes of the blocks the engine reads, writes and lays out.
#pragma once

#include <cstdint>

namespace rv {

// A logical block of a data disc: a CD's Mode 1 or Mode 2 Form 1 user data, a DVD sector.
inline constexpr uint32_t kBlockBytes = 2048;
// A CD sector as the drive records it raw (ECMA-130): audio, or data with its header,
// sync and error correction.
inline constexpr uint32_t kRawSectorBytes = 2352;
// A Mode 2 sector without its sync and header (XA images, Video CD streams).
inline constexpr uint32_t kMode2SectorBytes = 2336;
// The sub-channel of one CD sector (P to W, 96 bytes).
inline constexpr uint32_t kSubchannelBytes = 96;

}  // namespace rv
