// The engine's date-time stamp: universal time and the local zone in quarter hours.
#pragma once

#include <string>

#include "platform/platform.h"

namespace rv {

// "%04d-%02d-%02d %02d:%02d:%02d:%03d %+03d" with the milliseconds always 000.
std::string FormatDateStamp(const os::CalendarTime& utc, long local_offset_seconds);

}  // namespace rv
