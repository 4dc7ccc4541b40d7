/*
 * Checks clock readings and date conversions without the real clock. The fixture installs a source
 * that returns m_now, so a test moves time by assigning that field, and it sets the local offset
 * to eight hours ahead of UTC. Readings are in milliseconds since 1970, while Double2Time turns
 * day numbers into seconds and needs no clock, so its test stands outside the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/Exceptions.h"
#include "core/TimeUtil.h"
#include "engine/core/Date.h"

namespace {

using kx::DateTime;
using kx::TimeUtil;

class TimeUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Date::SetSource([this] { return m_now; });
    engine::Date::SetLocalOffsetMinutes(8 * 60);
  }
  // The source captured this, so it has to be removed before the fixture object goes away.
  void TearDown() override { engine::Date::ResetSource(); }
  std::int64_t m_now = 1700000000123;  // 2023-11-14 22:13:20.123 UTC
};

TEST_F(TimeUtilTest, CurrentTimeComesFromTheInjectedDate) {
  EXPECT_EQ(TimeUtil::GetCurUnixTime(), 1700000000123);
  EXPECT_EQ(TimeUtil::GetCurrentMillSecondTime(), 123);
  // A local date stores milliseconds already shifted by the offset, here by 28,800,000, and isUtc
  // tells the two forms apart.
  EXPECT_EQ(TimeUtil::Now(), (DateTime{1700000000123 + 8 * 3600 * 1000, false}));
  EXPECT_EQ(TimeUtil::UtcNow(), (DateTime{1700000000123, true}));
  m_now = -1;  // 1969-12-31 23:59:59.999
  EXPECT_EQ(TimeUtil::GetCurUnixTime(), -1);
  // The millisecond part stays within 0 to 999 before 1970 too: -1 gives 999 and not -1.
  EXPECT_EQ(TimeUtil::GetCurrentMillSecondTime(), 999);
  // Unix time must not follow the local offset, so 1000 comes back unchanged at -330 minutes.
  engine::Date::SetLocalOffsetMinutes(-330);
  m_now = 1000;
  EXPECT_EQ(TimeUtil::GetCurUnixTime(), 1000);
}

TEST_F(TimeUtilTest, LocalDatesAreConvertedWithTheDeviceOffset) {
  // Eight in the morning local time is midnight UTC, so the offset is taken off and gives 0; the
  // same number marked as UTC passes through as it is.
  EXPECT_EQ(TimeUtil::ToUnixTime(DateTime{8 * 3600 * 1000, false}), 0);
  EXPECT_EQ(TimeUtil::ToUnixTime(DateTime{8 * 3600 * 1000, true}), 8 * 3600 * 1000);
}

TEST_F(TimeUtilTest, FromUnixTimeRoundTripsOverTheWholeRange) {
  const std::int64_t values[] = {0, 1, -1, 1700000000123, -62135596800000, 253402300799999, 2147483647000,
                                 -2208988800000};
  for (std::int64_t x : values) {
    const DateTime date = TimeUtil::FromUnixTime(x);
    EXPECT_TRUE(date.isUtc);
    EXPECT_EQ(TimeUtil::ToUnixTime(date), x);
  }
  // The accepted range is closed: its last and first milliseconds round-trip above, and one step
  // past either end throws.
  EXPECT_THROW(TimeUtil::FromUnixTime(253402300800000), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(TimeUtil::FromUnixTime(-62135596800001), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(TimeUtil::FromUnixTime(std::numeric_limits<std::int64_t>::max()), kx::ArgumentOutOfRangeException);
}

TEST(TimeUtilDouble2TimeTest, DateNumbersToUnixSeconds) {
  struct Case {
    double variant;
    int zone;
    double seconds;
  };
  // Day 25569 is the epoch. Half a day later is 43200 seconds, and zone 8 takes off 28800, leaving
  // 14400. For 25568.5 the whole day is -1, so -86400 + 43200 gives -43200.
  const Case cases[] = {
      {25569.5, 0, 43200},
      {25569.5, 8, 14400},
      {25569.0, 0, 0},
      {25569.0, -5, 18000},
      {25569.75, 0, 64800},
      {45000.25, 0, 1678838400 + 21600},  // 2023-03-15 06:00 UTC
      {25568.5, 0, -43200},               // the day before the epoch: floor, then a positive fraction
      {18264.5, 1, -631112400},           // 1950-01-01 12:00 at UTC+1
      {50424.0, 0, 2147472000},           // 2038-01-19 00:00, the last day in range
  };
  for (const auto& c : cases) EXPECT_EQ(TimeUtil::Double2Time(c.variant, c.zone), c.seconds) << c.variant;
  // Outside 1901-12-13 .. 2038-01-19 the day part leaves the 32-bit range and becomes INT32_MIN.
  EXPECT_EQ(TimeUtil::Double2Time(50425.0, 0), -2147483648.0);
  // Only the day part becomes INT32_MIN; the half day is still added afterwards as 43200 seconds.
  EXPECT_EQ(TimeUtil::Double2Time(2.5, 0), -2147483648.0 + 43200);
}

}  // namespace
