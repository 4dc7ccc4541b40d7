/*
 * Sends lines through the static Log calls and checks what the fixture's log object captured: type
 * and order, the effect of switching logging off, and that lines from several threads are not
 * lost.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"
#include "support/TestSupport.h"

namespace {

using engine::Log;
using engine::LogType;

class LogTest : public kxtest::EngineTest {};

TEST_F(LogTest, CaptureSeesEveryLevelWithItsContext) {
  Log::Info("hello");
  Log::Warning("careful");
  Log::Error("broken");
  Log::Exception(std::runtime_error("thrown"));
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].type, LogType::Info);
  EXPECT_EQ(entries[1].type, LogType::Warning);
  EXPECT_EQ(entries[2].type, LogType::Error);
  EXPECT_EQ(entries[3].type, LogType::Exception);
  EXPECT_EQ(entries[3].message, "thrown");
}

TEST_F(LogTest, DisabledLogWritesNothing) {
  // Lines written while logging is off are discarded, not held back: nothing turns up after it is
  // enabled again.
  Log::SetEnabled(false);
  Log::Error("dropped");
  Log::SetEnabled(true);
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(LogTest, LinesFromManyThreadsAreAllKept) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 250; ++i) Log::Info("line");
    });
  }
  // Joining first guarantees that all lines are written before they are counted: 4 threads times
  // 250 lines make 1000.
  for (auto& t : threads) t.join();
  EXPECT_EQ(log.Count(LogType::Info, "line"), 1000);
}

}  // namespace
