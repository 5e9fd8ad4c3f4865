// The SCSI command transport: the route to the drives chosen once at engine start, its
// device table and the command execution. Its start and stop also open and close the
// named locks of the engine tables (core/table_locks.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/status.h"
#include "device/device_entry.h"
#include "platform/platform.h"

namespace rv {

class Route;

// Transport codes.
inline constexpr int kTransportNtDriver = 11;
inline constexpr int kTransportPassThrough = 12;
inline constexpr int kTransport9xDriver = 13;
inline constexpr int kTransportAspi = 14;
inline constexpr int kTransportHelper = 69;

inline constexpr uint32_t kDeviceLockWaitMs = 10000;

// Device names of the engine's own drivers and of the helper driver.
inline constexpr const char* kNtDriverDevice = "\\\\.\\RvWDMDevice0";
inline constexpr const char* k9xDriverDevice = "\\\\.\\RvVXD";
inline constexpr const char* kHelperDriverDevice = "\\\\.\\RvHelper";
inline constexpr const char* kAspiLibrary = "WNASPI32.DLL";

// Layout checksum before the first enumeration.
inline constexpr uint8_t kInitialLayoutSum = 0x45;

// Holds a named lock for one scope. Its holder may step out of the lock for a while and
// take it again (the enumeration does, around each INQUIRY); whatever it holds at the end
// of the scope is released there.
class ScopedHold {
  public:
    ScopedHold(os::NamedMutex& mutex, uint32_t wait_ms)
        : mutex_(mutex), wait_ms_(wait_ms), held_(mutex.wait(wait_ms)) {}
    ~ScopedHold() {
        if (held_) mutex_.release();
    }
    ScopedHold(const ScopedHold&) = delete;
    ScopedHold& operator=(const ScopedHold&) = delete;

    bool held() const { return held_; }
    void Release() {
        if (held_) mutex_.release();
        held_ = false;
    }
    // Takes the lock again after Release; false when it was not obtained in time.
    bool Retake() {
        if (!held_) held_ = mutex_.wait(wait_ms_);
        return held_;
    }

  private:
    os::NamedMutex& mutex_;
    uint32_t wait_ms_;
    bool held_;
};

// What a transport start takes from the system: the operating-system code and the
// route of each code. Tests put fakes in its place.
class RouteSystem {
  public:
    virtual ~RouteSystem() = default;
    // The operating-system code (RvGetOsVersion); 0 when unknown.
    virtual int OsCode();
    // Opens the route of `code`; null with *status kInternalError when its driver or
    // library cannot be opened, kParameterError for an unknown code.
    virtual std::unique_ptr<Route> Open(int code, int os_code, Status* status);
};

struct Transport {
    int code = 0;                                 // 0 = closed
    std::unique_ptr<os::NamedMutex> device_lock;  // "Rv pdp Mutex"
    std::unique_ptr<os::NamedMutex> clo_lock;     // "Rv clo Mutex"
    std::unique_ptr<os::NamedMutex> hm_lock;      // "Rv hm Mutex"
    std::array<DeviceEntry, kDeviceTableEntries> devices{};
    std::unique_ptr<Route> route;
    // The 8-bit sum of the usable entries' names and addresses after the last enumeration.
    uint8_t layout_sum = kInitialLayoutSum;
    // Null: the real system's routes.
    std::unique_ptr<RouteSystem> system;
};

Transport& EngineTransport();
bool TransportOpen();

// Starts the transport with `code`: kOk, or 21 (the route cannot be opened), 22 (unknown
// code or one that does not fit the operating system), 23 (a transport is open).
Status TransportStart(int code);
// Closes what the route opened and the named locks: kOk, or 23 when none is open.
Status TransportStop();

// Replaces the system's routes (null restores them); for tests. Only while closed.
void SetRouteSystem(std::unique_ptr<RouteSystem> system);

// Sends one command to the device `name` (resolved for this command alone): kOk (GOOD),
// 21, 23, 24 or a failed command's status.
Status ExecuteCommand(const char* name, const uint8_t* cdb, int cdb_length, int direction,
                      void* buffer, uint32_t length, uint32_t timeout_s);

// Copies device-table entry `index`: kOk, 23 (no transport), 24 (index outside 0 to 22
// or an empty entry), 21 (device-table lock not obtained). Outputs may be null.
Status DeviceTableEntry(int index, char name[8], int32_t* host, int32_t* target, int32_t* lun,
                        int32_t* bus_kind, bool* in_process = nullptr);

// Exclusive access to the device `name` (device/execute.h), resolved for this call alone.
Status ExclusiveAccess(const char* name, int mode);

// The device-table lock; null while no transport is open.
os::NamedMutex* DeviceTableLock();

}  // namespace rv
