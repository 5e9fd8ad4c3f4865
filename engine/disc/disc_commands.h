// The MMC commands of disc information and disc reading: one function per command, each
// block built from a constant template. Allocation lengths and time-outs are the callers'
// (every caller gives its own); data-in buffers must hold `allocation` bytes.
#pragma once

#include <cstdint>

namespace rv::disc {

// MMC-5 6.26 READ TOC/PMA/ATIP. `control` is the Control byte (0x80 asks older drives for
// the full table of contents with format 0).
int ReadTocPmaAtip(const char* device, uint8_t format, bool msf, uint8_t track, uint8_t control,
                   uint16_t allocation, uint32_t timeout_s, uint8_t* out);
// MMC-5 6.27 READ TRACK INFORMATION; address type 1 = track number.
int ReadTrackInformation(const char* device, uint8_t address_type, uint32_t number,
                         uint16_t allocation, uint32_t timeout_s, uint8_t* out);
// MMC-5 6.24 READ FORMAT CAPACITIES. 8 s.
int ReadFormatCapacities(const char* device, uint16_t allocation, uint8_t* out);
// MMC-5 6.20 READ DVD STRUCTURE for `layer`, format `format`. 9 s.
int ReadDvdStructure(const char* device, uint8_t layer, uint8_t format, uint16_t allocation,
                     uint8_t* out);
// MMC-5 6.16 READ(12) of `count` sectors into `length` bytes. 10 s.
int Read12(const char* device, uint32_t lba, uint32_t count, uint8_t* out, uint32_t length);
// MMC-5 6.15 READ(10) of `count` sectors into `length` bytes. 10 s.
int Read10(const char* device, uint32_t lba, uint32_t count, uint8_t* out, uint32_t length);
// MMC-5 6.19 READ CD: expected sector type `type` (0 = any), byte 9 (what each sector
// returns) and byte 10 (sub-channel selection). 60 s.
int ReadCd(const char* device, uint8_t type, uint32_t lba, uint32_t count, uint8_t byte9,
           uint8_t byte10, uint8_t* out, uint32_t length);
// MMC-5 6.7 GET PERFORMANCE of `type` with at most `descriptors` descriptors.
int GetPerformance(const char* device, uint8_t type, uint16_t descriptors, uint32_t allocation,
                   uint32_t timeout_s, uint8_t* out);
// SPC-3 6.9 MODE SENSE(6) of one page, current values. 8 s.
int ModeSense6(const char* device, uint8_t page, uint8_t allocation, uint8_t* out);
// SPC-3 6.7 MODE SELECT(6) with PF = 1. 25 s.
int ModeSelect6(const char* device, const uint8_t* data, uint8_t length);
// SPC-3 6.8 MODE SELECT(10) with PF = 1. 25 s.
int ModeSelect10(const char* device, const uint8_t* data, uint16_t length);
// MMC-5 6.30 READ SUB-CHANNEL with SubQ set, data `format` for `track`.
int ReadSubChannel(const char* device, bool msf, uint8_t format, uint8_t track, uint16_t allocation,
                   uint32_t timeout_s, uint8_t* out);
// MMC-5 6.13 PLAY AUDIO(10) of `length` sectors from `lba`. 5 s.
int PlayAudio10(const char* device, int32_t lba, uint16_t length);
// MMC-5 6.38 STOP PLAY/SCAN. 5 s.
int StopPlayScan(const char* device);
// MMC-5 6.37 SET CD SPEED in kilobytes per second. 65 s.
int SetCdSpeed(const char* device, uint16_t read_kbs, uint16_t write_kbs);
// MMC-5 6.39 SET STREAMING with one 28-byte performance descriptor. 8 s.
int SetStreaming(const char* device, const uint8_t descriptor[28]);

}  // namespace rv::disc
