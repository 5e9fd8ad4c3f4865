// The input stream functions of the engine interface: open a stream over a computed
// tree, start its input thread, report its progress, release its ring, close it.
#include <cstring>
#include <memory>
#include <new>

#include "core/engine_state.h"
#include "core/trace.h"
#include "device/api_guard.h"
#include "fs/tree_table.h"
#include "record/input_stream.h"
#include "record/input_thread.h"
#include "record/record_api.h"
#include "rvkit.h"

namespace rv {

namespace {

constexpr uint32_t kCloseStepMs = 50;

unsigned Shown(uintptr_t handle) {
    return static_cast<unsigned>(handle);
}

int Open(uintptr_t* out, int* end_address, int* sector_count, int tree_handle, uint32_t flags) {
    FsTree* tree = nullptr;
    if (int s = CheckTree(tree_handle, &tree)) return s;
    if (!tree->root || flags == 0 || !out) return 22;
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
    t.sector_size = mode2 ? 2336 : 2048;
    t.flags = flags & kTrackRawPq;
    s->total.store(static_cast<uint32_t>(t.size));
    if (!s->ready.valid() || !s->space.valid()) return 25;
    const int32_t start = static_cast<int32_t>(L.startAddress);
    const int32_t total = static_cast<int32_t>(L.totalSectors);
    if (tree->kind == 2) {
        if (end_address) *end_address = total;
        if (sector_count) *sector_count = total - start;
    } else {
        if (end_address) *end_address = start + total;
        if (sector_count) *sector_count = total;
    }
    InputStream* raw = s.get();
    if (!AddStream(std::move(s))) return 25;
    *out = reinterpret_cast<uintptr_t>(raw);
    return 0;
}

int Start(uintptr_t handle, uint32_t parameter) {
    InputStream* s = FindStream(handle);
    if (!s) return 22;
    if (s->thread_state.load() != kInputOpened || !s->slots.empty()) return 23;
    uint32_t batch = 0, slots = 0;
    if (int st = RingGeometry(parameter, &batch, &slots)) return st;
    if (ConsumerHoldsDoubleLayer(*s)) {
        batch = kMinBatch;
        if (int st = RingGeometry((kMinBatch << 16) | (parameter & 0xFFFF), &batch, &slots))
            return st;
    }
    try {
        std::vector<RingSlot> ring(slots);
        for (RingSlot& r : ring) {
            r.buffer = AlignedBuffer(static_cast<size_t>(batch) * kSlotSectorBytes);
        }
        s->slots = std::move(ring);
    } catch (const std::bad_alloc&) {
        return 25;
    }
    s->slot_count = slots;
    s->batch_size = batch;
    s->write_index = 0;
    s->fill_index = 0;
    if (s->tree->kind == 2) {
        s->open_flags |= kOpenOverwrite;
        s->session.flags |= kOpenOverwrite;
    }
    const FsLayout& L = s->tree->layout;
    const uint32_t used = L.structureSectors + L.dataSectors;
    s->track.read_size = TrackReadSize(s->track, s->session.flags, ConsumerHoldsDvd(*s), used);
    s->total.store(static_cast<uint32_t>(s->track.read_size));
    ForEachConsumer(*s, [&](RecordProgress& p) { p.stream_total.store(s->total.load()); });
    s->status.store(0);
    s->produced.store(0);
    s->oldest_first.store(0);
    s->error_path.clear();
    if (!StartInputThread(*s)) {
        s->status.store(21);
        s->thread_state.store(kInputFailed);
        s->ready.set();
        return 21;
    }
    return s->status.load();
}

int Progress(uintptr_t handle, int* oldest, int* produced, char* error_path) {
    if (!EngineStarted()) return 23;
    InputStream* s = FindStream(handle);
    if (!s) return 22;
    const int32_t state = s->thread_state.load();
    if (oldest) *oldest = s->oldest_first.load();
    if (produced) *produced = s->produced.load();
    if (state == kInputFinished) return 0;
    if (state != kInputFailed) return 2;
    if (error_path) {
        const std::string& p = s->error_path;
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

int End(uintptr_t handle) {
    InputStream* s = FindStream(handle);
    if (!s) return 22;
    if (s->thread_state.load() == kInputRunning || AnyConsumerRunning(*s)) return 23;
    // The input thread has left its running state but may still be waking consumers.
    s->thread.join(os::kInfinite);
    for (const DriveRecord* d : ConsumerDrives(*s)) JoinRecording(*d);
    s->ready.reset();
    s->space.reset();
    s->slots.clear();
    s->slots.shrink_to_fit();
    return 0;
}

int Close(uintptr_t handle) {
    InputStream* s = FindStream(handle);
    if (!s) return 22;
    if (s->thread_state.load() == kInputRunning) return 23;
    for (;;) {
        bool waiting = false;
        ForEachConsumer(*s, [&](RecordProgress& p) {
            if (p.busy()) {
                p.stop_requested.store(true);
                waiting = true;
            }
        });
        if (!waiting) break;
        RvSleep(kCloseStepMs);
    }
    s->thread.join(os::kInfinite);
    for (const DriveRecord* d : ConsumerDrives(*s)) JoinRecording(*d);
    DetachAllConsumers(*s);
    if (s->tree && s->tree->inputStream == s) s->tree->inputStream = nullptr;
    RemoveStream(s);
    return 0;
}

}  // namespace

}  // namespace rv

using namespace rv;

extern "C" int RvInputFSOpen(uintptr_t* stream, int* end_address, int* sector_count, int tree,
                             unsigned flags) {
    TraceCall trace;
    int end = 0, count = 0;
    int status =
        EngineStarted() ? Guarded([&] { return Open(stream, &end, &count, tree, flags); }) : 23;
    if (status == 0) {
        if (end_address) *end_address = end;
        if (sector_count) *sector_count = count;
    }
    return trace.exit(status, "RvInputFSOpen ( *x%X, *%d, *%d, x%04X, x%X ) \r\n",
                      status == 0 && stream ? Shown(*stream) : 0u, end, count, tree, flags);
}

extern "C" int RvInputStart(uintptr_t stream, unsigned parameter) {
    TraceCall trace;
    const int status = Guarded([&] { return Start(stream, parameter); });
    return trace.exit(status, "RvInputStart ( x%X, %d ) \r\n", Shown(stream),
                      static_cast<int>(parameter));
}

extern "C" int RvInputComoVa(uintptr_t stream, int* oldest_first, int* produced, char* error_path) {
    TraceCall trace;
    int oldest = 0, made = 0;
    const int status = Guarded([&] { return Progress(stream, &oldest, &made, error_path); });
    if (oldest_first) *oldest_first = oldest;
    if (produced) *produced = made;
    return trace.exit(status, "RvInputComoVa ( x%04X, %d, %d, %s ) \r\n", Shown(stream), oldest,
                      made, error_path && status != 2 && status != 0 ? error_path : "");
}

extern "C" int RvInputEnd(uintptr_t stream) {
    TraceCall trace;
    const int status = Guarded([&] { return End(stream); });
    return trace.exit(status, "RvInputEnd ( x%X ) \r\n", Shown(stream));
}

extern "C" int RvInputClose(uintptr_t stream) {
    TraceCall trace;
    const int status = Guarded([&] { return Close(stream); });
    return trace.exit(status, "RvInputClose ( x%X ) \r\n", Shown(stream));
}
