// The engine's per-drive record behind a drive handle. It is filled with 0xFF bytes
// when the handle is opened, so every numeric field reads -1 until its owner sets it.
#pragma once

#include <cstdint>

namespace rv {

struct DriveRecord {
    // Identity.
    char device_name[9];
    int32_t host;
    int32_t target;
    int32_t lun;
    int32_t bus_kind;
    // Recording: 0 or below when idle; above 0 once a recording has run.
    int32_t record_state;
};

}  // namespace rv
