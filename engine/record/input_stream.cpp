#include "record/input_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "core/block_sizes.h"
#include "disc/disc_cache.h"

namespace rv {

namespace {

// The engine's list of open streams, in the order they were opened.
struct StreamList {
    os::Lock lock;
    std::vector<std::unique_ptr<InputStream>> streams;
};

StreamList& Streams() {
    static StreamList list;
    return list;
}

}  // namespace

bool AddStream(std::unique_ptr<InputStream> stream) {
    StreamList& l = Streams();
    std::lock_guard<os::Lock> g(l.lock);
    try {
        l.streams.push_back(std::move(stream));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

InputStream* FindStream(uintptr_t handle) {
    StreamList& l = Streams();
    std::lock_guard<os::Lock> g(l.lock);
    for (auto& s : l.streams) {
        if (reinterpret_cast<uintptr_t>(s.get()) == handle) return s.get();
    }
    return nullptr;
}

void RemoveStream(InputStream* stream) {
    std::unique_ptr<InputStream> gone;
    {
        StreamList& l = Streams();
        std::lock_guard<os::Lock> g(l.lock);
        auto it = std::find_if(l.streams.begin(), l.streams.end(),
                               [&](const auto& s) { return s.get() == stream; });
        if (it == l.streams.end()) return;
        gone = std::move(*it);
        l.streams.erase(it);
    }
    // Freed outside the lock: the thread object joins an ended thread.
    gone.reset();
}

void FreeAllStreams() {
    std::vector<std::unique_ptr<InputStream>> all;
    {
        StreamList& l = Streams();
        std::lock_guard<os::Lock> g(l.lock);
        all.swap(l.streams);
    }
    for (auto& s : all) {
        s->abandon.store(true);
        s->space.set();
        s->thread.join(os::kInfinite);
    }
}

bool AttachConsumer(InputStream& s, const DiscDrive* drive,
                    std::shared_ptr<RecordProgress> progress) {
    std::shared_ptr<RecordProgress> replaced;  // released outside the lock
    std::lock_guard<os::Lock> g(s.consumers_lock);
    if (drive) {
        for (StreamConsumer& c : s.consumers) {
            if (c.drive == drive && c.progress) {
                replaced = std::exchange(c.progress, std::move(progress));
                return true;
            }
        }
    }
    for (StreamConsumer& c : s.consumers) {
        if (!c.progress) {
            c.drive = drive;
            c.progress = std::move(progress);
            return true;
        }
    }
    return false;
}

void DetachConsumer(InputStream& s, const RecordProgress& progress) {
    std::shared_ptr<RecordProgress> gone;
    std::lock_guard<os::Lock> g(s.consumers_lock);
    for (StreamConsumer& c : s.consumers) {
        if (c.progress.get() == &progress) {
            gone = std::move(c.progress);
            c = StreamConsumer{};
        }
    }
}

void DetachAllConsumers(InputStream& s) {
    std::array<StreamConsumer, kMaxConsumers> gone;
    std::lock_guard<os::Lock> g(s.consumers_lock);
    gone.swap(s.consumers);
}

std::vector<const DiscDrive*> ConsumerDrives(InputStream& s) {
    std::vector<const DiscDrive*> drives;
    std::lock_guard<os::Lock> g(s.consumers_lock);
    for (const StreamConsumer& c : s.consumers) {
        if (c.progress && c.drive) drives.push_back(c.drive);
    }
    return drives;
}

namespace {
int32_t ConsumerMedia(InputStream& s) {
    int32_t kinds = 0;
    ForEachConsumer(s, [&](const RecordProgress& p) {
        if (p.busy()) kinds |= p.media_kind;
    });
    return kinds;
}
}  // namespace

bool ConsumerHoldsDvd(InputStream& s) {
    return (ConsumerMedia(s) & kDvdKinds) != 0;
}

bool ConsumerHoldsDoubleLayer(InputStream& s) {
    return (ConsumerMedia(s) & (kMediaDvdPlusRDl | kMediaDvdRDl)) != 0;
}

Status RingGeometry(uint32_t parameter, uint32_t* batch, uint32_t* slots) {
    const uint32_t b = std::max(kMinBatch, parameter >> 16);
    const uint32_t mb = parameter & 0xFFFF;
    if (mb < 1) return Status::kParameterError;
    const uint64_t n = (static_cast<uint64_t>(mb) << 20) / (static_cast<uint64_t>(b) * kBlockBytes);
    if (n > kMaxSlots || n < kMinSlots) return Status::kParameterError;
    *batch = b;
    *slots = static_cast<uint32_t>(n);
    return Status::kOk;
}

int32_t TrackReadSize(const StreamTrack& t, uint32_t open_flags, bool dvd,
                      uint32_t image_used_sectors) {
    const bool run_out = !dvd && (open_flags & kOpenTao) && !(open_flags & kOpenRaw);
    if (!run_out || t.size < 2) return t.size;
    // The two sectors left to the drive must be padding: the image's last data would be
    // lost under the drive's run-out otherwise.
    if (static_cast<uint32_t>(t.size - 2) < image_used_sectors) return t.size;
    return t.size - 2;
}

BatchFind FindBatch(InputStream& s, int32_t position, const uint8_t** data, int32_t* count,
                    uint32_t* cursor) {
    if (s.slots.empty()) return BatchFind::kNotYet;
    if (position < s.oldest_first.load(std::memory_order_acquire)) return BatchFind::kLost;
    // Read before the slots: a batch below this count is published already.
    const int32_t produced = s.produced.load(std::memory_order_acquire);
    const uint32_t n = s.slot_count;
    RingSlot* found = nullptr;
    // Batches follow each other slot by slot; look where the last one ended first.
    RingSlot& guess = s.slots[*cursor % n];
    if (guess.first.load(std::memory_order_acquire) == position) {
        found = &guess;
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            if (s.slots[i].first.load(std::memory_order_acquire) == position) {
                found = &s.slots[i];
                *cursor = i;
                break;
            }
        }
    }
    if (!found) {
        // Everything up to `produced` is in the ring: a missing batch below it was lost.
        return position < produced ? BatchFind::kLost : BatchFind::kNotYet;
    }
    *data = found->buffer.get();
    *count = found->count.load(std::memory_order_relaxed);
    *cursor = (*cursor + 1) % n;
    return BatchFind::kFound;
}

BatchFind TakeBatch(InputStream& s, int32_t position, uint8_t* out, int32_t* count,
                    uint32_t* cursor) {
    const uint8_t* data = nullptr;
    const BatchFind found = FindBatch(s, position, &data, count, cursor);
    if (found == BatchFind::kFound)
        std::memcpy(out, data, static_cast<size_t>(*count) * s.ImageSectorSize());
    return found;
}

}  // namespace rv
