// One entry of the transport's device table.
#pragma once

#include <cstdint>
#include <cstring>

namespace rv {

inline constexpr int kDeviceTableEntries = 24;
inline constexpr int kUsableDevices = 23;

// Bus kinds: the bus the system lists a drive under.
inline constexpr int32_t kBusScsi = 's';
inline constexpr int32_t kBusIde = 'a';
inline constexpr int32_t kBusUsb = 'u';
inline constexpr int32_t kBus1394 = 'f';
inline constexpr int32_t kBusDvdRam = 'x';

// The entry after the last found device is all zero.
struct DeviceEntry {
    char name[8];  // "D:" or "h%dt%d", zero-terminated
    int32_t host;
    int32_t target;
    int32_t lun;
    int32_t bus_kind;
    uint32_t alignment_mask;    // pass-through only
    intptr_t command_handle;    // pass-through only: opened for reading and writing; 0 = none
    intptr_t attribute_handle;  // pass-through only: opened for attribute access; 0 = none
    // A recorder the engine serves itself in-process (helper driver over virtual discs):
    // ready as soon as it answers, with nothing to settle after a long operation.
    bool in_process;
};

// Writes `name` into the entry, cut to 7 characters and zero-padded.
inline void SetEntryName(DeviceEntry& e, const char* name) {
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name, strnlen(name, sizeof e.name - 1));
}

}  // namespace rv
