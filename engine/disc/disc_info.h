// The disc information cache of a drive: what the recognition pass read from the disc in
// it, behind one lock, and whether it still describes that disc.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform.h"

namespace rv {

// Every value -1 (text bytes 0xFF) while not known.
struct DiscSession {
    int32_t first_track;  // index in the track table
    int32_t track_count;
    int32_t flags;
    int32_t toc_flags;  // CD: as the full table of contents gives them
};
struct DiscTrack {
    int32_t start;  // LBA
    int32_t toc_start;
    int32_t size;  // sectors
    int32_t toc_size;
    int32_t flags;
    int32_t toc_flags;
    int32_t pre_gap;  // sectors; a measured one is stored negated
    int32_t toc_pre_gap;
    char isrc[13];  // first byte 0xFF: not read yet
};
// What the pass read; a value left empty is not known (yet).
struct DiscInfo {
    std::optional<int32_t> media_kind;
    std::optional<int32_t> blank;
    std::optional<int32_t> writable;
    std::optional<int32_t> last_session_incomplete;
    std::optional<int32_t> free_blocks;
    std::optional<int32_t> next_writable;
    std::optional<int32_t> layer0_size;     // kept by a clearing
    std::optional<int32_t> layer_jump;      // kept by a clearing
    std::optional<int32_t> lead_in_length;  // kept by a clearing
    std::optional<int32_t> lead_in_start;   // raw 4 bytes (MSF) of a blank CD-R
    std::optional<int32_t> session_count;
    std::optional<int32_t> track_count;
    std::optional<int32_t> toc_session_count;
    std::optional<int32_t> toc_track_count;
    std::optional<int32_t> appendable;
    std::optional<int32_t> toc_kind;
    std::optional<int32_t> merge_done;
    std::optional<int32_t> css;
    std::optional<int32_t> test_write;
    std::optional<int32_t> reserved_number;
    // The tables below: every byte 0xFF until filled (their numbers read -1).
    char catalogue[14];  // first byte 0xFF: not read yet
    uint8_t reserved_value[8];
    // Rows by media kind bit; speeds in tenths of 1x, fastest first, ended by 0 or -1.
    int32_t read_speeds[14][17];
    int32_t write_speeds[14][17];
    DiscSession sessions[150];
    DiscTrack tracks[99];
    // READ TOC/PMA/ATIP format 5 reply; first two bytes 0xFF: not read yet.
    uint8_t cd_text[36864];
};

// A number as the cache keeps it: -1, as a drive's field or a sum may give it, is not known.
inline std::optional<int32_t> KnownUnlessMinusOne(int32_t v) {
    return v == -1 ? std::nullopt : std::optional<int32_t>(v);
}
// The interface's form of a value: -1 while not known.
inline int32_t OrUnknown(const std::optional<int32_t>& v) {
    return v.value_or(-1);
}

namespace disc {

// Where the cache stands. kStale: the disc may have changed; the contents are cleared by
// the next locked access.
enum class CacheState { kStale, kEmpty, kFilling, kFilled };

// The cache itself. Every access goes through its lock, except MarkStale, which any thread
// may call at any time without waiting: the mark is taken up by the next lock, so a mark
// made while a recognition pass runs outlives that pass.
class DiscCache {
  public:
    DiscCache();
    DiscCache(const DiscCache&) = delete;
    DiscCache& operator=(const DiscCache&) = delete;

    // Holds the cache's lock for its lifetime; contents marked stale are cleared when it
    // is taken. A thread takes it once: taking it again is a fault in the engine
    // (std::logic_error), as the platform's lock would let it through.
    class Lock {
      public:
        explicit Lock(DiscCache& cache);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

        DiscInfo& operator*() const { return cache_.info_; }
        DiscInfo* operator->() const { return &cache_.info_; }
        CacheState state() const { return cache_.state_; }
        void set_state(CacheState s) { cache_.state_ = s; }
        // Every value to -1 except layer 0 size, layer jump and lead-in length; leaves the
        // cache empty.
        void Clear();

      private:
        DiscCache& cache_;
    };

    // Forgets the disc: the next access reads it afresh. Any thread, never blocks.
    void MarkStale() noexcept { stale_.store(true, std::memory_order_release); }

    // A copy of a filled cache that holds a recognised disc; null otherwise.
    std::unique_ptr<const DiscInfo> Known();
    // The media kind of a filled cache; nothing while the disc is not recognised.
    std::optional<int32_t> KnownMediaKind();
    // The media kind while the cache holds a recognised disc or a recognition pass that
    // already knows it is filling it, and no stale mark waits; nothing otherwise. On the
    // thread holding the lock, directly.
    std::optional<int32_t> KindForReading();
    // A copy of the contents whatever their state (stale ones cleared first).
    std::unique_ptr<const DiscInfo> Copy();

    // Sets every value of `c` to not known and every table byte to 0xFF, in place.
    static void MakeUnknown(DiscInfo& c);

    // Runs `f` on the contents as they stand (a stale mark is left for the next Lock),
    // under the lock; directly on the thread that already holds it.
    template <class F>
    auto Peek(F&& f) {
        if (HeldHere()) return f(static_cast<const DiscInfo&>(info_));
        std::lock_guard<os::Lock> guard(mutex_);
        return f(static_cast<const DiscInfo&>(info_));
    }

    // The contents, for code that runs under a Lock its thread holds (the recognition
    // steps below the one that took it). Anything else is a fault in the engine.
    DiscInfo& Held();

  private:
    bool HeldHere() const {
        return holder_.load(std::memory_order_relaxed) == os::CurrentThreadId();
    }

    os::Lock mutex_;
    std::atomic<bool> stale_{true};
    // The thread holding the lock (0: none), so Held can tell a call without it.
    std::atomic<uint32_t> holder_{0};
    CacheState state_ = CacheState::kStale;
    DiscInfo info_;
};

}  // namespace disc
}  // namespace rv
