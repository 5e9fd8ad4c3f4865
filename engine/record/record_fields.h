// Atomic access to the drive record's fields that the layout writes and a recording reads
// and clears afterwards (the layer jump), and to its disc cache mark. The record stays a
// plain block (it is filled with 0xFF bytes when a handle opens), so these fields are
// reached through std::atomic_ref. A recording's own state lives in its job
// (record/record_job.h), not here.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/drive_record.h"

namespace rv {

template <typename T>
inline T LoadField(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreField(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

}  // namespace rv
