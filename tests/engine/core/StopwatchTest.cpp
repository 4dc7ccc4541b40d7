/*
 * Tests the stopwatch against a hand-moved clock, so that elapsed times can be compared exactly.
 * The fixture replaces the static tick source with one that returns m_now, and Advance moves it
 * between calls. The last test uses the real clock and so checks only order, not amounts.
 */
#include <gtest/gtest.h>

#include "engine/core/Stopwatch.h"

namespace {

using engine::Stopwatch;

class StopwatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Stopwatch::SetTickSource([this] { return m_now; });
  }
  // The source captures this fixture and must not outlive it.
  void TearDown() override { Stopwatch::ResetTickSource(); }
  void Advance(std::int64_t nanoseconds) { m_now += nanoseconds; }

  std::int64_t m_now = 5'000'000'000;  // the monotonic clock does not start at zero
};

TEST_F(StopwatchTest, AccumulatesOnlyWhileRunning) {
  Stopwatch watch;
  EXPECT_FALSE(watch.IsRunning());
  Advance(1'000);
  EXPECT_EQ(watch.ElapsedNanoseconds(), 0);

  watch.Start();
  Advance(2'000'000);
  EXPECT_TRUE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedNanoseconds(), 2'000'000);  // readable while running

  watch.Start();  // a second Start does not restart the run
  Advance(1'000'000);
  watch.Stop();
  EXPECT_EQ(watch.ElapsedNanoseconds(), 3'000'000);

  Advance(50'000'000);  // stopped: nothing added
  watch.Stop();
  EXPECT_EQ(watch.ElapsedNanoseconds(), 3'000'000);

  // A new run adds to the earlier total: 3 ms + 0.5 ms.
  watch.Start();
  Advance(500'000);
  watch.Stop();
  EXPECT_EQ(watch.ElapsedNanoseconds(), 3'500'000);
}

TEST_F(StopwatchTest, ResetClearsAndStopsRestartClearsAndRuns) {
  Stopwatch watch = Stopwatch::StartNew();
  Advance(7'000'000);
  watch.Reset();
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedNanoseconds(), 0);
  Advance(1'000'000);
  EXPECT_EQ(watch.ElapsedNanoseconds(), 0);

  watch.Start();
  Advance(4'000'000);
  // Called on a running watch: the 4 ms are dropped and counting goes on from here.
  watch.Restart();
  EXPECT_TRUE(watch.IsRunning());
  EXPECT_EQ(watch.ElapsedNanoseconds(), 0);
  Advance(1'000'000);
  EXPECT_EQ(watch.ElapsedNanoseconds(), 1'000'000);
}

TEST_F(StopwatchTest, MillisecondsTruncateAndSecondsAreExact) {
  Stopwatch watch = Stopwatch::StartNew();
  Advance(1'999'999);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 1);
  // 1'999'999 + 2'998'000'001 ns is exactly 3 s. The reading above, 1.999999 ms, was cut to 1
  // rather than rounded to 2.
  Advance(2'998'000'001);
  EXPECT_EQ(watch.ElapsedMilliseconds(), 3'000);
  EXPECT_DOUBLE_EQ(watch.ElapsedSeconds(), 3.0);
}

TEST(StopwatchClockTest, RealTickSourceNeverGoesBack) {
  Stopwatch::ResetTickSource();
  const std::int64_t first = Stopwatch::NowNanoseconds();
  Stopwatch watch = Stopwatch::StartNew();
  EXPECT_GE(Stopwatch::NowNanoseconds(), first);
  EXPECT_GE(watch.ElapsedNanoseconds(), 0);
}

}  // namespace
