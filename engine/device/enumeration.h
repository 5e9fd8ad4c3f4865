// Drive enumeration: fills the transport's device table with every CD/DVD device the
// route reaches, sorted by name, and tells whether the layout changed.
#pragma once

#include <cstdint>

#include "core/status.h"

namespace rv {

// kOk (same layout as before), kLayoutChanged, 21 (device-table lock lost, or the route's
// device list could not be read: the table is left cleared), 23 (no transport).
Status EnumerateDevices(int* count);

// The 8-bit sum of the first 20 bytes (name, host, target, LUN) of the usable entries.
uint8_t LayoutSum();

}  // namespace rv
