// One route to the drives (own driver, pass-through, ASPI, helper driver): how it lists
// its devices, carries a command and switches exclusive access. The transport chooses
// one route at start and keeps it for the life of the engine.
#pragma once

#include <cstdint>
#include <string>

#include "device/command_result.h"
#include "device/device_entry.h"
#include "platform/platform.h"

namespace rv {

// One command: block, direction (kDataIn, kDataOut, kNoData), buffer, time-out.
struct ScsiCommand {
    const uint8_t* cdb = nullptr;
    int cdb_length = 0;
    int direction = 3;
    void* buffer = nullptr;
    uint32_t length = 0;
    uint32_t timeout_s = 0;
    uint8_t opcode() const { return cdb ? cdb[0] : 0; }
};

// Receives the candidate devices of an enumeration one at a time.
class CandidateSink {
  public:
    virtual ~CandidateSink() = default;
    // Offers one device; returns its table entry when it was kept (INQUIRY succeeded, a
    // CD/DVD device, not a "VOBID" virtual drive), else null. A route may still rename
    // a kept entry.
    virtual DeviceEntry* offer(const DeviceEntry& candidate) = 0;
    // True while the table has room and the device-table lock is held.
    virtual bool open() const = 0;
    // True when a device of this name is already in the table.
    virtual bool taken(const std::string& name) const = 0;
};

class Route {
  public:
    virtual ~Route() = default;
    // Offers every device the route reaches to `sink`; 0, or 21 when the route's device
    // list cannot be read.
    virtual Status enumerate(CandidateSink& sink) = 0;
    // Carries `command` to the device of `entry` (a copy of its table entry).
    virtual CommandResult execute(const DeviceEntry& entry, const ScsiCommand& command) = 0;
    // True when a command must be carried with the device-table lock held, because
    // exclusive() replaces the handles the command uses.
    virtual bool sends_under_table_lock() const { return false; }
    // Takes the drive away from the system's media handling (mode 1) or gives it back
    // (mode 2). Called with the device-table lock held.
    virtual Status exclusive(DeviceEntry& entry, int mode) = 0;
    // Lets go of what an entry holds (pass-through handles) before the table is cleared.
    virtual void forget(DeviceEntry& /*entry*/) {}
};

}  // namespace rv
