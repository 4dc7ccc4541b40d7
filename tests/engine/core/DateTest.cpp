/*
 * Tests the replaceable clock and local time offset behind Date. Both are static state, so each
 * test ends with ResetSource, which returns to the system clock and the machine's own offset. The
 * time zone tests also change the TZ variable of the process and must put it back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "engine/core/Date.h"

namespace {

using engine::Date;

std::int64_t SystemMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class DateTest : public ::testing::Test {
 protected:
  void TearDown() override { Date::ResetSource(); }
};

TEST_F(DateTest, DefaultSourceIsTheSystemClockInMilliseconds) {
  // Reading the clock on both sides brackets the value, so no tolerance is needed.
  const std::int64_t before = SystemMilliseconds();
  const std::int64_t now = Date::UnixMillisecondsNow();
  const std::int64_t after = SystemMilliseconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST_F(DateTest, InjectedSourceIsUsedUntilReset) {
  std::int64_t next = 1'700'000'000'000;
  // Counts up on each call and is captured by reference, so "next" also shows how often the source
  // was asked.
  Date::SetSource([&next] { return next++; });
  EXPECT_EQ(Date::UnixMillisecondsNow(), 1'700'000'000'000);
  EXPECT_EQ(Date::UnixMillisecondsNow(), 1'700'000'000'001);

  Date::ResetSource();
  EXPECT_GE(Date::UnixMillisecondsNow(), 1'700'000'000'000);  // a real date again, long past that one
  EXPECT_EQ(next, 1'700'000'000'002);                         // the old source is no longer called
}

TEST_F(DateTest, InjectedOffsetReplacesTheMachineOffsetUntilReset) {
  Date::SetLocalOffsetMinutes(-300);
  EXPECT_EQ(Date::LocalOffsetMinutes(), -300);
  Date::SetLocalOffsetMinutes(0);
  EXPECT_EQ(Date::LocalOffsetMinutes(), 0);
}

// The machine offset comes from the time zone, counted east of UTC (POSIX TZ strings count west,
// hence the inverted signs below).
class DateTimeZoneTest : public DateTest {
 protected:
  void SetUp() override {
    // The optional tells an unset TZ from an empty one, as the two are restored differently.
    if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
  }
  void TearDown() override {
    if (m_savedTz) {
      setenv("TZ", m_savedTz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps its zone data until tzset reads TZ again; without this the test zone
    // would stay in effect.
    tzset();
    DateTest::TearDown();
  }
  static void UseZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  std::optional<std::string> m_savedTz;
};

TEST_F(DateTimeZoneTest, MachineOffsetIsMinutesEastOfUtc) {
  // POSIX -05:30 is east of UTC: 5 * 60 + 30 = 330 minutes. The +03 below is west, giving -180.
  UseZone("KXT-05:30");
  EXPECT_EQ(Date::LocalOffsetMinutes(), 330);
  UseZone("KXW+03");
  EXPECT_EQ(Date::LocalOffsetMinutes(), -180);

  // An injected offset wins over the zone, and ResetSource uncovers the zone's -180 again.
  Date::SetLocalOffsetMinutes(60);
  EXPECT_EQ(Date::LocalOffsetMinutes(), 60);
  Date::ResetSource();
  EXPECT_EQ(Date::LocalOffsetMinutes(), -180);
}

}  // namespace
