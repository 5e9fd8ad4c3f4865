// The 69-byte request block that the engine's own drivers and the helper driver take per
// command (little-endian), and the direction rule they share.
#pragma once

#include <array>
#include <cstdint>

#include "device/route.h"
#include "platform/bytes.h"

namespace rv {

inline constexpr size_t kRequestBlockSize = 69;
using RequestBlock = std::array<uint8_t, kRequestBlockSize>;

// Field offsets.
inline constexpr size_t kRbHost = 0;
inline constexpr size_t kRbTarget = 1;
inline constexpr size_t kRbLun = 2;
inline constexpr size_t kRbTimeoutMs = 3;
inline constexpr size_t kRbCdbLength = 7;
inline constexpr size_t kRbCdb = 8;
inline constexpr size_t kRbDirection = 24;
inline constexpr size_t kRbDataLength = 25;
inline constexpr size_t kRbDataAddress = 29;
inline constexpr size_t kRbCompletion = 33;
inline constexpr size_t kRbSense = 37;
inline constexpr size_t kRbSenseSize = 32;

// Block directions.
inline constexpr uint8_t kRbDataOut = 0;
inline constexpr uint8_t kRbDataIn = 1;
inline constexpr uint8_t kRbNoData = 2;

// Completion codes the driver writes.
inline constexpr uint32_t kCompletionGood = 0;
inline constexpr uint32_t kCompletionTimedOut = 14;

// Reply of "execute" while the request is pending.
inline constexpr uint32_t kRequestPending = 0x103;

// Builds the block for `command` to (host, target, LUN): time-out in milliseconds, the
// command block (up to 16 bytes), direction 0 whenever the data length is 0, the low 32
// bits of the buffer address.
RequestBlock BuildRequestBlock(const DeviceEntry& entry, const ScsiCommand& command);

}  // namespace rv
