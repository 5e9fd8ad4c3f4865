// Command statuses of failed drive commands: sense key, ASC, ASCQ and the operation
// code packed into one negative 32-bit value.
#pragma once

#include <cstdint>

namespace rv {

// Direction of a command's data, as the engine's callers give it.
inline constexpr int kDataIn = 1;
inline constexpr int kDataOut = 2;
inline constexpr int kNoData = 3;

constexpr int SenseStatus(unsigned key, unsigned asc, unsigned ascq, unsigned op) {
    return static_cast<int>(0x80000000u | ((key & 0x0Fu) << 24) | ((asc & 0xFFu) << 16) |
                            ((ascq & 0xFFu) << 8) | (op & 0xFFu));
}
// The command failed and no sense data came back.
constexpr int NoSenseStatus(unsigned op) {
    return static_cast<int>(0x8C000000u | (op & 0xFFu));
}
// The command timed out.
constexpr int TimeoutStatus(unsigned op) {
    return static_cast<int>(0x8D000000u | (op & 0xFFu));
}

// The status of fixed-format sense data (SPC-3 4.5.3): key in byte 2, ASC 12, ASCQ 13.
inline int StatusFromSense(const uint8_t* sense, unsigned op) {
    return SenseStatus(sense[2], sense[12], sense[13], op);
}

constexpr unsigned SenseKeyOf(int status) {
    return (static_cast<unsigned>(status) >> 24) & 0x0F;
}
constexpr unsigned AscOf(int status) {
    return (static_cast<unsigned>(status) >> 16) & 0xFF;
}
constexpr unsigned AscqOf(int status) {
    return (static_cast<unsigned>(status) >> 8) & 0xFF;
}
constexpr unsigned OpcodeOf(int status) {
    return static_cast<unsigned>(status) & 0xFF;
}

}  // namespace rv
