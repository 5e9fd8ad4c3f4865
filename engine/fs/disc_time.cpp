/*
 * Converts seconds since 1970 UTC to calendar fields and packs them into the date layouts of ISO
 * 9660 and UDF. The C runtime is asked only for the zone offset and daylight state; the calendar
 * arithmetic is done here in 64-bit integers. Each date writer shifts the time by the offset
 * first, then splits it with CivilFromSeconds, so the fields and the recorded offset describe the
 * same instant.
 */
#include "fs/disc_time.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace rv {

namespace {

constexpr int64_t kDay = 86400;

// The Windows call takes its arguments in the opposite order and returns an error number, where
// the POSIX one returns a pointer.
bool LocalCalendar(int64_t t, std::tm* out) {
    std::time_t tt = static_cast<std::time_t>(t);
#if defined(_WIN32)
    return localtime_s(out, &tt) == 0;
#else
    return localtime_r(&tt, out) != nullptr;
#endif
}

bool UtcCalendar(int64_t t, std::tm* out) {
    std::time_t tt = static_cast<std::time_t>(t);
#if defined(_WIN32)
    return gmtime_s(out, &tt) == 0;
#else
    return gmtime_r(&tt, out) != nullptr;
#endif
}

int64_t SecondsOf(const std::tm& tm) {
    return SecondsFromCivil(
        {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

class RuntimeTimeZone : public TimeZone {
  public:
    // Reads both calendars of one instant as if they were UTC and subtracts. Daylight time is then
    // removed: one hour east in summer gives 7200 - 3600 = 3600. A failed conversion gives 0.
    long StandardOffsetSeconds() const override {
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        std::tm local{}, utc{};
        if (!LocalCalendar(now, &local) || !UtcCalendar(now, &utc)) return 0;
        int64_t diff = SecondsOf(local) - SecondsOf(utc);
        if (local.tm_isdst > 0) diff -= 3600;
        return static_cast<long>(diff);
    }
    // A negative tm_isdst means unknown and counts as standard time.
    bool InDaylightTime(int64_t t) const override {
        std::tm local{};
        return LocalCalendar(t, &local) && local.tm_isdst > 0;
    }
};

}  // namespace

const TimeZone& SystemTimeZone() {
    static const RuntimeTimeZone zone;
    return zone;
}

// Days from civil and back: the proleptic Gregorian calendar (H. Hinnant's algorithms).
int64_t SecondsFromCivil(const CivilTime& c) {
    // Years are counted from March, which puts the leap day at the end of the year.
    int64_t y = c.year - (c.month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t mp = (c.month + 9) % 12;
    // The fraction gives the days before month `mp`, with March as 0: April gives 155 / 5 = 31.
    int64_t doy = (153 * mp + 2) / 5 + c.day - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years; 719468 moves day 0 from 1 March of year 0 to 1 January
    // 1970.
    int64_t days = era * 146097 + doe - 719468;
    return days * kDay + c.hour * 3600 + c.minute * 60 + c.second;
}

CivilTime CivilFromSeconds(int64_t t) {
    // Rounds down for negative times too, so `secs` stays within 0 to 86399: -1 gives day -1 and
    // second 86399.
    int64_t days = t >= 0 ? t / kDay : (t - kDay + 1) / kDay;
    int64_t secs = t - days * kDay;
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {static_cast<int>(y),
            static_cast<int>(m),
            static_cast<int>(d),
            static_cast<int>(secs / 3600),
            static_cast<int>(secs % 3600 / 60),
            static_cast<int>(secs % 60)};
}

void DiscClock::RecordDate(int64_t t, uint8_t out[7]) const {
    bool dst = zone_.InDaylightTime(t);
    CivilTime c = CivilFromSeconds(t + standard_ + (dst ? 3600 : 0));
    out[0] = static_cast<uint8_t>(c.year - 1900);
    out[1] = static_cast<uint8_t>(c.month);
    out[2] = static_cast<uint8_t>(c.day);
    out[3] = static_cast<uint8_t>(c.hour);
    out[4] = static_cast<uint8_t>(c.minute);
    out[5] = static_cast<uint8_t>(c.second);
    // A signed count stored in one byte: -18000 seconds gives -20, or 0xEC.
    out[6] = static_cast<uint8_t>(static_cast<int8_t>(standard_ / 900 + (dst ? 4 : 0)));
}

// Daylight time is left out of both the digits and the offset, so the two still agree in summer.
void DiscClock::VolumeDate(int64_t t, uint8_t out[17]) const {
    CivilTime c = CivilFromSeconds(t + standard_);
    char digits[40];
    std::snprintf(digits, sizeof digits, "%4d%02d%02d%02d%02d%02d00", c.year % 10000, c.month,
                  c.day, c.hour, c.minute, c.second);
    std::memcpy(out, digits, 16);
    out[16] = static_cast<uint8_t>(static_cast<int8_t>(standard_ / 900));
}

void DiscClock::UdfTimestamp(int64_t t, uint8_t out[12]) const {
    bool dst = zone_.InDaylightTime(t);
    long minutes = standard_ / 60 + (dst ? 60 : 0);
    CivilTime c = CivilFromSeconds(t + standard_ + (dst ? 3600 : 0));
    // The type sits in the top four bits and the signed minutes in the low twelve: -300 gives
    // 0x1ED4.
    uint16_t type_zone = static_cast<uint16_t>(0x1000 | (static_cast<uint32_t>(minutes) & 0xFFF));
    out[0] = static_cast<uint8_t>(type_zone);
    out[1] = static_cast<uint8_t>(type_zone >> 8);
    out[2] = static_cast<uint8_t>(c.year);
    out[3] = static_cast<uint8_t>(c.year >> 8);
    out[4] = static_cast<uint8_t>(c.month);
    out[5] = static_cast<uint8_t>(c.day);
    out[6] = static_cast<uint8_t>(c.hour);
    out[7] = static_cast<uint8_t>(c.minute);
    out[8] = static_cast<uint8_t>(c.second);
    out[9] = out[10] = out[11] = 0;
}

}  // namespace rv
