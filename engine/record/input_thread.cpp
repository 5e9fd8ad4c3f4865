#include "record/input_thread.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/block_sizes.h"
#include "core/trace.h"
#include "fs/image_writer.h"

namespace rv {

namespace {

constexpr size_t kInputStackBytes = 128 * 1024;
// The producer re-checks the consumers at least this often while it waits for space, so
// that an engine stop never leaves it waiting, and a recording that has ended lets the
// thread end soon after (the stream can be closed only once it has).
constexpr uint32_t kSpaceWaitMs = 50;

// The smallest position among the running consumers, and how many there are.
int32_t SlowestConsumer(InputStream& s, int* running) {
    int32_t m = std::numeric_limits<int32_t>::max();
    *running = 0;
    ForEachConsumer(s, [&](const RecordProgress& p) {
        if (!p.running()) return;
        ++*running;
        m = std::min(m, p.stream_position.load());
    });
    return m;
}

// The batch's sectors: copied from `data`, or, with `owned`, the buffer itself, which
// then takes the slot's earlier buffer back to its producer. Consumers read a slot's
// buffer only once its `first` names their position, which happens after this.
struct BatchData {
    const uint8_t* data = nullptr;
    AlignedBuffer* owned = nullptr;
};

void Publish(InputStream& s, RingSlot& slot, const BatchData& b, int32_t first, int32_t n) {
    if (b.owned)
        slot.buffer.swap(*b.owned);
    else
        std::memcpy(slot.buffer.get(), b.data, static_cast<size_t>(n) * s.ImageSectorSize());
    slot.count.store(n, std::memory_order_relaxed);
    slot.first.store(first, std::memory_order_release);
}

Status Push(InputStream& s, const BatchData& b, int32_t first, int32_t n);

void WakeConsumers(InputStream& s) {
    ForEachConsumer(s, [&](RecordProgress& p) {
        if (p.running()) p.wake.set();
    });
}

void InputThreadMain(void* arg) {
    auto& s = *static_cast<InputStream*>(arg);
    TraceCall trace;
    s.thread_state.store(kInputRunning);
    FsTree& tree = *s.tree;
    tree.inputStream = &s;
    const FsLayout& L = tree.layout;
    std::string error_path;
    WriterEnv env;
    env.errorPath = &error_path;

    Status status = Status::kOk;
    {
        RingSink sink(s, L.sectorSize,
                      RewritesInPlace(tree.kind) ? static_cast<int32_t>(L.startAddress) : 0);
        SectorEmitter e(sink, L.sectorSize, L.firstEmitted,
                        RewritesInPlace(tree.kind) ? L.startAddress : 0, s.batch_size);
        const uint32_t last = ImageLastSector(tree);
        try {
            status = WriteImage(tree, e, env);
            if (Ok(status)) status = LandAt(e, last);
            if (Ok(status)) status = WriteLastSector(tree, e, env);
            if (Ok(status)) status = e.flush();
        } catch (const std::bad_alloc&) {
            status = Status::kNoMemory;
        } catch (...) {
            status = Status::kInternalError;
        }
    }
    int code = kInputThreadFinished;
    if (Failed(status)) {
        s.error_path = error_path;
        s.status.store(status);
        s.thread_state.store(kInputFailed);
        code = kInputThreadFailed;
    } else {
        s.status.store(Status::kOk);
        s.thread_state.store(kInputFinished);
    }
    // Production ended either way: consumers waiting for the ring to fill go on.
    s.ready.set();
    WakeConsumers(s);
    trace.exit(code, "Input Thread terminated ( ) \r\n");
}

}  // namespace

bool StartInputThread(InputStream& s) {
    return s.thread.start(InputThreadMain, &s, kInputStackBytes, os::ThreadPriority::Normal);
}

Status StartStream(InputStream& s, uint32_t parameter) {
    if (s.thread_state.load() != kInputOpened || !s.slots.empty()) return Status::kSequenceError;
    uint32_t batch = 0, slots = 0;
    if (const Status st = RingGeometry(parameter, &batch, &slots); Failed(st)) return st;
    if (ConsumerHoldsDoubleLayer(s)) {
        batch = kMinBatch;
        const uint32_t double_layer = (kMinBatch << 16) | (parameter & 0xFFFF);
        if (const Status st = RingGeometry(double_layer, &batch, &slots); Failed(st)) return st;
    }
    try {
        std::vector<RingSlot> ring(slots);
        for (RingSlot& r : ring) {
            r.buffer = AlignedBuffer(static_cast<size_t>(batch) * kSlotSectorBytes);
        }
        s.slots = std::move(ring);
    } catch (const std::bad_alloc&) {
        return Status::kNoMemory;
    }
    s.slot_count = slots;
    s.batch_size = batch;
    s.write_index = 0;
    s.fill_index = 0;
    if (RewritesInPlace(s.tree->kind)) {
        s.open_flags |= kOpenOverwrite;
        s.session.flags |= kOpenOverwrite;
    }
    const FsLayout& L = s.tree->layout;
    const uint32_t used = L.structureSectors + L.dataSectors;
    s.track.read_size = TrackReadSize(s.track, s.session.flags, ConsumerHoldsDvd(s), used);
    s.total.store(static_cast<uint32_t>(s.track.read_size));
    ForEachConsumer(s, [&](RecordProgress& p) { p.stream_total.store(s.total.load()); });
    s.status.store(Status::kOk);
    s.produced.store(0);
    s.oldest_first.store(0);
    s.error_path.clear();
    if (!StartInputThread(s)) {
        s.status.store(Status::kInternalError);
        s.thread_state.store(kInputFailed);
        s.ready.set();
        return Status::kInternalError;
    }
    return s.status.load();
}

RingSink::RingSink(InputStream& s, uint32_t writer_sector_size, int32_t jump_to)
    : s_(s), in_size_(writer_sector_size), jump_to_(jump_to) {}

Status RingSink::write(const uint8_t* sectors, uint32_t count) {
    // An overwriting image's batch may straddle the jump after sector 271: it is pushed
    // as two batches, each of contiguous sector numbers.
    Status st = Status::kOk;
    while (count > 0 && Ok(st)) {
        uint32_t n = count;
        if (jump_to_ != 0 && next_ < kOverwriteJump)
            n = std::min<uint32_t>(n, static_cast<uint32_t>(kOverwriteJump - next_));
        st = Push(sectors, n);
        sectors += static_cast<size_t>(n) * in_size_;
        count -= n;
    }
    return st;
}

bool RingSink::take(AlignedBuffer& buffer, size_t bytes, uint32_t count, Status* status) {
    // Sectors to convert, a batch across the jump of an overwriting image, or a buffer
    // that is not a slot's: copied by write.
    if (in_size_ != s_.ImageSectorSize() || bytes != SlotBytes(s_) ||
        (jump_to_ != 0 && next_ < kOverwriteJump)) {
        return false;
    }
    const int32_t first = next_;
    next_ += static_cast<int32_t>(count);
    *status = PushOwnedBatch(s_, buffer, first, static_cast<int32_t>(count));
    return true;
}

size_t RingSink::batchBytes(uint32_t sectors, uint32_t sector_size) const {
    const size_t slot = SlotBytes(s_);
    const size_t need = static_cast<size_t>(sectors) * sector_size;
    return need <= slot ? slot : need;
}

Status RingSink::Push(const uint8_t* sectors, uint32_t count) {
    const uint32_t out_size = s_.ImageSectorSize();
    const int32_t first = next_;
    next_ += static_cast<int32_t>(count);
    if (jump_to_ != 0 && next_ == kOverwriteJump) next_ = jump_to_;
    if (in_size_ == out_size) return PushBatch(s_, sectors, first, static_cast<int32_t>(count));
    // Sector sizes differ: 2048 user bytes behind an 8-byte XA sub-header, or without.
    std::vector<uint8_t> converted(static_cast<size_t>(count) * out_size, 0);
    const uint32_t in_off = in_size_ == kBlockBytes ? 0 : 8;
    const uint32_t out_off = out_size == kBlockBytes ? 0 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(converted.data() + static_cast<size_t>(i) * out_size + out_off,
                    sectors + static_cast<size_t>(i) * in_size_ + in_off, kBlockBytes);
    }
    return PushBatch(s_, converted.data(), first, static_cast<int32_t>(count));
}

size_t SlotBytes(const InputStream& s) {
    return static_cast<size_t>(s.batch_size) * kSlotSectorBytes;
}

Status PushBatch(InputStream& s, const uint8_t* data, int32_t first, int32_t n) {
    return Push(s, BatchData{data, nullptr}, first, n);
}

Status PushOwnedBatch(InputStream& s, AlignedBuffer& buffer, int32_t first, int32_t n) {
    return Push(s, BatchData{nullptr, &buffer}, first, n);
}

namespace {

Status Push(InputStream& s, const BatchData& b, int32_t first, int32_t n) {
    // A slot holds one batch of the stream's batch size.
    if (n <= 0 || static_cast<uint32_t>(n) > s.batch_size) return Status::kInternalError;
    int running = 0;
    int32_t m = SlowestConsumer(s, &running);
    if (running == 0 || s.abandon.load()) return Status::kAborted;
    const int32_t end = first + n;
    if (m == 0 && s.fill_index < s.slot_count) {
        // Initial fill: the ring is primed before any consumer starts taking.
        Publish(s, s.slots[s.fill_index], b, first, n);
        ++s.fill_index;
        s.produced.store(end, std::memory_order_release);
        if (s.fill_index == s.slot_count ||
            end == static_cast<int32_t>(s.tree->layout.totalSectors))
            s.ready.set();
        WakeConsumers(s);
        return Status::kOk;
    }
    RingSlot& slot = s.slots[s.write_index];
    for (;;) {
        m = SlowestConsumer(s, &running);
        if (running == 0 || s.abandon.load()) return Status::kAborted;
        const int32_t held = slot.first.load(std::memory_order_acquire);
        if (held < m) break;
        s.space.wait(kSpaceWaitMs);
        s.space.reset();
    }
    Publish(s, slot, b, first, n);
    s.write_index = (s.write_index + 1) % s.slot_count;
    s.oldest_first.store(s.slots[s.write_index].first.load(std::memory_order_acquire),
                         std::memory_order_release);
    s.produced.store(end, std::memory_order_release);
    WakeConsumers(s);
    return Status::kOk;
}

}  // namespace

}  // namespace rv
