// The engine's process-wide state: the started flag and the fixed tables that every
// engine function works on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "disc/disc_drive.h"
#include "platform/platform.h"

namespace rv {

inline constexpr const char* kBuildText = "2.0.329";

inline constexpr int kDriveHandleBase = 26985;
inline constexpr int kDriveSlots = 128;
inline constexpr int kEventHandleBase = 201;
inline constexpr int kEventSlots = 32;

// One open engine file and its position (kept here: seeks from the current position and
// from the end are computed by the engine).
struct EngineFile {
    os::File file;
    uint64_t position = 0;
};

struct EngineState {
    std::atomic<bool> started{false};
    std::array<std::unique_ptr<DiscDrive>, kDriveSlots> drives;
    // Engine events (handles 201 + slot); empty = free. Every call takes its own reference
    // under events_lock, so an event closed while another thread waits on it is freed
    // once that wait has ended.
    os::Lock events_lock;
    std::array<std::shared_ptr<os::Event>, kEventSlots> events;
    std::atomic<uint64_t> counter_frequency{0};
    // Engine file slots (1001 + slot); null = free.
    std::array<std::unique_ptr<EngineFile>, 32> files;
    // EDC table of the raw CD sector encoder; entry 0 stays -1 until built.
    std::array<uint32_t, 256> edc_table = MakeUnbuiltEdcTable();

  private:
    static std::array<uint32_t, 256> MakeUnbuiltEdcTable() {
        std::array<uint32_t, 256> t{};
        t[0] = 0xFFFFFFFFu;
        return t;
    }
};

EngineState& Engine();

bool EngineStarted();

// Counter frequency read when the transport started (the system's own before that).
uint64_t EngineCounterFrequency();

// The drive record of a handle, or null when the handle is out of range or its slot
// is empty.
DiscDrive* LookupDrive(int handle);
// Handle of a drive record: 26985 + its slot, or 26985 + 128 when it is not in the table.
int DriveHandleOf(const DiscDrive* record);
// Device name of a handle for trace lines: "(NULL)" when the handle is bad.
const char* DriveNameForTrace(int handle);

}  // namespace rv
