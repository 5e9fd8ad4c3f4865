// The input stream functions of the engine interface: open a stream over a computed
// tree, start its input thread, report its progress, release its ring, close it.
#include <cstring>
#include <memory>
#include <new>

#include "api/engine_tables.h"
#include "api/export.h"
#include "api/record_api.h"
#include "api/tree_table.h"
#include "core/block_sizes.h"
#include "core/status.h"
#include "core/trace.h"
#include "record/input_stream.h"
#include "record/input_thread.h"
#include "rvkit.h"

namespace rv {

namespace {

// Pause between two looks at the consumers while Close waits for them.
constexpr uint32_t kCloseStepMs = 50;

// For trace lines only: on a 64-bit system the upper half is lost, so the printed number may not
// be the full handle.
unsigned Shown(uintptr_t handle) {
    return static_cast<unsigned>(handle);
}

// Builds a stream whose single track covers the whole computed image, and hands out its address as
// the handle. Until AddStream takes it, the local pointer owns the stream, so earlier failures
// free it and leave the tree unchanged.
Status Open(uintptr_t* out, int* end_address, int* sector_count, int tree_handle, uint32_t flags) {
    FsTree* tree = nullptr;
    if (Status s = CheckTree(tree_handle, &tree); Failed(s)) return s;
    if (!tree->root || flags == 0 || !out) return Status::kParameterError;
    auto s = std::make_unique<InputStream>();
    s->self = s.get();
    s->tree = tree;
    s->open_flags = flags;
    s->session = StreamSession{0, 1, flags};
    const FsLayout& L = tree->layout;
    StreamTrack& t = s->track;
    t.start = 0;
    t.size = static_cast<int32_t>(L.totalSectors);
    t.read_size = t.size;
    t.pregap = 150;
    const bool mode2 = (flags & kOpenMode2) != 0;
    t.data_mode = mode2 ? kDataMode2 : kDataMode1;
    t.sector_size = mode2 ? kMode2SectorBytes : kBlockBytes;
    t.flags = flags & kTrackRawPq;
    s->total.store(static_cast<uint32_t>(t.size));
    // The stream's events are made along with it, and a failure there shows up only through
    // valid().
    if (!s->ready.valid() || !s->space.valid()) return Status::kNoMemory;
    const int32_t start = static_cast<int32_t>(L.startAddress);
    const int32_t total = static_cast<int32_t>(L.totalSectors);
    // For a tree rewritten in place the total already counts from sector 0, otherwise it counts
    // from the start address. With start 1000 and total 5000, in place gives end 5000 and count
    // 4000; otherwise end is 6000 and count 5000.
    if (RewritesInPlace(tree->kind)) {
        if (end_address) *end_address = total;
        if (sector_count) *sector_count = total - start;
    } else {
        if (end_address) *end_address = start + total;
        if (sector_count) *sector_count = total;
    }
    // Taken before the move, which leaves s empty.
    InputStream* raw = s.get();
    if (!AddStream(std::move(s))) return Status::kNoMemory;
    // Counted once the stream is registered; Close takes it back.
    ++tree->openStreams;
    *out = reinterpret_cast<uintptr_t>(raw);
    return Status::kOk;
}

Status Start(uintptr_t handle, uint32_t parameter) {
    InputStream* s = FindStream(handle);
    if (!s) return Status::kParameterError;
    return StartStream(*s, parameter);
}

// Reports the counters in every state, but writes error_path only after a failure. That buffer
// must hold 512 bytes: up to 511 characters and the zero.
Status Progress(uintptr_t handle, int* oldest, int* produced, char* error_path) {
    if (!EngineStarted()) return Status::kSequenceError;
    InputStream* s = FindStream(handle);
    if (!s) return Status::kParameterError;
    // Read before the counters, so if the thread sets its state last, a finished state comes with
    // final counts.
    const int32_t state = s->thread_state.load();
    if (oldest) *oldest = s->oldest_first.load();
    if (produced) *produced = s->produced.load();
    if (state == kInputFinished) return Status::kOk;
    // A state that is neither finished nor failed is reported as kRunning, even before the thread
    // has started.
    if (state != kInputFailed) return Status::kRunning;
    if (error_path) {
        const std::string& p = s->error_path;
        // A first byte of 0xFF marks the path as absent, so the caller gets an empty string, as
        // for an empty path.
        const bool none = p.empty() || static_cast<uint8_t>(p[0]) == 0xFF;
        const size_t n = none ? 0 : std::min<size_t>(p.size(), 511);
        std::memcpy(error_path, p.data(), n);
        error_path[n] = '\0';
    }
    return s->status.load();
}

bool AnyConsumerRunning(InputStream& s) {
    bool running = false;
    ForEachConsumer(s, [&](const RecordProgress& p) { running = running || p.running(); });
    return running;
}

// Frees the ring but keeps the stream registered, so the handle is still accepted and the tree
// still counts it until Close. It refuses while the input thread or a consumer runs, and does not
// stop them.
Status End(uintptr_t handle) {
    InputStream* s = FindStream(handle);
    if (!s) return Status::kParameterError;
    if (s->thread_state.load() == kInputRunning || AnyConsumerRunning(*s))
        return Status::kSequenceError;
    // The input thread has left its running state but may still be waking consumers.
    s->thread.join(os::kInfinite);
    // The recording threads read from the ring, so they must have ended before its events and
    // slots are released below.
    for (const DiscDrive* d : ConsumerDrives(*s)) JoinRecording(*d);
    s->ready.reset();
    s->space.reset();
    s->slots.clear();
    // clear() keeps the allocated capacity; this asks for that memory back as well.
    s->slots.shrink_to_fit();
    return Status::kOk;
}

// Refuses while the input thread runs, but unlike End it asks busy consumers to stop and waits for
// them. Only then does it undo the links to drives and tree and remove the stream.
Status Close(uintptr_t handle) {
    InputStream* s = FindStream(handle);
    if (!s) return Status::kParameterError;
    if (s->thread_state.load() == kInputRunning) return Status::kSequenceError;
    // There is no time limit: the loop repeats its stop requests every 50 ms until a pass finds no
    // busy consumer.
    for (;;) {
        bool waiting = false;
        ForEachConsumer(*s, [&](RecordProgress& p) {
            if (p.busy()) {
                p.stop_requested.store(true);
                waiting = true;
            }
        });
        if (!waiting) break;
        os::Sleep(kCloseStepMs);
    }
    s->thread.join(os::kInfinite);
    for (const DiscDrive* d : ConsumerDrives(*s)) JoinRecording(*d);
    // Must come before RemoveStream, because it still works on the stream.
    DetachAllConsumers(*s);
    if (s->tree) {
        // The tree may point to another of its open streams; that link has to stay.
        if (s->tree->inputStream == s) s->tree->inputStream = nullptr;
        --s->tree->openStreams;
    }
    RemoveStream(s);
    return Status::kOk;
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" int RvInputFSOpen(uintptr_t* stream, int* end_address, int* sector_count, int tree,
                             unsigned flags) {
    // Local copies let the trace show both numbers even when the caller passes null pointers. The
    // caller's own outputs are written only on success.
    int end = 0, count = 0;
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            const Status s = Open(stream, &end, &count, tree, flags);
            if (Ok(s)) {
                if (end_address) *end_address = end;
                if (sector_count) *sector_count = count;
            }
            return s;
        },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvInputFSOpen ( *x%X, *%d, *%d, x%04X, x%X ) \r\n",
                          Ok(StatusOf(status)) && stream ? Shown(*stream) : 0u, end, count, tree,
                          flags);
        });
}

extern "C" int RvInputStart(uintptr_t stream, unsigned parameter) {
    return api::Traced([&] { return Start(stream, parameter); },
                       [&](TraceCall& t, int status) {
                           // The parameter is printed as signed, so 4294967295 appears as -1.
                           return t.exit(status, "RvInputStart ( x%X, %d ) \r\n", Shown(stream),
                                         static_cast<int>(parameter));
                       });
}

extern "C" int RvInputComoVa(uintptr_t stream, int* oldest_first, int* produced, char* error_path) {
    int oldest = 0, made = 0;
    return api::Traced(
        [&] { return Progress(stream, &oldest, &made, error_path); },
        [&](TraceCall& t, int status) {
            // The counters are handed over here, after the body, so they are written on failures
            // too; an unknown stream gives 0 and 0.
            if (oldest_first) *oldest_first = oldest;
            if (produced) *produced = made;
            const bool failed = status != Code(Status::kRunning) && status != Code(Status::kOk);
            return t.exit(status, "RvInputComoVa ( x%04X, %d, %d, %s ) \r\n", Shown(stream), oldest,
                          made, error_path && failed ? error_path : "");
        });
}

extern "C" int RvInputEnd(uintptr_t stream) {
    return api::Traced([&] { return End(stream); },
                       [&](TraceCall& t, int status) {
                           return t.exit(status, "RvInputEnd ( x%X ) \r\n", Shown(stream));
                       });
}

extern "C" int RvInputClose(uintptr_t stream) {
    return api::Traced([&] { return Close(stream); },
                       [&](TraceCall& t, int status) {
                           // Uses just the number of the handle, since after a successful close
                           // the stream is no longer registered.
                           return t.exit(status, "RvInputClose ( x%X ) \r\n", Shown(stream));
                       });
}
