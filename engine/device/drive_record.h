// The device layer's record of one drive behind a drive handle: its identity and the state
// its users share. Its fields are filled with 0xFF bytes when the handle is opened, so every
// numeric field reads -1 until its owner sets it. What the engine knows of the disc in the
// drive is kept above, by the disc layer (disc/disc_drive.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Feature flag bits: what the drive's identification found it can do.
inline constexpr int32_t kFeatureFlagTrackAtOnce = 0x1;    // writes CDs track at once
inline constexpr int32_t kFeatureFlagSessionAtOnce = 0x2;  // writes CDs session at once
inline constexpr int32_t kFeatureFlagRaw = 0x4;            // writes raw CD sectors
// The loading mechanism, one bit of these five.
inline constexpr int32_t kFeatureFlagCaddy = 0x10;      // caddy or slot
inline constexpr int32_t kFeatureFlagTray = 0x20;       // tray
inline constexpr int32_t kFeatureFlagPopUp = 0x40;      // pop-up
inline constexpr int32_t kFeatureFlagChanger = 0x80;    // changer of individually changeable discs
inline constexpr int32_t kFeatureFlagMagazine = 0x100;  // changer with a magazine
inline constexpr int32_t kFeatureFlagCdText = 0x200;    // reads CD-Text
inline constexpr int32_t kFeatureFlagVendorPageBit5 = 0x800;     // vendor page 0x30 byte 2 bit 5
inline constexpr int32_t kFeatureFlagCdUnderrunFree = 0x1000;    // CD without buffer underrun
inline constexpr int32_t kFeatureFlagDvdRUnderrunFree = 0x2000;  // DVD-R without underrun
inline constexpr int32_t kFeatureFlagDvdRTestWrite = 0x4000;     // DVD-R test writing
// Bits of the vendor feature 0xFF00, reported as they are: descriptor byte and bit.
inline constexpr int32_t kFeatureFlagVendorByte4Bit0 = 0x8000;
inline constexpr int32_t kFeatureFlagVendorByte5Bit0 = 0x10000;
inline constexpr int32_t kFeatureFlagVendorByte5Bit1 = 0x20000;
inline constexpr int32_t kFeatureFlagVendorByte7Bit0 = 0x40000;
// Has the DVD-R DL layer jump recording profile.
inline constexpr int32_t kFeatureFlagLayerJump = 0x80000;

struct DriveRecord {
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

    // State of the drive's current recording (kRecord* below), which the drive's other
    // users read to refuse work while it records. Reached only through RecordStateOf and
    // SetRecordState: the record thread writes it while the caller's thread reads it.
    int32_t record_state;
};

static_assert(std::is_trivially_copyable_v<DriveRecord>);

// Sets every field to -1 (text bytes 0xFF), as a newly opened handle has them.
inline void ResetDriveFields(DriveRecord& record) {
    DriveRecord blank;
    std::memset(&blank, 0xFF, sizeof blank);
    record = blank;
}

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

}  // namespace rv
