// Statuses of failed drive commands: sense key, ASC, ASCQ and the operation code packed
// into one Status with the high bit set (negative as the interface's int).
#pragma once

#include <cstdint>

#include "core/status.h"

namespace rv {

// Direction of a command's data, as the engine's callers give it.
inline constexpr int kDataIn = 1;
inline constexpr int kDataOut = 2;
inline constexpr int kNoData = 3;

// Sense keys the engine gives itself: no sense data came back, the command timed out.
inline constexpr unsigned kNoSenseKey = 0x0C;
inline constexpr unsigned kTimeoutKey = 0x0D;

constexpr Status SenseStatus(unsigned key, unsigned asc, unsigned ascq, unsigned op) {
    return static_cast<Status>(0x80000000u | ((key & 0x0Fu) << 24) | ((asc & 0xFFu) << 16) |
                               ((ascq & 0xFFu) << 8) | (op & 0xFFu));
}
// The command failed and no sense data came back.
constexpr Status NoSenseStatus(unsigned op) {
    return SenseStatus(kNoSenseKey, 0, 0, op);
}
// The command timed out.
constexpr Status TimeoutStatus(unsigned op) {
    return SenseStatus(kTimeoutKey, 0, 0, op);
}

// The status of fixed-format sense data (SPC-3 4.5.3): key in byte 2, ASC 12, ASCQ 13.
inline Status StatusFromSense(const uint8_t* sense, unsigned op) {
    return SenseStatus(sense[2], sense[12], sense[13], op);
}

constexpr unsigned SenseKeyOf(Status status) {
    return (static_cast<uint32_t>(status) >> 24) & 0x0F;
}
constexpr unsigned AscOf(Status status) {
    return (static_cast<uint32_t>(status) >> 16) & 0xFF;
}
constexpr unsigned AscqOf(Status status) {
    return (static_cast<uint32_t>(status) >> 8) & 0xFF;
}
constexpr unsigned OpcodeOf(Status status) {
    return static_cast<uint32_t>(status) & 0xFF;
}
// The same fields of a status still held as the interface's int.
constexpr unsigned SenseKeyOf(int status) {
    return SenseKeyOf(StatusOf(status));
}
constexpr unsigned AscOf(int status) {
    return AscOf(StatusOf(status));
}
constexpr unsigned AscqOf(int status) {
    return AscqOf(StatusOf(status));
}
constexpr unsigned OpcodeOf(int status) {
    return OpcodeOf(StatusOf(status));
}

// SPC-3 sense keys the engine tells apart.
inline constexpr unsigned kSenseNotReady = 0x2;
inline constexpr unsigned kSenseMediumError = 0x3;
inline constexpr unsigned kSenseIllegalRequest = 0x5;
inline constexpr unsigned kSenseUnitAttention = 0x6;

// Whether `status` is a drive's refusal with sense key `key` and ASC `asc` (any ASCQ).
constexpr bool IsSense(Status status, unsigned key, unsigned asc) {
    return IsSense(status) && SenseKeyOf(status) == key && AscOf(status) == asc;
}
// The same with ASCQ `ascq`.
constexpr bool IsSense(Status status, unsigned key, unsigned asc, unsigned ascq) {
    return IsSense(status, key, asc) && AscqOf(status) == ascq;
}

}  // namespace rv
