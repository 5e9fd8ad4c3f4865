// The engine's per-drive record behind a drive handle. Its plain fields are filled with
// 0xFF bytes when the handle is opened, so every numeric field reads -1 until its owner
// sets it.
#pragma once

#include <cstdint>
#include <cstring>

#include "disc/disc_info.h"

#include "device/device.h"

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

struct DriveFields {
    // Identity: written once by the drive handle's opening, never refreshed.
    char device_name[9];
    // The device the commands go to, resolved from device_name once at the opening.
    Device device;
    int32_t host;
    int32_t target;
    int32_t lun;
    int32_t bus_kind;
    // 1: a recorder the engine serves itself in-process, ready as soon as it answers, so
    // the waits after long operations skip the pauses a mechanism needs to settle.
    int32_t in_process;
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

    // Fill level of the drive's buffer in percent, kept by the waits of drive control.
    int32_t buffer_fill;

    // Recording: -1 before any recording, 0 while one starts, 1 while it runs (the drive
    // is busy in these two), above 1 once it has ended.
    int32_t record_state;

    // ---- Recording (engine/record) -----------------------------------------------------
    // Shared by the caller's thread, the record thread and the input thread: accessed
    // only through std::atomic_ref (record/record_fields.h). record_state above is the
    // recording's state (2 done, 3 stopped, 4 failed once it has ended).
    int32_t final_status;
    int32_t record_options;  // all bits set until the first recording
    int32_t write_speed;
    int32_t track_index;
    int32_t session_index;
    int32_t phase;  // 1001 preparing, 1..99 track, 1004 flushing, 1005 closing, 1006 ending
    int32_t track_sectors;
    int32_t sectors_done;
    int32_t stop_request;  // 1 when a stop was asked for
    int32_t wake_event;    // engine event the input stream signals after each batch
    uint32_t rate_start;   // microsecond clock at which rate measurement began, 0 = not yet
    int32_t last_rate;
    int32_t record_buffer_fill;  // percent, -1 when not measured
    int32_t stream_position;     // first stream sector the recording still needs
    uint32_t stream_total;       // sectors the recording takes from its stream
    int32_t layer_jump_start;
    int32_t layer_jump_gap;
    int32_t reservation_start;
    int32_t reservation_end;
};

struct DriveRecord : DriveFields {
    // ---- Disc information (engine/disc) ------------------------------------------------
    // What the recognition pass read from the disc in the drive, behind its own lock.
    mutable disc::DiscCache disc_cache;
};

// Sets every plain field to -1 (text bytes 0xFF), as a newly opened handle has them.
inline void ResetDriveFields(DriveRecord& record) {
    std::memset(static_cast<DriveFields*>(&record), 0xFF, sizeof(DriveFields));
}

// Forgets what the disc information cache holds, so the next disc query reads the disc.
// Any thread may call it.
inline void ResetDiscCache(DriveRecord& record) {
    record.disc_cache.MarkStale();
}

}  // namespace rv
