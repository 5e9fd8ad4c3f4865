// CD times in minutes, seconds and frames (75 frames a second).
#pragma once

#include <cstdint>

namespace rv::disc {

// Frames of an M:S:F time: (M x 60 + S) x 75 + F.
inline int32_t MsfFrames(int32_t m, int32_t s, int32_t f) {
    return (m * 60 + s) * 75 + f;
}

}  // namespace rv::disc
