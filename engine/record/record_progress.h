// What a recording shares with the threads around it: its caller's thread reads the
// progress and asks for a stop, the input thread reads how far the recording has taken
// the stream and wakes it after each batch. Every shared field is atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/status.h"
#include "device/drive_record.h"
#include "platform/platform.h"

namespace rv {

// Phases: 1..99 is the track being written.
inline constexpr int32_t kPhasePreparing = 1001;
inline constexpr int32_t kPhaseFlushing = 1004;
inline constexpr int32_t kPhaseClosing = 1005;
inline constexpr int32_t kPhaseEnding = 1006;

struct RecordProgress {
    explicit RecordProgress(int32_t media = 0, bool measure_buffer = false)
        : media_kind(media), measures_buffer(measure_buffer) {}
    RecordProgress(const RecordProgress&) = delete;
    RecordProgress& operator=(const RecordProgress&) = delete;

    // kMedia* kind of the disc recorded onto, 0 when none (a copy to a sink): fixed.
    const int32_t media_kind;
    // Whether the recording measures the drive's buffer (else buffer_fill stays 0).
    const bool measures_buffer;
    std::atomic<int32_t> state{kRecordStarting};  // kRecord*
    std::atomic<int32_t> phase{kPhasePreparing};
    std::atomic<int32_t> track_sectors{0};
    std::atomic<int32_t> sectors_done{0};
    std::atomic<uint32_t> stream_total{0};    // sectors taken from the stream
    std::atomic<int32_t> stream_position{0};  // first stream sector still needed
    std::atomic<int32_t> buffer_fill{0};      // percent
    std::atomic<uint32_t> rate_start{0};      // microsecond clock, 0 = not started
    std::atomic<int32_t> last_rate{0};
    // The failure's status once the state is kRecordFailed.
    std::atomic<Status> final_status{Status::kOk};
    std::atomic<bool> stop_requested{false};
    // Signalled by the stream after each batch it publishes, and by a stop request.
    os::Event wake{true, false};

    bool running() const { return state.load() == kRecordRunning; }
    bool busy() const {
        const int32_t s = state.load();
        return s == kRecordStarting || s == kRecordRunning;
    }
    void RequestStop() {
        stop_requested.store(true);
        wake.set();
    }
};

}  // namespace rv
