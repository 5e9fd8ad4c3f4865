// The engine's per-drive record behind a drive handle. It is filled with 0xFF bytes
// when the handle is opened, so every numeric field reads -1 until its owner sets it.
#pragma once

#include <cstdint>

namespace rv {

// Capability mask and media kind bits.
inline constexpr int32_t kMediaCdRom = 0x1;
inline constexpr int32_t kMediaCdR = 0x2;
inline constexpr int32_t kMediaCdRw = 0x4;
inline constexpr int32_t kMediaDvdRom = 0x40;
inline constexpr int32_t kMediaDvdR = 0x80;
inline constexpr int32_t kMediaDvdRw = 0x100;
inline constexpr int32_t kMediaDvdPlusR = 0x200;
inline constexpr int32_t kMediaDvdPlusRw = 0x400;
inline constexpr int32_t kMediaDvdRam = 0x800;
inline constexpr int32_t kMediaDvdPlusRDl = 0x1000;
inline constexpr int32_t kMediaDvdRDl = 0x2000;

struct DriveRecord {
    // Identity: written once by the drive handle's opening, never refreshed.
    char device_name[9];
    int32_t host;
    int32_t target;
    int32_t lun;
    int32_t bus_kind;
    char vendor[9];       // INQUIRY bytes 8 to 15
    char product[17];     // INQUIRY bytes 16 to 31
    char revision[5];     // INQUIRY bytes 32 to 35
    int32_t device_type;  // INQUIRY byte 0 AND 0x1F
    char display_name[64];
    char kind_text[64];
    int32_t capability_mask;
    int32_t feature_flags;
    int32_t buffer_size;  // kilobytes; -1 when not reported
    char serial[25];      // empty when not reported

    // Disc information cache: 1 while it holds the disc in the drive; anything else
    // means the disc is read afresh by the next disc query.
    int32_t disc_cache_state;
    // Fill level of the drive's buffer in percent, kept by the waits of drive control.
    int32_t buffer_fill;

    // Recording: -1 before any recording, 0 while one starts, 1 while it runs (the drive
    // is busy in these two), above 1 once it has ended.
    int32_t record_state;
};

// Forgets what the disc information cache holds, so the next disc query reads the disc.
inline void ResetDiscCache(DriveRecord& record) {
    record.disc_cache_state = 0;
}

}  // namespace rv
