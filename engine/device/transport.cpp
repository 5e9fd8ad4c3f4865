/*
 * Keeps the engine's single Transport: the chosen route, its device table and the named locks. A
 * start creates the locks, clears the tables and opens the route, and sets code only once all that
 * has worked; the other calls take a non-zero code as the sign of an open transport. A command
 * finds its device's entry under the device-table lock and passes a copy of it to the route. A
 * stop releases the entries, the route and the locks, after which a new start is possible.
 */
#include "device/transport.h"

#include <cstring>

#include "core/os_version.h"
#include "core/source_files.h"
#include "core/table_locks.h"
#include "core/trace.h"
#include "device/execute.h"
#include "device/route_factory.h"

namespace rv {

namespace {

// Shared by a failed start and a stop, so both end with the three lock pointers null and the table
// locks closed.
void CloseLocks(Transport& t) {
    t.device_lock.reset();
    CloseTableLocks();
    t.clo_lock.reset();
    t.hm_lock.reset();
}

RouteSystem& SystemOf(Transport& t) {
    static RouteSystem real;
    return t.system ? *t.system : real;
}

// The entry named `name` (exact, case-sensitive); the search stops at the first empty
// name. Called with the device-table lock held.
DeviceEntry* FindEntry(Transport& t, const char* name) {
    for (int i = 0; i < kUsableDevices && t.devices[i].name[0]; ++i) {
        // strncmp looks no further than the field's size, so the length test below is what keeps a
        // longer name from matching an entry that fills the field.
        if (std::strncmp(t.devices[i].name, name, sizeof t.devices[i].name) == 0 &&
            std::strlen(name) < sizeof t.devices[i].name) {
            return &t.devices[i];
        }
    }
    return nullptr;
}

// The entry of a resolved device: the one it was resolved to while that entry still
// holds it, else (after an enumeration moved it) the entry of that name. Called with the
// device-table lock held.
DeviceEntry* EntryOf(Transport& t, const Device& device) {
    if (device.slot >= 0 && device.slot < kUsableDevices) {
        DeviceEntry& e = t.devices[static_cast<size_t>(device.slot)];
        // The whole field is compared, bytes after the terminator included; this works because
        // ResolveDevice copied the whole field.
        if (e.name[0] && std::memcmp(e.name, device.name, sizeof e.name) == 0) return &e;
    }
    // The extra zero byte ends the string even if the name fills its field.
    char name[sizeof device.name + 1] = {};
    std::memcpy(name, device.name, sizeof device.name);
    return FindEntry(t, name);
}

}  // namespace

int RouteSystem::OsCode() {
    int os_code = 0;
    return Ok(StatusOf(QueryOsVersion(&os_code, nullptr))) ? os_code : 0;
}

std::unique_ptr<Route> RouteSystem::Open(int code, int os_code, Status* status) {
    return OpenSystemRoute(code, os_code, status);
}

Transport& EngineTransport() {
    static Transport transport;
    return transport;
}

bool TransportOpen() {
    return EngineTransport().code != 0;
}

void SetRouteSystem(std::unique_ptr<RouteSystem> system) {
    Transport& t = EngineTransport();
    // While a transport is open the new system is dropped and the current one stays.
    if (t.code == 0) t.system = std::move(system);
}

Status TransportStart(int code) {
    Transport& t = EngineTransport();
    if (t.code != 0) return Status::kSequenceError;

    t.device_lock = std::make_unique<os::NamedMutex>("Rv pdp Mutex");
    OpenTableLocks();
    t.clo_lock = std::make_unique<os::NamedMutex>("Rv clo Mutex");
    t.hm_lock = std::make_unique<os::NamedMutex>("Rv hm Mutex");
    std::memset(t.devices.data(), 0, sizeof(DeviceEntry) * t.devices.size());
    t.layout_sum = kInitialLayoutSum;
    ClearFileTable();
    ReadCounterFrequency();
    RouteSystem& system = SystemOf(t);
    const int os_code = system.OsCode();

    Status status = Status::kOk;
    if (code != kTransportNtDriver && code != kTransportPassThrough && code != kTransport9xDriver &&
        code != kTransportAspi && code != kTransportHelper) {
        status = Status::kParameterError;
    } else if ((code == kTransport9xDriver && os_code > 1100) ||
               (code == kTransportPassThrough && os_code < 2000)) {
        // An os_code of 0 (unknown) passes the first test but fails the second, as 0 is below
        // 2000: the 9x driver may then be tried, pass-through may not.
        status = Status::kParameterError;
    } else {
        t.route = system.Open(code, os_code, &status);
        // Covers a RouteSystem that returns null without setting a status, so code is never set
        // without a route.
        if (!t.route && Ok(status)) status = Status::kInternalError;
    }
    if (Failed(status)) {
        // Open may have returned a route together with a failed status; it must not outlive the
        // failed start.
        t.route.reset();
        CloseLocks(t);
        return status;
    }
    t.code = code;
    return Status::kOk;
}

Status TransportStop() {
    Transport& t = EngineTransport();
    if (t.code == 0) return Status::kSequenceError;
    // forget needs both the live route and the handles in the entries, so it runs before the table
    // is zeroed and the route destroyed.
    for (auto& e : t.devices) t.route->forget(e);
    std::memset(t.devices.data(), 0, sizeof(DeviceEntry) * t.devices.size());
    t.route.reset();
    CloseLocks(t);
    t.code = 0;
    return Status::kOk;
}

Status ResolveDevice(const char* name, Device* out) {
    Transport& t = EngineTransport();
    if (t.code == 0 || !t.route) return Status::kSequenceError;
    os::MutexLock lock(*t.device_lock, kDeviceLockWaitMs);
    if (!lock.held()) return Status::kInternalError;
    const DeviceEntry* found = name ? FindEntry(t, name) : nullptr;
    if (!found) return Status::kDriveNotFound;
    std::memcpy(out->name, found->name, sizeof out->name);
    // The slot is only a hint once the lock is released, since an enumeration can move entries;
    // EntryOf checks it against the name before using it.
    out->slot = static_cast<int32_t>(found - t.devices.data());
    return Status::kOk;
}

CommandResult Execute(const Device& device, const ScsiCommand& command) {
    Transport& t = EngineTransport();
    if (t.code == 0 || !t.route) return CommandResult::Of(Status::kSequenceError);
    DeviceEntry entry;
    {
        os::MutexLock lock(*t.device_lock, kDeviceLockWaitMs);
        if (!lock.held()) return CommandResult::Of(Status::kInternalError);
        const DeviceEntry* found = EntryOf(t, device);
        if (!found) return CommandResult::Of(Status::kDriveNotFound);
        // The copy lets the command run after the lock is released without reading a table that
        // may be changing.
        entry = *found;
        // Returning from inside this scope keeps the lock until the command has finished, so
        // exclusive cannot close the handle under it.
        if (t.route->sends_under_table_lock()) return t.route->execute(entry, command);
    }
    // Other routes run unlocked, so a long command does not keep the table from other callers.
    return t.route->execute(entry, command);
}

Status ExecuteCommand(const char* name, const uint8_t* cdb, int cdb_length, int direction,
                      void* buffer, uint32_t length, uint32_t timeout_s) {
    Device device{};
    if (const Status s = ResolveDevice(name, &device); Failed(s)) return s;
    ScsiCommand command;
    command.cdb = cdb;
    command.cdb_length = cdb_length;
    command.direction = direction;
    command.buffer = buffer;
    command.length = length;
    command.timeout_s = timeout_s;
    // The return type reduces the CommandResult to its Status.
    return Execute(device, command);
}

Status DeviceTableEntry(int index, char name[8], int32_t* host, int32_t* target, int32_t* lun,
                        int32_t* bus_kind, bool* in_process) {
    Transport& t = EngineTransport();
    if (t.code == 0) return Status::kSequenceError;
    if (index < 0 || index >= kUsableDevices) return Status::kDriveNotFound;
    os::MutexLock lock(*t.device_lock, kDeviceLockWaitMs);
    if (!lock.held()) return Status::kInternalError;
    const DeviceEntry& e = t.devices[static_cast<size_t>(index)];
    // Outputs are written only after this last check, so a failed call leaves them untouched.
    if (!e.name[0]) return Status::kDriveNotFound;
    if (name) std::memcpy(name, e.name, sizeof e.name);
    if (host) *host = e.host;
    if (target) *target = e.target;
    if (lun) *lun = e.lun;
    if (bus_kind) *bus_kind = e.bus_kind;
    if (in_process) *in_process = e.in_process;
    return Status::kOk;
}

Status ExclusiveAccess(const Device& device, int mode) {
    Transport& t = EngineTransport();
    if (t.code == 0 || !t.route) return Status::kSequenceError;
    os::MutexLock lock(*t.device_lock, kDeviceLockWaitMs);
    if (!lock.held()) return Status::kInternalError;
    DeviceEntry* entry = EntryOf(t, device);
    if (!entry) return Status::kDriveNotFound;
    // The route gets the table's own entry, not a copy as in Execute, because it may replace the
    // handle stored there.
    return t.route->exclusive(*entry, mode);
}

Status ExclusiveAccess(const char* name, int mode) {
    Device device{};
    if (const Status s = ResolveDevice(name, &device); Failed(s)) return s;
    return ExclusiveAccess(device, mode);
}

os::NamedMutex* DeviceTableLock() {
    // The pointer is borrowed and dies with TransportStop, so it should not be kept across a stop.
    return EngineTransport().device_lock.get();
}

}  // namespace rv
