// The sub-channel a pressed or recorded CD carries at each sector (ECMA-130 Q channel;
// Red Book mode 2 catalogue and mode 3 ISRC frames).
#pragma once

#include <cstdint>
#include <string>

#include "layout.h"

namespace vdrive {

// Sectors whose absolute frame number modulo 100 is this carry the catalogue (mode 2) or
// the track's ISRC (mode 3) instead of the position: one of each in every 100 frames, as
// the Red Book asks.
inline constexpr uint32_t kCatalogFramePhase = 10;
inline constexpr uint32_t kIsrcFramePhase = 60;

// The 12 Q bytes (with CRC) of the sector at `lba`.
void q_at(const Layout& l, uint32_t lba, uint8_t q[12]);
// Mode 1 position fields of `lba` as the Q channel gives them.
struct QPoint {
    const Track* track = nullptr;
    uint8_t index = 1;
    int32_t relative = 0;  // blocks from index 1; negative in the pre-gap (counting down to 0)
};
QPoint q_point(const Layout& l, uint32_t lba);
// P channel: set in pauses (pre-gaps).
bool p_flag_at(const Layout& l, uint32_t lba);

// ISRC characters to their 6-bit Q codes ('0'-'9' 00h-09h, 'A'-'Z' 11h-2Ah); -1 if invalid.
int isrc_code(char c);

}  // namespace vdrive
