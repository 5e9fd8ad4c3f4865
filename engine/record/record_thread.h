// The record thread of a drive: prepares the medium, takes the stream's batches in
// order and writes them, flushes, closes the track, session or disc, and ends in one of
// three states.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "device/device.h"
#include "device/drive_control.h"
#include "disc/disc_drive.h"
#include "disc/disc_reader.h"
#include "record/cd_raw_session.h"
#include "record/input_stream.h"
#include "record/record_job.h"
#include "record/record_progress.h"

namespace rv {

// Record thread end code: 3000 + the final state.
inline constexpr int kRecordThreadCodeBase = 3000;

// What one recording works with, owned by the thread for its run.
struct Recording {
    DiscDrive& d;
    InputStream& s;
    RecordProgress& p;
    const Device& dev;
    WaitClock& clock;
    int32_t speed = 0;
    int32_t track_index = 0;  // of the stream's tracks (one track per recording)
    int32_t media = -1;
    bool blank = false;
    uint32_t options = 0;
    uint32_t flags = 0;       // the session's flags (changed by the closing fallbacks)
    int32_t disc_tracks = 1;  // tracks of the disc before this recording (the next is open)
    int32_t write_address = 0;
    int32_t track_number = 1;
    uint32_t layer_break = 0;  // double-layer DVD+R: sectors of layer 0 to set, 0 = none
    // Double-layer DVD-R: the layer jump the layout set up on the drive for this recording.
    std::optional<LayerJumpReservation> layer_jump;
    // Stream sectors taken from the track, and the sectors after them that the drive
    // writes itself (a session at once switched to track at once).
    int32_t read_size = 0;
    int32_t left_to_drive = 0;
    RawSessionWrite raw;  // raw writing (session flag 0x0004)
    bool wrote = false;
    bool failed = false;
    // Closing left the disc closed although the session asked for it to stay open.
    bool closed_instead = false;
    int32_t end_state = kRecordDone;
    Status status = Status::kOk;
    std::vector<uint8_t> transfer;  // one batch as the stream holds it
    std::vector<uint8_t> send;      // one batch as the drive takes it
    // Verify only: the disc sector reader, what it read, and the disc address of the
    // stream's sector 0.
    std::optional<disc::DiscReader> reader;
    std::vector<uint8_t> readback;
    int32_t verify_base = 0;

    bool test_write() const { return (options & kRecordTestWrite) != 0; }
    bool verify_only() const { return (options & kRecordVerifyOnly) != 0; }
    bool stopping() const { return p.stop_requested.load(); }
    // Records a failure (the first one counts) and the end state kRecordFailed.
    void Fail(Status st) {
        if (!failed) {
            failed = true;
            status = st;
            end_state = kRecordFailed;
        }
    }
    void Stopped() { end_state = kRecordStopped; }
};

// Runs the whole recording on the calling thread (the job's thread body).
void RunRecording(RecordJob& job);

// Medium preparation before the first track (write address, formatting, reservation,
// write parameters): kOk or the failing status.
Status PrepareMedium(Recording& r);
// Closing after the data, by medium; a failure is recorded in `r`.
void CloseMedium(Recording& r);

// Bytes per sector sent to the drive for the stream's track.
uint32_t WriteSize(const StreamTrack& t, uint32_t session_flags, bool cd);

// WRITE(10) of one batch with the not-ready retry: while the drive answers 2/04/xx (long
// write in progress, becoming ready) the write is sent again after 10 to 20 ms, for at
// most the wait-until-ready limit of the medium; a stop request ends the retry.
Status WriteWithRetry(Recording& r, int32_t lba, uint32_t count, const uint8_t* data,
                      uint32_t length);

// The clock of the recorder's waits until ready (a test's, else the system's).
WaitClock& RecordClock();

// Test hooks: the clock of the waits until ready (null: the system's) and the bound of
// the not-ready retry in milliseconds (0: the medium's wait limit).
void SetRecordWaitClockForTest(WaitClock* clock);
void SetNotReadyLimitForTest(uint32_t ms);

}  // namespace rv
