// The MMC commands of recording: one function per command, each block built from a
// constant template. Time-outs are in seconds.
#pragma once

#include <cstdint>

namespace rv::rec {

// MMC-5 6.44 WRITE(10): `count` sectors of `length` bytes in all from `lba`. 160 s.
int Write10(const char* device, int32_t lba, uint32_t count, const uint8_t* data, uint32_t length);
// MMC-5 6.31 RESERVE TRACK of `sectors`. 30 s.
int ReserveTrack(const char* device, uint32_t sectors);
// MMC-5 6.3 CLOSE TRACK/SESSION: close function 1 (track), 2 (session), 5 or 6
// (finalize DVD+R) for `track`.
int CloseTrackSession(const char* device, bool immed, uint8_t function, uint16_t track,
                      uint32_t timeout_s);
// MMC-5 6.5 FORMAT UNIT with a 12-byte parameter list; `byte1` carries FmtData and the
// format code. 50 s.
int FormatUnit(const char* device, uint8_t byte1, const uint8_t params[12]);
// MMC-5 6.33 SEND DISC STRUCTURE of `format` with `length` parameter bytes.
int SendDiscStructure(const char* device, uint8_t format, const uint8_t* params, uint16_t length,
                      uint32_t timeout_s);
// SPC-3 6.8 MODE SELECT(10) with PF.
int ModeSelect10(const char* device, const uint8_t* data, uint16_t length, uint32_t timeout_s);
// MMC-5 6.35 SEND OPC INFORMATION with DoOPC. 35 s.
int SendOpcInformation(const char* device);
// MMC-5 6.34 SEND CUE SHEET of `length` bytes. 5 s.
int SendCueSheet(const char* device, const uint8_t* data, uint32_t length);

}  // namespace rv::rec
