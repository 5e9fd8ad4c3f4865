#include "record/record_job.h"

#include <mutex>

#include "record/record_thread.h"

namespace rv {

namespace {
constexpr size_t kRecordStackBytes = 128 * 1024;
}  // namespace

RecordJob::RecordJob(DiscDrive& drive, InputStream& stream, int32_t media_kind, int32_t speed,
                     uint32_t options, std::optional<LayerJumpReservation> layer_jump)
    : drive_(drive),
      stream_(stream),
      speed_(speed),
      options_(options),
      layer_jump_(layer_jump),
      progress_(media_kind > 0 ? media_kind : 0, (options & kRecordMeasureBuffer) != 0) {
    progress_.stream_total.store(stream.total.load());
}

RecordJob::~RecordJob() {
    Join();
}

void RecordJob::SetState(int32_t state) {
    progress_.state.store(state);
    SetRecordState(drive_, state);
}

Status RecordJob::Start() {
    SetState(kRecordStarting);
    if (!thread_.start(ThreadMain, this, kRecordStackBytes, os::ThreadPriority::Highest)) {
        progress_.final_status.store(Status::kInternalError);
        SetState(kRecordFailed);
        return Status::kInternalError;
    }
    while (progress_.state.load() == kRecordStarting) os::Sleep(1);
    return Status::kOk;
}

void RecordJob::Join() {
    std::lock_guard<os::Lock> g(join_lock_);
    thread_.join(os::kInfinite);
}

void RecordJob::ThreadMain(void* arg) {
    RunRecording(*static_cast<RecordJob*>(arg));
}

}  // namespace rv
