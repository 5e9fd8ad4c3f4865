#include "record/stream_to_sink.h"

#include <algorithm>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "record/input_stream.h"
#include "record/input_thread.h"

namespace rv {

namespace {

// The consumer looks at the stream again at least this often while it waits for a batch
// or for the ring to be primed.
constexpr uint32_t kWaitStepMs = 200;

// Hands the track's batches to the sink in order. kOk once the track's read size is taken,
// else the status that ended the copy.
Status CopyTrack(InputStream& s, RecordProgress& p, SectorSink& sink,
                 const CopyProgress& progress) {
    // The ring is primed, or production ended, before the first look into it.
    while (!s.ready.wait(kWaitStepMs)) {
    }
    const int32_t end = s.track.read_size;
    // An image that rewrites an earlier descriptor area jumps from 272 to its start.
    const bool overwrite = (s.open_flags & kOpenOverwrite) != 0;
    const int32_t jump_to = overwrite ? static_cast<int32_t>(s.tree->layout.startAddress) : 0;
    const bool jumps = overwrite && jump_to > kOverwriteJump;
    const uint32_t total = static_cast<uint32_t>(jumps ? end - (jump_to - kOverwriteJump) : end);
    int32_t position = 0;
    uint32_t cursor = 0, done = 0;
    while (position < end) {
        // Read before the ring: once production has ended, all it pushed is visible.
        const int32_t state = s.thread_state.load();
        const uint8_t* data = nullptr;
        int32_t count = 0;
        const BatchFind found = FindBatch(s, position, &data, &count, &cursor);
        if (found == BatchFind::kFound) {
            const int32_t use = std::min(count, end - position);
            // Straight from the slot: the producer keeps it until the position moves on.
            if (Status st = sink.write(data, static_cast<uint32_t>(use)); Failed(st)) return st;
            position += count;
            done += static_cast<uint32_t>(use);
            if (jumps && position == kOverwriteJump) position = jump_to;
            p.stream_position.store(position);
            s.space.set();
            if (progress) progress(done, total);
            continue;
        }
        if (found == BatchFind::kLost) return Status::kInternalError;
        if (state == kInputFailed) {
            const Status st = s.status.load();
            return Failed(st) ? st : Status::kInternalError;
        }
        // Production ended without this batch: the stream and its track disagree.
        if (state == kInputFinished) return Status::kInternalError;
        p.wake.wait(kWaitStepMs);
        p.wake.reset();
    }
    return Status::kOk;
}

}  // namespace

Status CopyStreamToSink(uintptr_t handle, uint32_t buffer_parameter, SectorSink& sink,
                        const CopyProgress& progress) {
    InputStream* s = FindStream(handle);
    if (!s) return Status::kParameterError;
    if (s->thread_state.load() != kInputOpened || !s->slots.empty()) return Status::kSequenceError;
    // A consumer of its own, on no drive: it knows no medium, so the stream sizes its
    // track as for a consumer without one.
    std::shared_ptr<RecordProgress> p;
    try {
        p = std::make_shared<RecordProgress>();
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
    if (!p->wake.valid()) return Status::kNoMemory;
    p->stream_total.store(s->total.load());
    // Running before the stream starts: the producer gives up without a running consumer.
    p->state.store(kRecordRunning);
    if (!AttachConsumer(*s, nullptr, p)) return Status::kNoMoreHandles;
    Status status = StartStream(*s, buffer_parameter);
    if (Ok(status)) {
        try {
            status = CopyTrack(*s, *p, sink, progress);
        } catch (const std::bad_alloc&) {
            status = Status::kNoMemory;
        } catch (...) {
            status = Status::kInternalError;
        }
    }
    // The consumer ends; a producer with sectors left sees no running consumer and ends
    // with kAborted.
    p->state.store(Ok(status) ? kRecordDone : kRecordFailed);
    s->space.set();
    s->thread.join(os::kInfinite);
    DetachConsumer(*s, *p);
    return status;
}

}  // namespace rv
