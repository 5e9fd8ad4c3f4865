// The control interface of the engine's Windows 9x driver as a program sees it through
// DeviceIoControl on "\\.\RvVXD": control codes, the device list and the 69-byte request
// block (little-endian), with its field offsets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vdrive::vxd {

// Control codes.
inline constexpr uint32_t kListDevices = 0x801;   // no input; output: the device list
inline constexpr uint32_t kExecute = 0x802;       // input: request block; output: 4 bytes
inline constexpr uint32_t kExclusiveOn = 0x803;   // input: host, target, LUN, 2 unused
inline constexpr uint32_t kExclusiveOff = 0x804;  // the same

// Device list: 5-byte entries (host, target, LUN, unused, drive letter); the list ends
// before an entry whose host byte is 0xFF.
inline constexpr std::size_t kListSize = 165;
inline constexpr std::size_t kListEntrySize = 5;
inline constexpr uint8_t kListEnd = 0xFF;

inline constexpr std::size_t kAddressSize = 5;  // exclusive on/off input

// Request block field offsets.
inline constexpr std::size_t kBlockSize = 69;
inline constexpr std::size_t kHost = 0;
inline constexpr std::size_t kTarget = 1;
inline constexpr std::size_t kLun = 2;
inline constexpr std::size_t kTimeoutMs = 3;  // 4 bytes
inline constexpr std::size_t kCdbLength = 7;
inline constexpr std::size_t kCdb = 8;  // 16 bytes
inline constexpr std::size_t kDirection = 24;
inline constexpr std::size_t kDataLength = 25;   // 4 bytes
inline constexpr std::size_t kDataAddress = 29;  // 4 bytes
inline constexpr std::size_t kCompletion = 33;   // 4 bytes, written by the driver
inline constexpr std::size_t kSense = 37;        // 32 bytes, written by the driver
inline constexpr std::size_t kSenseSize = 32;
inline constexpr std::size_t kMaxCdb = 16;

// Directions.
inline constexpr uint8_t kDataOut = 0;
inline constexpr uint8_t kDataIn = 1;
inline constexpr uint8_t kNoData = 2;

// Completion codes: anything but good and timed out is a failure.
inline constexpr uint32_t kCompletionGood = 0;
inline constexpr uint32_t kCompletionFailed = 4;
inline constexpr uint32_t kCompletionTimedOut = 14;

// The 4-byte reply of "execute" while the request is still pending.
inline constexpr uint32_t kReplyPending = 0x103;

inline uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace vdrive::vxd
