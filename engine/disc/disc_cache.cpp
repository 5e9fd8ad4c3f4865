/*
 * Guards a drive's disc information with a lock that knows its holder, and maps media kinds to
 * names and table rows. The recognition pass holds a Lock and writes the contents in place through
 * Held; other readers get copies or just the media kind. A stale mark set from outside takes
 * effect when the next Lock is made, which empties the contents first.
 */
#include "disc/disc_cache.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace rv {

namespace {

// Indexed by the bit number of the kind, so the order must follow the media bits.
constexpr const char* kMediaNames[14] = {
    "CD-ROM", "CD-R",   "CD-RW", "DDCD-ROM", "DDCD-R",  "DDCD-RW",  "DVD-ROM",
    "DVD-R",  "DVD-RW", "DVD+R", "DVD+RW",   "DVD-RAM", "DVD+R DL", "DVD-R DL",
};

}  // namespace

namespace disc {

// The 0xFF fill makes table integers read as -1, the unknown value, and leaves the mark by which
// ReadCdTextCache knows that CD-TEXT has not been read.
void DiscCache::MakeUnknown(DiscInfo& c) {
    // In place: the tables are too large for a temporary on a thread's stack.
    ::new (static_cast<void*>(&c)) DiscInfo{};
    std::memset(c.catalogue, 0xFF, sizeof c.catalogue);
    std::memset(c.reserved_value, 0xFF, sizeof c.reserved_value);
    std::memset(c.read_speeds, 0xFF, sizeof c.read_speeds);
    std::memset(c.write_speeds, 0xFF, sizeof c.write_speeds);
    std::memset(c.sessions, 0xFF, sizeof c.sessions);
    std::memset(c.tracks, 0xFF, sizeof c.tracks);
    std::memset(c.cd_text, 0xFF, sizeof c.cd_text);
}

DiscCache::DiscCache() {
    MakeUnknown(info_);
}

DiscCache::Lock::Lock(DiscCache& cache) : cache_(cache) {
    // Tested before locking, because waiting for a mutex this thread already holds would hang.
    if (cache_.HeldHere()) throw std::logic_error("disc cache locked twice by one thread");
    cache_.mutex_.lock();
    cache_.holder_.store(os::CurrentThreadId(), std::memory_order_relaxed);
    if (cache_.stale_.exchange(false, std::memory_order_acq_rel) ||
        cache_.state_ == CacheState::kStale) {
        Clear();
    }
}

DiscCache::Lock::~Lock() {
    // Reset before the unlock; afterwards it could wipe out the id of the next holder.
    cache_.holder_.store(0, std::memory_order_relaxed);
    cache_.mutex_.unlock();
}

void DiscCache::Lock::Clear() {
    DiscInfo& c = cache_.info_;
    // These three values outlive a clear, so they are saved before MakeUnknown rebuilds the whole
    // structure.
    const std::optional<int32_t> layer0 = c.layer0_size, jump = c.layer_jump,
                                 lead_in = c.lead_in_length;
    MakeUnknown(c);
    c.layer0_size = layer0;
    c.layer_jump = jump;
    c.lead_in_length = lead_in;
    cache_.state_ = CacheState::kEmpty;
}

std::unique_ptr<const DiscInfo> DiscCache::Known() {
    Lock lock(*this);
    if (lock.state() != CacheState::kFilled || !lock->media_kind) return nullptr;
    return std::make_unique<const DiscInfo>(*lock);
}

std::optional<int32_t> DiscCache::KnownMediaKind() {
    Lock lock(*this);
    if (lock.state() != CacheState::kFilled || !lock->media_kind) return std::nullopt;
    return lock->media_kind;
}

// May be called with or without the lock held, where making a second Lock would throw. It bypasses
// Lock's clearing, so it has to test the stale mark itself.
std::optional<int32_t> DiscCache::KindForReading() {
    const auto kind = [this]() -> std::optional<int32_t> {
        const bool readable = state_ == CacheState::kFilled || state_ == CacheState::kFilling;
        if (stale_.load(std::memory_order_acquire) || !readable || !info_.media_kind) {
            return std::nullopt;
        }
        return info_.media_kind;
    };
    if (HeldHere()) return kind();
    std::lock_guard<os::Lock> guard(mutex_);
    return kind();
}

std::unique_ptr<const DiscInfo> DiscCache::Copy() {
    Lock lock(*this);
    return std::make_unique<const DiscInfo>(*lock);
}

DiscInfo& DiscCache::Held() {
    if (!HeldHere()) {
        throw std::logic_error("disc cache used without its lock");
    }
    return info_;
}

}  // namespace disc

int SpeedRowOf(int32_t kind) {
    // Exactly one bit must be set: 8 gives row 3, while 10 has two bits and gives -1, as do 0 and
    // the unknown value -1.
    if (kind <= 0) return -1;
    for (int bit = 0; bit < kSpeedRows; ++bit) {
        if (kind == (1 << bit)) return bit;
    }
    return -1;
}

const char* MediaName(int32_t kind) {
    const int row = SpeedRowOf(kind);
    return row < 0 ? nullptr : kMediaNames[row];
}

std::unique_ptr<const DiscInfo> KnownDisc(const DiscDrive& d) {
    return d.disc_cache.Known();
}

}  // namespace rv
