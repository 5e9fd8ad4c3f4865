// The commands of recording: writing, reserving, closing, formatting, the cue sheet and
// power calibration. Time-outs are in seconds.
#pragma once

#include <cstdint>

#include "device/command_result.h"
#include "device/device.h"

namespace rv::mmc {

inline constexpr uint32_t kFormatListLength = 12;

// MMC-5 6.44 WRITE(10): `count` sectors of `length` bytes in all from `lba`. 160 s.
CommandResult Write10(const Device& device, int32_t lba, uint32_t count, const uint8_t* data,
                      uint32_t length);
// MMC-5 6.31 RESERVE TRACK of `sectors`. 30 s.
CommandResult ReserveTrack(const Device& device, uint32_t sectors);
// MMC-5 6.3 CLOSE TRACK/SESSION: close function 1 (track), 2 (session), 5 or 6
// (finalize DVD+R) for `track`.
CommandResult CloseTrackSession(const Device& device, bool immed, uint8_t function, uint16_t track,
                                uint32_t timeout_s);
// MMC-5 6.5 FORMAT UNIT with a 12-byte parameter list; `byte1` carries FmtData and the
// format code. 50 s.
CommandResult FormatUnit(const Device& device, uint8_t byte1,
                         const uint8_t params[kFormatListLength]);
// MMC-5 6.33 SEND DISC STRUCTURE of `format` with `length` parameter bytes.
CommandResult SendDiscStructure(const Device& device, uint8_t format, const uint8_t* params,
                                uint16_t length, uint32_t timeout_s);
// MMC-5 6.35 SEND OPC INFORMATION with DoOPC. 35 s.
CommandResult SendOpcInformation(const Device& device);
// MMC-5 6.34 SEND CUE SHEET of `length` bytes. 5 s.
CommandResult SendCueSheet(const Device& device, const uint8_t* data, uint32_t length);

}  // namespace rv::mmc
