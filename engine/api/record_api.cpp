// RvRecord, RvComoVa and RvStop: a recording is one drive handle consuming one input
// stream on its own record thread.
#include "api/record_api.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

#include "api/export.h"
#include "api/engine_tables.h"
#include "core/trace.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "platform/platform.h"
#include "record/disc_space.h"
#include "record/record_job.h"
#include "rvkit.h"

namespace rv {

namespace {

// The current recording job of each drive slot, and the layer jump that a layout set up
// on the slot's drive for its next recording.
struct JobTable {
    // Guards both arrays. It is held only while an entry is read or swapped and never across Join
    // or Start, so a slow record thread on one drive does not hold up calls for the others.
    os::Lock lock;
    std::array<std::shared_ptr<RecordJob>, kDriveSlots> jobs;
    std::array<std::optional<LayerJumpReservation>, kDriveSlots> layer_jumps;
};

JobTable& Jobs() {
    static JobTable table;
    return table;
}

// DriveHandleOf gives kDriveHandleBase + kDriveSlots for a record that is not in the drive table,
// so the slot is then kDriveSlots, one past the arrays. That is what the slot >= kDriveSlots tests
// catch.
size_t SlotOf(const DiscDrive& d) {
    return static_cast<size_t>(DriveHandleOf(&d) - kDriveHandleBase);
}

// Hands out a shared copy, so the job stays alive for the caller even if ReapJob takes it out of
// the table right after the lock is released.
std::shared_ptr<RecordJob> JobOf(const DiscDrive& d) {
    const size_t slot = SlotOf(d);
    if (slot >= kDriveSlots) return nullptr;
    JobTable& t = Jobs();
    std::lock_guard<os::Lock> g(t.lock);
    return t.jobs[slot];
}

// Takes the slot's job out of the table and ends its thread; the job goes once the
// streams it took have let go of it too.
void ReapJob(size_t slot) {
    std::shared_ptr<RecordJob> old;
    {
        JobTable& t = Jobs();
        std::lock_guard<os::Lock> g(t.lock);
        old = std::move(t.jobs[slot]);
    }
    // Joined after the lock is released: waiting under it would block every RvComoVa and RvStop
    // until this thread has ended.
    if (old) old->Join();
}

// The checks come before ReapJob, so a request they refuse leaves the previous job in its slot and
// its progress readable. After them the order is: end the old job, build the new one, attach it to
// the stream, publish it, start it.
Status StartRecording(DiscDrive& d, InputStream& s, int32_t speed, uint32_t options) {
    if (Status st = mmc::TestUnitReady(d.device); Failed(st)) return st;
    const auto disc = KnownDisc(d);
    if (!disc || !disc->media_kind) return Status::kSequenceError;
    // Verify-only runs need no writable disc, so only a recording that writes is refused here.
    if (!(options & kRecordVerifyOnly) && disc->writable != 1) return Status::kParameterError;
    if ((options & kRecordVerifyOnly) && (s.session.flags & kOpenRaw))
        return Status::kParameterError;
    if (const Status st = CheckDiscSpace(d, s, options); Failed(st)) return st;

    const size_t slot = SlotOf(d);
    // The slot's earlier thread must have ended before a new job is built on the same drive.
    ReapJob(slot);
    const std::optional<LayerJumpReservation> layer_jump = KeptLayerJump(d);
    auto job = std::make_shared<RecordJob>(d, s, *disc->media_kind, speed, options, layer_jump);
    // Nothing is attached or published yet, so dropping the local job is all the cleanup this
    // failure needs.
    if (!job->progress().wake.valid()) return Status::kNoMemory;
    // The stream gets a share of the progress, which can therefore outlive the job's place in the
    // table. On failure the kept layer jump is untouched and serves the next attempt.
    if (!AttachConsumer(s, &d, job->SharedProgress())) return Status::kNoMoreHandles;
    JobTable& t = Jobs();
    {
        std::lock_guard<os::Lock> g(t.lock);
        // Published before Start, so that RvComoVa and RvStop find the job as soon as the drive's
        // state says it is recording.
        t.jobs[slot] = job;
        // The layer jump belongs to this recording only (unless a newer layout replaced it
        // meanwhile).
        if (t.layer_jumps[slot] == layer_jump) t.layer_jumps[slot].reset();
    }
    const Status started = job->Start();
    if (Failed(started) && layer_jump) {
        // No thread ran: the set-up stays for the next recording.
        std::lock_guard<os::Lock> g(t.lock);
        // Filled only when empty: a layout may have stored a newer layer jump since the reset
        // above, and that one wins.
        if (!t.layer_jumps[slot]) t.layer_jumps[slot] = layer_jump;
    }
    return started;
}

// The order of the checks decides which status the caller sees: a busy drive is reported as
// kDriveBusy even when the stream handle is bad too.
Status Record(int handle, uintptr_t stream, int32_t speed, uint32_t options) {
    if (!EngineStarted()) return Status::kSequenceError;
    DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    if (DriveRecording(*d)) return Status::kDriveBusy;
    InputStream* s = FindStream(stream);
    if (!s) return Status::kParameterError;
    return StartRecording(*d, *s, speed, options);
}

// Tenths of the nominal speed since the rate measurement began (after half the drive's
// buffer was written, so that filling the buffer does not count).
int32_t Rate(const DiscDrive& d, RecordProgress& p) {
    const int32_t phase = p.phase.load();
    // Outside phases 1 to 99 the last computed rate is repeated, so the figure does not drop to
    // zero when the recording ends.
    if (phase < 1 || phase > 99) return p.last_rate.load();
    // Counted in sectors, as it is compared with sectors_done. A buffer size of -1 falls back to a
    // threshold of 2048 sectors.
    const int64_t half = d.buffer_size == -1 ? 2048 : d.buffer_size / 2;
    int64_t done = p.sectors_done.load();
    const uint32_t start = p.rate_start.load();
    if (start == 0) {
        // Zero means that the measurement has not begun, so the lowest bit is forced on to keep a
        // real start time from being zero; this shifts it by one microsecond at most. The start is
        // taken by the first status call that sees more than half the buffer written, not by the
        // record thread.
        if (done > half) p.rate_start.store(MicrosecondClock() | 1u);
        return 0;
    }
    // Elapsed time in tenths of a second. The cast to 32 bits keeps the difference right when the
    // low 32 bits of the clock wrap between the two readings.
    const uint64_t t = static_cast<uint32_t>(MicrosecondClock() - start) / 100000u;
    if (t == 0) return 0;
    const int64_t diff = (done - half) * 100;
    // A CD at nominal speed passes 75 sectors a second. For example, 3000 sectors past the
    // threshold in 10 seconds give diff = 300000 and t = 100, so 300000 / 7500 = 40, which is
    // 4.0x.
    uint64_t rate = diff <= 0 ? 0 : static_cast<uint64_t>(diff) / (t * 75);
    // DVD nominal speed is about nine times the CD sector rate. 6750 sectors in 10 seconds give 90
    // above, and 90 * 100 / 900 = 10, which is 1.0x.
    if (IsDvdKind(p.media_kind)) rate = rate * 100 / 900;
    p.last_rate.store(static_cast<int32_t>(rate));
    return static_cast<int32_t>(rate);
}

struct Progress {
    int phase = 0, done = 0, total = 0, rate = 0, fill = 0;
};

// The drive's state decides the status and the job supplies the figures. Each output pointer may
// be null; p is filled as well, for the trace line. The early returns leave the caller's outputs
// unwritten and p at zero.
Status ComoVa(int handle, int* phase, int* done, int* total, int* rate, int* fill, Progress* p) {
    if (!EngineStarted()) return Status::kSequenceError;
    DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    const int32_t state = RecordStateOf(*d);
    const std::shared_ptr<RecordJob> job = JobOf(*d);
    Status status;
    switch (state) {
        case kRecordStarting:
        case kRecordRunning:
            status = Status::kRunning;
            break;
        case kRecordDone:
            status = Status::kOk;
            break;
        case kRecordStopped:
            status = Status::kAborted;
            break;
        case kRecordFailed:
            // The reason for a failure is kept in the job's progress, so without a job only a
            // general error can be given.
            status = job ? job->progress().final_status.load() : Status::kInternalError;
            break;
        default:
            return Status::kSequenceError;
    }
    if (job) {
        RecordProgress& q = job->progress();
        p->phase = q.phase.load();
        p->done = q.sectors_done.load();
        p->total = static_cast<int>(q.stream_total.load());
        p->rate = Rate(*d, q);
        p->fill = q.measures_buffer ? q.buffer_fill.load() : -1;  // -1: not measured
    }
    if (phase) *phase = p->phase;
    if (done) *done = p->done;
    if (total) *total = p->total;
    if (rate) *rate = p->rate;
    if (fill) *fill = p->fill;
    return status;
}

// Only asks for the stop and returns without joining the thread. The caller learns from RvComoVa
// when the drive has reached kRecordStopped, reported as kAborted.
Status Stop(int handle) {
    if (!EngineStarted()) return Status::kSequenceError;
    DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    if (!DriveRecording(*d)) return Status::kSequenceError;
    // A record thread waiting for data notices at once.
    if (const std::shared_ptr<RecordJob> job = JobOf(*d)) job->progress().RequestStop();
    return Status::kOk;
}

}  // namespace

void KeepLayerJump(const DiscDrive& d, const LayerJumpReservation& layer_jump) {
    const size_t slot = SlotOf(d);
    if (slot >= kDriveSlots) return;
    JobTable& t = Jobs();
    std::lock_guard<os::Lock> g(t.lock);
    t.layer_jumps[slot] = layer_jump;
}

// Returns a copy and leaves the entry in place; StartRecording clears it once the new job is in
// the table.
std::optional<LayerJumpReservation> KeptLayerJump(const DiscDrive& d) {
    const size_t slot = SlotOf(d);
    if (slot >= kDriveSlots) return std::nullopt;
    JobTable& t = Jobs();
    std::lock_guard<os::Lock> g(t.lock);
    return t.layer_jumps[slot];
}

void JoinRecording(const DiscDrive& d) {
    if (const std::shared_ptr<RecordJob> job = JobOf(d)) job->Join();
}

void EndRecordingPipeline() {
    // The record threads end before the streams are freed, because they consume them.
    for (size_t slot = 0; slot < kDriveSlots; ++slot) ReapJob(slot);
    FreeAllStreams();
    // The drives go with the engine stop, and what was set up on them with them.
    JobTable& t = Jobs();
    std::lock_guard<os::Lock> g(t.lock);
    for (auto& layer_jump : t.layer_jumps) layer_jump.reset();
}

}  // namespace rv

using namespace rv;

extern "C" int RvRecord(int handle, uintptr_t stream, int speed, unsigned options) {
    return api::Traced([&] { return Record(handle, stream, speed, options); },
                       [&](TraceCall& t, int status) {
                           return t.exit(status, "RvRecord ( x%04X %s, x%X, %d, x%08X ) \r\n",
                                         handle, DriveNameForTrace(handle),
                                         static_cast<unsigned>(stream), speed, options);
                       });
}

extern "C" int RvComoVa(int handle, int* phase, int* done, int* total, int* rate, int* fill) {
    // Declared outside both lambdas so that the trace line prints the same figures the caller got,
    // or zeros when the call was refused.
    Progress p;
    return api::Traced([&] { return ComoVa(handle, phase, done, total, rate, fill, &p); },
                       [&](TraceCall& t, int status) {
                           return t.exit(status, "RvComoVa ( x%04X %s, %d, %d, %d, %d, %d ) \r\n",
                                         handle, DriveNameForTrace(handle), p.phase, p.done,
                                         p.total, p.rate, p.fill);
                       });
}

extern "C" int RvStop(int handle) {
    return api::Traced([&] { return Stop(handle); },
                       [&](TraceCall& t, int status) {
                           return t.exit(status, "RvStop ( x%04X %s ) \r\n", handle,
                                         DriveNameForTrace(handle));
                       });
}
