/*
 * Converts between Unix milliseconds, dates flagged as UTC or local, and day-count numbers. A
 * local date carries the zone offset inside its millisecond count: Now adds it and ToUnixTime
 * takes it off again, so GetCurUnixTime comes back to plain Unix time. Double2Time stands apart,
 * working in seconds with 32-bit wrapping arithmetic. Nothing here keeps state between calls.
 */
#include "core/TimeUtil.h"

#include <cmath>
#include <limits>

#include "core/Exceptions.h"
#include "engine/core/Date.h"

namespace kx {

namespace {

constexpr std::int64_t kMillisPerMinute = 60 * 1000;
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59.999 as Unix milliseconds: the representable dates.
constexpr std::int64_t kMinUnixMillis = -62135596800000;
constexpr std::int64_t kMaxUnixMillis = 253402300799999;
// Seconds from 1899-12-30 to 1970-01-01 (25569 days).
constexpr std::int64_t kVariantEpochSeconds = 2209161600;

// Widened to 64 bits before the multiplication; an offset of 480 minutes gives 28800000.
std::int64_t LocalOffsetMillis() { return std::int64_t{engine::Date::LocalOffsetMinutes()} * kMillisPerMinute; }

// The unchecked double-to-int conversion of the platform on x86: out of range (and NaN) gives
// INT32_MIN.
std::int32_t TruncateToInt32(double value) {
  // Written as a negated range test so that NaN, which fails both comparisons, takes this branch
  // too. The bounds are open because truncation still brings 2147483647.9 into range.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Goes through unsigned because signed overflow is undefined behaviour, while unsigned arithmetic
// wraps.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingMultiply(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

DateTime TimeUtil::Now() { return DateTime{engine::Date::UnixMillisecondsNow() + LocalOffsetMillis(), false}; }

DateTime TimeUtil::UtcNow() { return DateTime{engine::Date::UnixMillisecondsNow(), true}; }

std::int64_t TimeUtil::GetCurUnixTime() { return ToUnixTime(Now()); }

std::int64_t TimeUtil::ToUnixTime(const DateTime& date) {
  return date.isUtc ? date.milliseconds : date.milliseconds - LocalOffsetMillis();
}

DateTime TimeUtil::FromUnixTime(std::int64_t unixTime) {
  if (unixTime < kMinUnixMillis || unixTime > kMaxUnixMillis) {
    throw ArgumentOutOfRangeException("The added or subtracted value results in an un-representable DateTime.",
                                      "value");
  }
  return DateTime{unixTime, true};
}

double TimeUtil::Double2Time(double variantTime, int time_zone) {
  // Floor, not truncation, keeps the fraction in 0 to 1 for negative input: -0.25 splits into day
  // -1 and 0.75.
  const double whole = std::floor(variantTime);
  const double fraction = variantTime - whole;
  // For 25569.5 in zone 8, days becomes -28800 and seconds 43200, giving 14400.
  const std::int64_t zoneStart = kVariantEpochSeconds + WrappingMultiply(time_zone, 3600);
  const std::int32_t days = TruncateToInt32(whole * 86400 - static_cast<double>(zoneStart));
  const std::int32_t seconds = TruncateToInt32(fraction * 86400);
  return static_cast<double>(WrappingAdd(days, seconds));
}

int TimeUtil::GetCurrentMillSecondTime() {
  const std::int64_t local = Now().milliseconds;
  const auto part = static_cast<int>(local % 1000);
  // The remainder is negative for readings before 1970: -1 becomes 999.
  return part < 0 ? part + 1000 : part;
}

}  // namespace kx
