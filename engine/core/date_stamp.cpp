/*
 * Formats a time with its zone offset in quarter hours: 3600 seconds give +04, and -18000 give
 * -20.
 */
#include "core/date_stamp.h"

#include <cstdio>

namespace rv {

std::string FormatDateStamp(const os::CalendarTime& utc, long local_offset_seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d:%03d %+03d", utc.year, utc.month,
                  utc.day, utc.hour, utc.minute, utc.second, 0,
                  static_cast<int>(local_offset_seconds / 900));
    return buf;
}

}  // namespace rv
