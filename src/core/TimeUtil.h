#pragma once
// Unix time in milliseconds, dates, and the spreadsheet-style date number. The current time comes only
// from engine::Date (injectable), never from the system clock.

#include <cstdint>

namespace kx {

// A date and time to the millisecond: a wall-clock reading in milliseconds since 1970-01-01 00:00:00
// on the date's own clock, and whether that clock is UTC or the device's local time. Local dates are
// converted with engine::Date::LocalOffsetMinutes() (one fixed offset; no daylight-saving rules).
struct DateTime {
  std::int64_t milliseconds = 0;
  bool isUtc = true;

  bool operator==(const DateTime&) const = default;
};

class TimeUtil {
 public:
  // The current Unix time in milliseconds (ToUnixTime of the current local date).
  static std::int64_t GetCurUnixTime();
  // Milliseconds from the epoch to the date taken as UTC. Dates hold whole milliseconds, so there is
  // nothing left to round.
  static std::int64_t ToUnixTime(const DateTime& date);
  // A UTC date; ArgumentOutOfRangeException outside 0001-01-01 .. 9999-12-31 23:59:59.999.
  static DateTime FromUnixTime(std::int64_t unixTime);
  // variantTime counts days since 1899-12-30 00:00 (the fraction is the time of day) in the zone
  // time_zone hours east of UTC; the result is Unix time in whole seconds. The two parts are cut to
  // 32-bit integers toward zero and added in 32 bits, so it only spans 1901-12-13 .. 2038-01-19: a
  // part outside the 32-bit range (or NaN) becomes INT32_MIN, as the platform's unchecked conversion
  // does on x86, and the sum wraps.
  static double Double2Time(double variantTime, int time_zone);
  // The millisecond part (0 to 999) of the current local time.
  static int GetCurrentMillSecondTime();

  static DateTime Now();     // the current local date
  static DateTime UtcNow();  // the current UTC date
};

}  // namespace kx
