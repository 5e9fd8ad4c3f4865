// The interface's process-wide state: the started flag, the drive table and the event
// table, which the exports work on. The tables of lower layers stay with their owners
// (the file table in core/source_files.h, its lock in core/table_locks.h, the EDC table
// in record/edc.h).
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "disc/disc_drive.h"
#include "platform/platform.h"

namespace rv {

inline constexpr int kDriveHandleBase = 26985;
inline constexpr int kDriveSlots = 128;
inline constexpr int kEventHandleBase = 201;
inline constexpr int kEventSlots = 32;

struct EngineState {
    std::atomic<bool> started{false};
    std::array<std::unique_ptr<DiscDrive>, kDriveSlots> drives;
    // Engine events (handles 201 + slot); empty = free. Every call takes its own reference
    // under events_lock, so an event closed while another thread waits on it is freed
    // once that wait has ended.
    os::Lock events_lock;
    std::array<std::shared_ptr<os::Event>, kEventSlots> events;
};

EngineState& Engine();

bool EngineStarted();

// The drive record of a handle, or null when the handle is out of range or its slot
// is empty.
DiscDrive* LookupDrive(int handle);
// Handle of a drive record: 26985 + its slot, or 26985 + 128 when it is not in the table.
int DriveHandleOf(const DiscDrive* record);
// Device name of a handle for trace lines: "(NULL)" when the handle is bad.
const char* DriveNameForTrace(int handle);

}  // namespace rv
