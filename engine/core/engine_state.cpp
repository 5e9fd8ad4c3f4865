/*
 * Holds the single engine state, created on first use, and resolves drive handles against its
 * table. A drive handle is kDriveHandleBase plus the slot number, and an empty slot resolves to
 * null.
 */
#include "core/engine_state.h"

namespace rv {

EngineState& Engine() {
    static EngineState state;
    return state;
}

bool EngineStarted() {
    return Engine().started.load();
}

uint64_t EngineCounterFrequency() {
    // Zero means that no frequency was stored; the system's own is used then.
    uint64_t f = Engine().counter_frequency.load(std::memory_order_relaxed);
    return f ? f : os::CounterFrequency();
}

DiscDrive* LookupDrive(int handle) {
    if (handle < kDriveHandleBase || handle >= kDriveHandleBase + kDriveSlots) return nullptr;
    return Engine().drives[static_cast<size_t>(handle - kDriveHandleBase)].get();
}

int DriveHandleOf(const DiscDrive* record) {
    const auto& drives = Engine().drives;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (record && drives[i].get() == record) return kDriveHandleBase + static_cast<int>(i);
    }
    // One past the last valid handle, which LookupDrive refuses.
    return kDriveHandleBase + kDriveSlots;
}

const char* DriveNameForTrace(int handle) {
    const DiscDrive* d = LookupDrive(handle);
    return d ? d->device_name : "(NULL)";
}

}  // namespace rv
