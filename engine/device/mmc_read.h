// The commands that read what a disc holds: disc and track information, tables of
// contents, structures, capacities, performance, sub-channel and sectors. Allocation
// lengths and most time-outs are the callers'; data-in buffers hold `allocation` bytes.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"

namespace rv::mmc {

inline constexpr uint32_t kDiscInformationLength = 34;

// MMC-5 6.22 READ DISC INFORMATION, 34 bytes. 35 s.
CommandResult ReadDiscInformation(const Device& device, uint8_t out[kDiscInformationLength]);
// MMC-5 6.26 READ TOC/PMA/ATIP. `control` is the Control byte (0x80 asks older drives for
// the full table of contents with format 0).
CommandResult ReadTocPmaAtip(const Device& device, uint8_t format, bool msf, uint8_t track,
                             uint8_t control, uint16_t allocation, uint32_t timeout_s,
                             uint8_t* out);
// MMC-5 6.27 READ TRACK INFORMATION; address type 1 = track number.
CommandResult ReadTrackInformation(const Device& device, uint8_t address_type, uint32_t number,
                                   uint16_t allocation, uint32_t timeout_s, uint8_t* out);
// MMC-5 6.24 READ FORMAT CAPACITIES. 8 s.
CommandResult ReadFormatCapacities(const Device& device, uint16_t allocation, uint8_t* out);
// MMC-5 6.20 READ DVD STRUCTURE for `layer`, format `format`. 9 s.
CommandResult ReadDvdStructure(const Device& device, uint8_t layer, uint8_t format,
                               uint16_t allocation, uint8_t* out);
// MMC-5 6.7 GET PERFORMANCE of `type` with at most `descriptors` descriptors.
CommandResult GetPerformance(const Device& device, uint8_t type, uint16_t descriptors,
                             uint32_t allocation, uint32_t timeout_s, uint8_t* out);
// MMC-5 6.30 READ SUB-CHANNEL with SubQ set, data `format` for `track`.
CommandResult ReadSubChannel(const Device& device, bool msf, uint8_t format, uint8_t track,
                             uint16_t allocation, uint32_t timeout_s, uint8_t* out);
// MMC-5 6.16 READ(12) of `count` sectors into `length` bytes. 10 s.
CommandResult Read12(const Device& device, uint32_t lba, uint32_t count, uint8_t* out,
                     uint32_t length);
// MMC-5 6.15 READ(10) of `count` sectors into `length` bytes. 10 s.
CommandResult Read10(const Device& device, uint32_t lba, uint32_t count, uint8_t* out,
                     uint32_t length);
// MMC-5 6.19 READ CD: expected sector type `type` (0 = any), byte 9 (what each sector
// returns) and byte 10 (sub-channel selection). 60 s.
CommandResult ReadCd(const Device& device, uint8_t type, uint32_t lba, uint32_t count,
                     uint8_t byte9, uint8_t byte10, uint8_t* out, uint32_t length);

}  // namespace rv::mmc
