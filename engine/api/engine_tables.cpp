/*
 * Turns interface handles into drive records and back, over one process-wide state built on first
 * use. A drive's handle is 26985 plus its slot, so 26987 means slot 2. The drive lookups take no
 * lock.
 */
#include "api/engine_tables.h"

namespace rv {

EngineState& Engine() {
    static EngineState state;
    return state;
}

bool EngineStarted() {
    return Engine().started.load();
}

DiscDrive* LookupDrive(int handle) {
    if (handle < kDriveHandleBase || handle >= kDriveHandleBase + kDriveSlots) return nullptr;
    return Engine().drives[static_cast<size_t>(handle - kDriveHandleBase)].get();
}

int DriveHandleOf(const DiscDrive* record) {
    const auto& drives = Engine().drives;
    for (size_t i = 0; i < drives.size(); ++i) {
        // The test of record keeps a null pointer from matching the first empty slot.
        if (record && drives[i].get() == record) return kDriveHandleBase + static_cast<int>(i);
    }
    return kDriveHandleBase + kDriveSlots;
}

const char* DriveNameForTrace(int handle) {
    const DiscDrive* d = LookupDrive(handle);
    return d ? d->device_name : "(NULL)";
}

}  // namespace rv
