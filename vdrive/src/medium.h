// What each medium kind is: its MMC profile, capacity and recording model.
#pragma once

#include <cstdint>

#include "vdrive/media.h"

namespace vdrive {

enum class Recording : uint8_t {
    Pressed,     // read-only
    Sequential,  // write-once or sequentially rewritable (tracks, sessions, NWA)
    Overwrite,   // random writes within a formatted area
};

struct MediumTraits {
    MediaKind kind;
    uint16_t profile;  // MMC-5 5.3.1 profile number (DVD-RW: sequential one)
    bool cd;
    bool erasable;        // READ DISC INFORMATION "Erasable"
    Recording recording;  // DVD-RW starts sequential
    uint32_t capacity;    // user blocks of the blank medium (0: set by the image)
    uint8_t book_type;    // DVD physical format book type (MMC-5 6.22 / DVD books)
    bool test_write;      // simulation supported (CD-R/RW, DVD-R/RW)
    bool dual_layer;      // two recording layers, opposite track path
};

const MediumTraits& traits(MediaKind kind);

// MMC-5 profile numbers.
inline constexpr uint16_t kProfileCdRom = 0x0008;
inline constexpr uint16_t kProfileCdR = 0x0009;
inline constexpr uint16_t kProfileCdRw = 0x000A;
inline constexpr uint16_t kProfileDvdRom = 0x0010;
inline constexpr uint16_t kProfileDvdR = 0x0011;
inline constexpr uint16_t kProfileDvdRam = 0x0012;
inline constexpr uint16_t kProfileDvdRwOverwrite = 0x0013;
inline constexpr uint16_t kProfileDvdRwSequential = 0x0014;
inline constexpr uint16_t kProfileDvdRDlSequential = 0x0015;
inline constexpr uint16_t kProfileDvdRDlJump = 0x0016;
inline constexpr uint16_t kProfileDvdPlusRw = 0x001A;
inline constexpr uint16_t kProfileDvdPlusR = 0x001B;
inline constexpr uint16_t kProfileDvdPlusRDl = 0x002B;

// DVD+R and DVD+R DL share the +R recording rules (sessions, close functions).
inline bool dvd_plus_r(MediaKind k) {
    return k == MediaKind::DvdPlusR || k == MediaKind::DvdPlusRDl;
}
// DVD-R, DVD-R DL and sequential DVD-RW share the -R rules (borders, page 05 write types).
inline bool dvd_minus_sequential_profile(uint16_t p) {
    return p == kProfileDvdR || p == kProfileDvdRwSequential || p == kProfileDvdRDlSequential ||
           p == kProfileDvdRDlJump;
}

// Orange Book multisession overhead for CD (blocks).
inline constexpr uint32_t kCdLeadIn = 4500;
inline constexpr uint32_t kCdFirstLeadOut = 6750;
inline constexpr uint32_t kCdLaterLeadOut = 2250;
inline constexpr uint32_t kCdPregap = 150;
inline constexpr uint32_t kCdRunOut = 2;        // run-out blocks after a TAO track
inline constexpr uint32_t kCdLinkAndRunIn = 5;  // link block and four run-in blocks
inline constexpr uint32_t kCdMinTrack = 300;    // shortest track (4 seconds)
// ATIP of an 80-minute CD-R/RW: lead-in 97:26:66, last possible lead-out 79:59:74.
inline constexpr int32_t kCdAtipLeadIn = -11634;
inline constexpr uint32_t kCd80Capacity = 359849;

// DVD sequential media: blocks between one session's end and the next session's start
// (border-out/border-in on DVD-R/-RW, closure/intro on DVD+R). Drive-independent model values.
inline constexpr uint32_t kDvdMinusFirstBorder = 16384;
inline constexpr uint32_t kDvdMinusLaterBorder = 6144;
inline constexpr uint32_t kDvdPlusSessionGap = 2048;
inline constexpr uint32_t kDvdEccBlock = 16;
inline constexpr uint32_t kDvdPlusMaxSessions = 153;

// Double-layer media: the realistic layer 0 data area capacities (blocks). Layer 1 mirrors
// layer 0 on an opposite track path disc, so the user capacity is twice layer 0.
inline constexpr uint32_t kDvdPlusRDlLayer0 = 2086912;
inline constexpr uint32_t kDvdRDlLayer0 = 2085856;
// Feature 0033h link size of layer jump recording (blocks).
inline constexpr uint8_t kLayerJumpLinkSize = 16;

}  // namespace vdrive
