// The commands of drive control: readiness, the tray, the cache, the buffer, speeds and
// audio play.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"

namespace rv::mmc {

inline constexpr uint32_t kBufferCapacityLength = 12;
inline constexpr uint32_t kStreamingDescriptorLength = 28;

// SPC-3 6.33 TEST UNIT READY. 15 s.
CommandResult TestUnitReady(const Device& device);
// MMC-5 6.40 START STOP UNIT: byte 1 = Immed, byte 4 = LoEj and Start. 25 s.
CommandResult StartStopUnit(const Device& device, bool immed, bool load_eject, bool start);
// MMC-5 6.13 PREVENT ALLOW MEDIUM REMOVAL. 10 s.
CommandResult PreventAllowMediumRemoval(const Device& device, bool prevent);
// MMC-5 6.43 SYNCHRONIZE CACHE: 150 s with Immed, 180 s without.
CommandResult SynchronizeCache(const Device& device, bool immed);
// MMC-5 6.25 READ BUFFER CAPACITY, 12 bytes. 10 s.
CommandResult ReadBufferCapacity(const Device& device, uint8_t out[kBufferCapacityLength]);
// MMC-5 6.37 SET CD SPEED in kilobytes per second. 65 s.
CommandResult SetCdSpeed(const Device& device, uint16_t read_kbs, uint16_t write_kbs);
// MMC-5 6.39 SET STREAMING with one 28-byte performance descriptor. 8 s.
CommandResult SetStreaming(const Device& device,
                           const uint8_t descriptor[kStreamingDescriptorLength]);
// MMC-5 6.13 PLAY AUDIO(10) of `length` sectors from `lba`. 5 s.
CommandResult PlayAudio10(const Device& device, int32_t lba, uint16_t length);
// MMC-5 6.38 STOP PLAY/SCAN. 5 s.
CommandResult StopPlayScan(const Device& device);

}  // namespace rv::mmc
