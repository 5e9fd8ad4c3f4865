// RvRecord, RvComoVa and RvStop: a recording is one drive handle consuming one input
// stream on its own record thread.
#include "record/record_api.h"

#include <array>
#include <memory>
#include <mutex>

#include "core/engine_state.h"
#include "core/guard.h"
#include "core/trace.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "platform/platform.h"
#include "record/disc_space.h"
#include "record/record_fields.h"
#include "record/record_thread.h"
#include "rvkit.h"

namespace rv {

namespace {

constexpr size_t kRecordStackBytes = 128 * 1024;

// The record thread of one drive slot and what it was started with.
struct RecordJob {
    DriveRecord* drive = nullptr;
    InputStream* stream = nullptr;
    os::Thread thread;
};

struct JobTable {
    os::Lock lock;
    std::array<std::unique_ptr<RecordJob>, kDriveSlots> jobs;
};

JobTable& Jobs() {
    static JobTable table;
    return table;
}

size_t SlotOf(const DriveRecord& d) {
    return static_cast<size_t>(DriveHandleOf(&d) - kDriveHandleBase);
}

void ThreadMain(void* arg) {
    auto* job = static_cast<RecordJob*>(arg);
    RunRecording(*job->drive, *job->stream);
}

bool ValidEvent(int32_t handle) {
    return handle >= kEventHandleBase && handle < kEventHandleBase + kEventSlots;
}

// Ends the previous recording's thread of the slot and frees its job.
void ReapJob(size_t slot) {
    std::unique_ptr<RecordJob> old;
    {
        JobTable& t = Jobs();
        std::lock_guard<os::Lock> g(t.lock);
        old = std::move(t.jobs[slot]);
    }
    if (old) old->thread.join(os::kInfinite);
}

bool Busy(const DriveRecord& d) {
    const int32_t s = LoadField(const_cast<DriveRecord&>(d).record_state);
    return s == kRecordStarting || s == kRecordRunning;
}

int StartRecording(DriveRecord& d, InputStream& s, int32_t speed, uint32_t options) {
    if (int st = Code(mmc::TestUnitReady(d.device))) return st;
    const auto disc = KnownDisc(d);
    if (!disc || !disc->media_kind) return 23;
    if (!(options & kRecordVerifyOnly) && disc->writable != 1) return 22;
    if ((options & kRecordVerifyOnly) && (s.session.flags & kOpenRaw)) return 22;
    if (int st = CheckDiscSpace(d, s, options)) return st;

    const size_t slot = SlotOf(d);
    ReapJob(slot);
    CloseWakeEvent(d);
    int wake = 0;
    if (int st = RvEventCreate(&wake)) return st;
    if (!AttachConsumer(s, d)) {
        RvEventClose(wake);
        return 27;
    }
    StoreField(d.stream_position, 0);
    StoreField(d.stream_total, s.total.load());
    StoreField(d.track_index, 0);
    StoreField(d.session_index, 0);
    StoreField(d.record_options, static_cast<int32_t>(options));
    StoreField(d.write_speed, speed);
    StoreField(d.stop_request, -1);
    StoreField(d.phase, kPhasePreparing);
    StoreField(d.sectors_done, 0);
    StoreField(d.track_sectors, 0);
    StoreField(d.record_buffer_fill, (options & kRecordMeasureBuffer) ? 0 : -1);
    StoreField(d.rate_start, 0u);
    StoreField(d.last_rate, 0);
    StoreField(d.final_status, 0);
    StoreField(d.wake_event, static_cast<int32_t>(wake));
    StoreField(d.record_state, kRecordStarting);

    auto job = std::make_unique<RecordJob>();
    job->drive = &d;
    job->stream = &s;
    RecordJob* raw = job.get();
    {
        JobTable& t = Jobs();
        std::lock_guard<os::Lock> g(t.lock);
        t.jobs[slot] = std::move(job);
    }
    if (!raw->thread.start(ThreadMain, raw, kRecordStackBytes, os::ThreadPriority::Highest)) {
        StoreField(d.final_status, 21);
        StoreField(d.record_state, kRecordFailed);
        return 21;
    }
    while (LoadField(d.record_state) == kRecordStarting) RvSleep(1);
    return 0;
}

int Record(int handle, uintptr_t stream, int32_t speed, uint32_t options) {
    if (!EngineStarted()) return 23;
    DriveRecord* d = LookupDrive(handle);
    if (!d) return 22;
    if (Busy(*d)) return 29;
    InputStream* s = FindStream(stream);
    if (!s) return 22;
    return StartRecording(*d, *s, speed, options);
}

// Tenths of the nominal speed since the rate measurement began (after half the drive's
// buffer was written, so that filling the buffer does not count).
int32_t Rate(DriveRecord& d) {
    const int32_t phase = LoadField(d.phase);
    if (phase < 1 || phase > 99) return LoadField(d.last_rate);
    const int64_t half = d.buffer_size == -1 ? 2048 : d.buffer_size / 2;
    int64_t done = LoadField(d.sectors_done);
    const uint32_t start = LoadField(d.rate_start);
    if (start == 0) {
        if (done > half) StoreField(d.rate_start, MicrosecondClock() | 1u);
        return 0;
    }
    const uint64_t t = static_cast<uint32_t>(MicrosecondClock() - start) / 100000u;
    if (t == 0) return 0;
    const int64_t diff = (done - half) * 100;
    uint64_t rate = diff <= 0 ? 0 : static_cast<uint64_t>(diff) / (t * 75);
    // The record thread marks the cache stale when it ends, while this runs.
    const std::optional<int32_t> kind = d.disc_cache.KnownMediaKind();
    if (kind && IsDvdKind(*kind)) rate = rate * 100 / 900;
    StoreField(d.last_rate, static_cast<int32_t>(rate));
    return static_cast<int32_t>(rate);
}

struct Progress {
    int phase = 0, done = 0, total = 0, rate = 0, fill = 0;
};

int ComoVa(int handle, int* phase, int* done, int* total, int* rate, int* fill, Progress* p) {
    if (!EngineStarted()) return 23;
    DriveRecord* d = LookupDrive(handle);
    if (!d) return 22;
    const int32_t state = LoadField(d->record_state);
    int status;
    switch (state) {
        case kRecordStarting:
        case kRecordRunning:
            status = 2;
            break;
        case kRecordDone:
            status = 0;
            break;
        case kRecordStopped:
            status = 28;
            break;
        case kRecordFailed:
            status = LoadField(d->final_status);
            break;
        default:
            return 23;
    }
    p->phase = LoadField(d->phase);
    p->done = LoadField(d->sectors_done);
    p->total = static_cast<int>(LoadField(d->stream_total));
    p->rate = Rate(*d);
    p->fill = LoadField(d->record_buffer_fill);
    if (phase) *phase = p->phase;
    if (done) *done = p->done;
    if (total) *total = p->total;
    if (rate) *rate = p->rate;
    if (fill) *fill = p->fill;
    return status;
}

int Stop(int handle) {
    if (!EngineStarted()) return 23;
    DriveRecord* d = LookupDrive(handle);
    if (!d) return 22;
    if (!Busy(*d)) return 23;
    StoreField(d->stop_request, 1);
    // A record thread waiting for data notices at once.
    const int32_t wake = LoadField(d->wake_event);
    if (ValidEvent(wake)) RvEventSet(wake, 1);
    return 0;
}

}  // namespace

void CloseWakeEvent(DriveRecord& d) {
    const int32_t wake = std::atomic_ref<int32_t>(d.wake_event).exchange(0);
    if (ValidEvent(wake)) RvEventClose(wake);
}

void JoinRecording(DriveRecord& d) {
    ReapJob(SlotOf(d));
}

void EndRecordingPipeline() {
    for (size_t slot = 0; slot < kDriveSlots; ++slot) ReapJob(slot);
    FreeAllStreams();
}

}  // namespace rv

using namespace rv;

extern "C" int RvRecord(int handle, uintptr_t stream, int speed, unsigned options) {
    TraceCall trace;
    const int status = Guarded([&] { return Record(handle, stream, speed, options); });
    return trace.exit(status, "RvRecord ( x%04X %s, x%X, %d, x%08X ) \r\n", handle,
                      DriveNameForTrace(handle), static_cast<unsigned>(stream), speed, options);
}

extern "C" int RvComoVa(int handle, int* phase, int* done, int* total, int* rate, int* fill) {
    TraceCall trace;
    Progress p;
    const int status = Guarded([&] { return ComoVa(handle, phase, done, total, rate, fill, &p); });
    return trace.exit(status, "RvComoVa ( x%04X %s, %d, %d, %d, %d, %d ) \r\n", handle,
                      DriveNameForTrace(handle), p.phase, p.done, p.total, p.rate, p.fill);
}

extern "C" int RvStop(int handle) {
    TraceCall trace;
    const int status = Guarded([&] { return Stop(handle); });
    return trace.exit(status, "RvStop ( x%04X %s ) \r\n", handle, DriveNameForTrace(handle));
}
