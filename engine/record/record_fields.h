// Atomic access to the recording fields of a drive record, which the caller's thread,
// the record thread and the input thread share. The record itself stays a plain block
// (it is filled with 0xFF bytes when a handle opens), so the fields are reached through
// std::atomic_ref.
#pragma once

#include <atomic>
#include <cstdint>

namespace rv {

template <typename T>
inline T LoadField(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreField(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <typename T>
inline void AddField(T& field, T delta) {
    std::atomic_ref<T>(field).fetch_add(delta, std::memory_order_acq_rel);
}

// Record states.
inline constexpr int32_t kRecordNever = -1;
inline constexpr int32_t kRecordStarting = 0;
inline constexpr int32_t kRecordRunning = 1;
inline constexpr int32_t kRecordDone = 2;
inline constexpr int32_t kRecordStopped = 3;
inline constexpr int32_t kRecordFailed = 4;

// Phases.
inline constexpr int32_t kPhasePreparing = 1001;
inline constexpr int32_t kPhaseFlushing = 1004;
inline constexpr int32_t kPhaseClosing = 1005;
inline constexpr int32_t kPhaseEnding = 1006;

}  // namespace rv
