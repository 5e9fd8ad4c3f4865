// Dates as the disc formats record them: local time with the zone's standard offset.
#pragma once

#include <cstdint>

namespace rv {

// The local time rules the dates are written in.
class TimeZone {
  public:
    virtual ~TimeZone() = default;
    // Local standard time minus universal time, for the present moment.
    virtual long StandardOffsetSeconds() const = 0;
    // Whether daylight-saving time is in force at `t` (seconds since 1970 UTC).
    virtual bool InDaylightTime(int64_t t) const = 0;
};

// The C runtime's local time rules.
const TimeZone& SystemTimeZone();

// A zone with a fixed standard offset, in daylight time or not throughout.
class FixedTimeZone : public TimeZone {
  public:
    FixedTimeZone(long standard_offset_seconds, bool in_daylight)
        : offset_(standard_offset_seconds), daylight_(in_daylight) {}
    long StandardOffsetSeconds() const override { return offset_; }
    bool InDaylightTime(int64_t) const override { return daylight_; }

  private:
    long offset_;
    bool daylight_;
};

struct CivilTime {
    int year, month, day, hour, minute, second;  // month 1-12
};
CivilTime CivilFromSeconds(int64_t t);
int64_t SecondsFromCivil(const CivilTime& c);

// Dates of one image: the standard offset taken once, daylight time per date.
class DiscClock {
  public:
    explicit DiscClock(const TimeZone& zone)
        : zone_(zone), standard_(zone.StandardOffsetSeconds()) {}

    // ECMA-119 9.1.5 directory record date: years since 1900, month, day, hour, minute,
    // second, offset in 15-minute units (the standard offset + 4 in daylight time).
    void RecordDate(int64_t t, uint8_t out[7]) const;
    // ECMA-119 8.4.26.1 volume descriptor date: 16 digits of local standard time
    // (hundredths 00), then the standard offset in 15-minute units.
    void VolumeDate(int64_t t, uint8_t out[17]) const;
    // ECMA-167 1/7.3 timestamp: type 1 local time with the offset in minutes (the
    // standard offset + 60 in daylight time).
    void UdfTimestamp(int64_t t, uint8_t out[12]) const;

  private:
    const TimeZone& zone_;
    long standard_;
};

}  // namespace rv
