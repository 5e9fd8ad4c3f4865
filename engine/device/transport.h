// The SCSI command transport: the route to the drives chosen once at engine start, its
// device table and the named locks of the engine tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/platform.h"

namespace rv {

// Transport codes.
inline constexpr int kTransportNtDriver = 11;
inline constexpr int kTransportPassThrough = 12;
inline constexpr int kTransport9xDriver = 13;
inline constexpr int kTransportAspi = 14;
inline constexpr int kTransportHelper = 69;

inline constexpr int kDeviceTableEntries = 24;
inline constexpr uint32_t kDeviceLockWaitMs = 10000;
inline constexpr uint32_t kTableLockWaitMs = 1000;

// Device names of the engine's own drivers.
inline constexpr const char* kNtDriverDevice = "\\\\.\\RvWDMDevice0";
inline constexpr const char* k9xDriverDevice = "\\\\.\\RvVXD";
inline constexpr const char* kHelperDriverDevice = "\\\\.\\RvHelper";
inline constexpr const char* kAspiLibrary = "WNASPI32.DLL";

// One device table entry; the entry after the last found device is all zero.
struct DeviceEntry {
    char name[8];
    int32_t host;
    int32_t target;
    int32_t lun;
    int32_t bus_kind;
    uint32_t alignment_mask;    // pass-through only
    intptr_t command_handle;    // pass-through only: the drive opened for reading and writing
    intptr_t attribute_handle;  // pass-through only: the drive opened for attribute access
};

struct Transport {
    int code = 0;  // 0 = closed
    std::unique_ptr<os::NamedMutex> device_lock;  // "Rv pdp Mutex"
    std::unique_ptr<os::NamedMutex> file_lock;    // "Rv hf Mutex"
    std::unique_ptr<os::NamedMutex> event_lock;   // "Rv he Mutex"
    std::unique_ptr<os::NamedMutex> clo_lock;     // "Rv clo Mutex"
    std::unique_ptr<os::NamedMutex> hm_lock;      // "Rv hm Mutex"
    std::array<DeviceEntry, kDeviceTableEntries> devices{};
    // What the route opened at start: a driver device, or the ASPI library and its two
    // entry points.
    intptr_t driver_device = -1;
    void* aspi_library = nullptr;
    void* aspi_support_info = nullptr;
    void* aspi_send_command = nullptr;
};

Transport& EngineTransport();
bool TransportOpen();

// Starts the transport with `code`: 0, or 21 (the route cannot be opened), 22 (unknown
// code or one that does not fit the operating system), 23 (a transport is open).
int TransportStart(int code);
// Closes what the route opened and the named locks: 0, or 23 when none is open.
int TransportStop();

// The named table locks; null while no transport is open.
os::NamedMutex* DeviceTableLock();
os::NamedMutex* FileTableLock();
os::NamedMutex* EventTableLock();

}  // namespace rv
