#include "record/stream_to_sink.h"

#include <algorithm>
#include <memory>
#include <new>

#include "device/drive_record.h"
#include "platform/platform.h"
#include "record/input_stream.h"
#include "record/record_fields.h"
#include "rvkit.h"

namespace rv {

namespace {

// The consumer looks at the stream again at least this often while it waits for a batch
// or for the ring to be primed.
constexpr uint32_t kWaitStepMs = 200;

// Hands the track's batches to the sink in order. 0 once the track's read size is taken,
// else the status that ended the copy.
int CopyTrack(InputStream& s, DriveRecord& d, SectorSink& sink, const CopyProgress& progress) {
    // The ring is primed, or production ended, before the first look into it.
    while (RvEventWait(s.ready_event, kWaitStepMs) == 1) {
    }
    const int32_t end = s.track.read_size;
    // An image that rewrites an earlier descriptor area jumps from 272 to its start.
    const bool overwrite = (s.open_flags & kOpenOverwrite) != 0;
    const int32_t jump_to = overwrite ? static_cast<int32_t>(s.tree->layout.startAddress) : 0;
    const bool jumps = overwrite && jump_to > kOverwriteJump;
    const uint32_t total = static_cast<uint32_t>(jumps ? end - (jump_to - kOverwriteJump) : end);
    const int wake = LoadField(d.wake_event);
    int32_t position = 0;
    uint32_t cursor = 0, done = 0;
    while (position < end) {
        // Read before the ring: once production has ended, all it pushed is visible.
        const int32_t state = s.thread_state.load();
        const uint8_t* data = nullptr;
        int32_t count = 0;
        const int found = FindBatch(s, position, &data, &count, &cursor);
        if (found == 0) {
            const int32_t use = std::min(count, end - position);
            // Straight from the slot: the producer keeps it until the position moves on.
            if (int st = sink.write(data, static_cast<uint32_t>(use))) return st;
            position += count;
            done += static_cast<uint32_t>(use);
            if (jumps && position == kOverwriteJump) position = jump_to;
            StoreField(d.stream_position, position);
            RvEventSet(s.space_event, 1);
            if (progress) progress(done, total);
            continue;
        }
        if (found != 2) return found;
        if (state == kInputFailed) {
            const int st = s.status.load();
            return st != 0 ? st : 21;
        }
        // Production ended without this batch: the stream and its track disagree.
        if (state == kInputFinished) return 21;
        RvEventWait(wake, kWaitStepMs);
        RvEventSet(wake, 0);
    }
    return 0;
}

}  // namespace

int CopyStreamToSink(uintptr_t handle, uint32_t buffer_parameter, SectorSink& sink,
                     const CopyProgress& progress) {
    InputStream* s = FindStream(handle);
    if (!s) return 22;
    if (s->thread_state.load() != kInputOpened || !s->slots.empty()) return 23;
    // A record of its own, in no drive table entry: zeroed, it knows no disc, so the
    // stream sizes its track as for a consumer without a medium.
    std::unique_ptr<DriveRecord> d(new (std::nothrow) DriveRecord());
    if (!d) return 25;
    int wake = 0;
    if (int st = RvEventCreate(&wake)) return st;
    d->wake_event = wake;
    d->stream_position = 0;
    d->stream_total = s->total.load();
    // Running before the stream starts: the producer gives up without a running consumer.
    d->record_state = kRecordRunning;
    if (!AttachConsumer(*s, *d)) {
        RvEventClose(wake);
        return 27;
    }
    int status = RvInputStart(handle, buffer_parameter);
    if (status == 0) {
        try {
            status = CopyTrack(*s, *d, sink, progress);
        } catch (const std::bad_alloc&) {
            status = 25;
        } catch (...) {
            status = 21;
        }
    }
    // The consumer ends; a producer with sectors left sees no running consumer and ends
    // with 28. It has ended before the record goes: it reads the record while it pushes.
    StoreField(d->record_state, status == 0 ? kRecordDone : kRecordFailed);
    RvEventSet(s->space_event, 1);
    s->thread.join(os::kInfinite);
    DetachConsumer(*s, *d);
    RvEventClose(wake);
    return status;
}

}  // namespace rv
