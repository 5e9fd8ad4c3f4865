// A drive's device as the transport reaches it: resolved once from its name when a drive
// handle is opened and kept in the drive's identity, so that no command searches the
// device table by name.
#pragma once

#include <cstdint>

namespace rv {

struct Device {
    char name[8];  // the device table's name, zero-terminated
    int32_t slot;  // its entry in the device table when it was resolved
};

}  // namespace rv
