// The engine's per-drive record behind a drive handle. It is filled with 0xFF bytes
// when the handle is opened, so every numeric field reads -1 until its owner sets it.
#pragma once

#include <atomic>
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

    // Disc information cache: 1 while it holds the disc in the drive; anything else
    // means the disc is read afresh by the next disc query.
    int32_t disc_cache_state;
    // Fill level of the drive's buffer in percent, kept by the waits of drive control.
    int32_t buffer_fill;

    // State of the drive's current recording (kRecord* below), which the drive's other
    // users read to refuse work while it records. Reached only through RecordStateOf and
    // SetRecordState: the record thread writes it while the caller's thread reads it.
    int32_t record_state;

    // ---- Disc information (engine/disc) ------------------------------------------------
    // Every value -1 (text bytes 0xFF) while not known. Valid only while disc_cache_state
    // is 1; engine/disc clears these fields when it finds the cache marked stale.
    struct DiscSession {
        int32_t first_track;  // index in the track table
        int32_t track_count;
        int32_t flags;
        int32_t toc_flags;  // CD: as the full table of contents gives them
    };
    struct DiscTrack {
        int32_t start;  // LBA
        int32_t toc_start;
        int32_t size;  // sectors
        int32_t toc_size;
        int32_t flags;
        int32_t toc_flags;
        int32_t pre_gap;  // sectors; a measured one is stored negated
        int32_t toc_pre_gap;
        char isrc[13];  // first byte 0xFF: not read yet
    };
    struct DiscInfo {
        int32_t media_kind;
        int32_t blank;
        int32_t writable;
        int32_t last_session_incomplete;
        int32_t free_blocks;
        int32_t next_writable;
        int32_t layer0_size;     // kept by a reset
        int32_t layer_jump;      // kept by a reset
        int32_t lead_in_length;  // kept by a reset
        int32_t lead_in_start;   // raw 4 bytes (MSF) of a blank CD-R
        int32_t session_count;
        int32_t track_count;
        int32_t toc_session_count;
        int32_t toc_track_count;
        int32_t appendable;
        int32_t toc_kind;
        int32_t merge_done;
        int32_t css;
        int32_t test_write;
        char catalogue[14];  // first byte 0xFF: not read yet
        uint8_t reserved_value[8];
        int32_t reserved_number;
        // Rows by media kind bit; speeds in tenths of 1x, fastest first, ended by 0 or -1.
        int32_t read_speeds[14][17];
        int32_t write_speeds[14][17];
        DiscSession sessions[150];
        DiscTrack tracks[99];
        // READ TOC/PMA/ATIP format 5 reply; first two bytes 0xFF: not read yet.
        uint8_t cd_text[36864];
    };
    DiscInfo disc;

    // ---- Layer jump (written by the layout, read by the recording) ------------------------
    // The layer jump of a double-layer DVD-R recorded incrementally, -1 when none. Reached
    // through record/record_fields.h.
    int32_t layer_jump_start;
    int32_t layer_jump_gap;
    int32_t reservation_start;
    int32_t reservation_end;
};

// Recording states: never recorded; starting and running (the drive is busy); ended.
// The drive's recording itself (its options, thread and progress) is a job of
// engine/record (record/record_job.h); the drive record keeps only its state.
inline constexpr int32_t kRecordNever = -1;
inline constexpr int32_t kRecordStarting = 0;
inline constexpr int32_t kRecordRunning = 1;
inline constexpr int32_t kRecordDone = 2;
inline constexpr int32_t kRecordStopped = 3;
inline constexpr int32_t kRecordFailed = 4;

inline int32_t RecordStateOf(const DriveRecord& record) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(record.record_state))
        .load(std::memory_order_acquire);
}

inline void SetRecordState(DriveRecord& record, int32_t state) {
    std::atomic_ref<int32_t>(record.record_state).store(state, std::memory_order_release);
}

// True while a recording starts or runs on the drive.
inline bool DriveRecording(const DriveRecord& record) {
    const int32_t state = RecordStateOf(record);
    return state == kRecordStarting || state == kRecordRunning;
}

// Forgets what the disc information cache holds, so the next disc query reads the disc.
inline void ResetDiscCache(DriveRecord& record) {
    record.disc_cache_state = 0;
}

}  // namespace rv
