// A recording job: one drive consuming one input stream on a thread of its own. RvRecord
// builds it with the recording's options and the layer jump the layout set up for it; the
// job owns its thread and its progress block.
//
// Ownership: the engine's job table (api/record_api.cpp) holds the drive's current job until
// the next recording on the drive or the engine stop replaces it; the stream the job
// takes holds its progress block (sharing the job) until the stream closes or the drive
// records from it again. Whichever lets go last destroys the job, always on a caller's
// thread: the job's own thread holds no reference, and the input thread looks at progress
// blocks only under the stream's consumer lock. The destructor joins the thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/status.h"
#include "disc/disc_drive.h"
#include "platform/platform.h"
#include "record/input_stream.h"
#include "record/layer_jump_setup.h"
#include "record/record_progress.h"

namespace rv {

// RvRecord options.
inline constexpr uint32_t kRecordTestWrite = 0x01;
inline constexpr uint32_t kRecordVerifyOnly = 0x02;
inline constexpr uint32_t kRecordUnderrunProtection = 0x04;
inline constexpr uint32_t kRecordCloseAfterFailure = 0x08;
inline constexpr uint32_t kRecordMeasureBuffer = 0x10;

class RecordJob : public std::enable_shared_from_this<RecordJob> {
  public:
    // `media_kind` is the kMedia* kind of the disc in the drive (known when the job is
    // asked for); `speed` the write speed in tenths of 1x, `options` kRecord* bits;
    // `layer_jump` what the layout set up on the drive for this recording, if anything.
    RecordJob(DiscDrive& drive, InputStream& stream, int32_t media_kind, int32_t speed,
              uint32_t options, std::optional<LayerJumpReservation> layer_jump);
    ~RecordJob();
    RecordJob(const RecordJob&) = delete;
    RecordJob& operator=(const RecordJob&) = delete;

    // The progress block as the stream holds it: sharing the job.
    std::shared_ptr<RecordProgress> SharedProgress() {
        return std::shared_ptr<RecordProgress>(shared_from_this(), &progress_);
    }
    // Starts the thread (the job attached to its stream) and waits until it has left the
    // starting state.
    Status Start();
    // Waits for the thread to end (any thread but the job's own; at most one at a time).
    void Join();

    DiscDrive& drive() const { return drive_; }
    InputStream& stream() const { return stream_; }
    int32_t speed() const { return speed_; }
    uint32_t options() const { return options_; }
    const std::optional<LayerJumpReservation>& layer_jump() const { return layer_jump_; }
    RecordProgress& progress() { return progress_; }
    const RecordProgress& progress() const { return progress_; }

    // The state, in the progress block and in the drive record both.
    void SetState(int32_t state);

  private:
    static void ThreadMain(void* arg);

    DiscDrive& drive_;
    InputStream& stream_;
    const int32_t speed_;
    const uint32_t options_;
    const std::optional<LayerJumpReservation> layer_jump_;
    RecordProgress progress_;
    os::Lock join_lock_;
    os::Thread thread_;
};

}  // namespace rv
