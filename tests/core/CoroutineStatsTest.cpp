/*
 * Runs small coroutines on a component and checks the records that tracking leaves behind, using a
 * stopwatch clock that only the coroutine bodies move, so durations are exact. A start goes
 * through InvokeStart, with a ready task or a registered name; with tracking on it yields a
 * creation, one record per step and a termination. The statistics singleton takes these only once
 * its broadcast coroutine has been started, and that coroutine later hands them to listeners. The
 * tracking switch, routine table, clock source and statistics are process-wide, so the fixture
 * resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/CoroutineActivity.h"
#include "core/CoroutineNameCache.h"
#include "core/CoroutineRuntimeTrackingConfig.h"
#include "core/RuntimeCoroutineStats.h"
#include "core/RuntimeCoroutineTracker.h"
#include "core/StringFormat.h"
#include "core/TrackedCoroutine.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Stopwatch.h"
#include "engine/core/Task.h"
#include "support/TestSupport.h"

namespace {

using kx::CoroutineRuntimeTrackingConfig;
using kx::RuntimeCoroutineStats;
using kx::RuntimeCoroutineTracker;
using kx::Value;

// Not set back between tests: the durations checked are differences between two readings, so the
// starting value does not matter.
std::int64_t g_ticks = 0;  // the stopwatch's clock in these tests

class StatsRunner : public engine::Component {
  KX_COMPONENT(StatsRunner)

  // Yields twice, then ends: three steps. Step k "takes" k milliseconds of stopwatch time.
  engine::Task YieldTwice() {
    // Each step moves the clock in its own body, while the tracker is timing the resume. 1'000'000
    // ticks come out as 0.001 s, so the three execution records read 0.001, 0.002 and 0.003.
    ++steps;
    g_ticks += 1'000'000;
    co_await engine::WaitForNextFrame();
    ++steps;
    g_ticks += 2'000'000;
    co_await engine::WaitForNextFrame();
    ++steps;
    g_ticks += 3'000'000;
  }

  // Taken by value, so the coroutine frame owns the argument and the caller's Value may go away
  // during the wait. It is stored before the first wait, which lets a test look at received right
  // after the start, without running a frame.
  engine::Task Collect(Value arg) {
    received.push_back(arg);
    co_await engine::WaitForNextFrame();
  }

  int steps = 0;
  std::vector<Value> received;
};

// Ends without waiting; NextSeq wraps it just to draw a number and then throws it away.
engine::Task Nothing() { co_return; }

class CoroutineStatsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Stats().ResetForTests();
    engine::Stopwatch::SetTickSource([] { return g_ticks; });
    runner = engine::GameObject::Create("runner")->AddComponent<StatsRunner>();
  }
  void TearDown() override {
    CoroutineRuntimeTrackingConfig::EnableTracking = false;
    // Runs after every test, whether or not that test registered these names, so unregistering an
    // unknown name has to be accepted.
    RuntimeCoroutineTracker::UnregisterRoutine("StatsRunner", "Collect");
    RuntimeCoroutineTracker::UnregisterRoutine("StatsRunner", "NotRoutine");
    engine::Stopwatch::ResetTickSource();
    EngineTest::TearDown();
    // A second reset, after the engine is down, so that anything recorded during the base teardown
    // is not carried into the next test.
    Stats().ResetForTests();
  }

  static RuntimeCoroutineStats& Stats() { return RuntimeCoroutineStats::Instance(); }

  // The sequence number the next tracked task will get (this one's is used up).
  static int NextSeq() { return kx::TrackedCoroutine(Nothing()).GetSeqID() + 1; }

  // Frames until the task has finished. It is asked once more after the frame that reclaimed its
  // record: the handle must still read as finished.
  static void RunUntilDone(engine::Coroutine c) {
    // YieldTwice needs two frames; the cap of ten turns a coroutine that does not end into a
    // failure instead of a hang.
    for (int i = 0; i < 10 && !c.IsFinished(); ++i) engine::Engine::RunFrame(0.1f);
    EXPECT_TRUE(c.IsFinished());
  }

  void RegisterCollect() {
    RuntimeCoroutineTracker::RegisterRoutine("StatsRunner", "Collect", [](engine::Component& self, const Value& arg) {
      // The cast is unchecked. It holds because the routine is registered under the type name
      // StatsRunner and the tests start it on such a component.
      return static_cast<StatsRunner&>(self).Collect(arg);
    });
  }

  StatsRunner* runner = nullptr;
};

TEST_F(CoroutineStatsTest, TrackingOffIsAPlainStart) {
  engine::Coroutine c = RuntimeCoroutineTracker::InvokeStart(runner, runner->YieldTwice());
  ASSERT_FALSE(c.IsNull());
  EXPECT_EQ(c.GetOwner(), runner);
  EXPECT_EQ(runner->steps, 1);  // ran to its first wait
  RunUntilDone(c);
  EXPECT_EQ(runner->steps, 3);
  EXPECT_EQ(c.GetOwner(), nullptr);

  RegisterCollect();
  EXPECT_FALSE(RuntimeCoroutineTracker::InvokeStart(runner, "Collect", Value(5)).IsNull());
  EXPECT_EQ(runner->received, std::vector<Value>{Value(5)});

  EXPECT_TRUE(Stats().GetActivities().empty());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CoroutineStatsTest, TrackingWithoutTheBroadcastLogsEveryRecordAsAnError) {
  CoroutineRuntimeTrackingConfig::EnableTracking = true;
  // Taken right before the start: NextSeq uses up number n and predicts n + 1, so another tracked
  // task in between would shift the result. The log is cleared afterwards to drop whatever making
  // that extra task may have logged.
  const int seq = NextSeq();
  log.Clear();
  engine::Coroutine c = RuntimeCoroutineTracker::InvokeStart(runner, runner->YieldTwice());
  ASSERT_FALSE(c.IsNull());
  RunUntilDone(c);
  EXPECT_EQ(runner->steps, 3);

  const std::string created = kx::StringFormat(
      "[CoStats] error: invalid broadcast while coroutine '{0}' is being created, ignored.", seq);
  const std::string stepped = kx::StringFormat(
      "[CoStats] error: invalid broadcast while coroutine '{0}' is performing MoveNext(), ignored.", seq);
  const std::string ended = kx::StringFormat(
      "[CoStats] error: invalid broadcast while coroutine '{0}' is being terminated, ignored.", seq);
  std::vector<std::string> messages;
  for (const auto& entry : log.Entries()) {
    EXPECT_EQ(entry.type, engine::LogType::Error);
    messages.push_back(entry.message);
  }
  // Five messages for one coroutine: the first step runs inside InvokeStart, the other two in
  // later frames. Refusing the records does not stop the coroutine itself.
  EXPECT_EQ(messages, (std::vector<std::string>{created, stepped, stepped, stepped, ended}));
  EXPECT_TRUE(Stats().GetActivities().empty());
}

TEST_F(CoroutineStatsTest, BroadcastHandsOverCreationStepsAndEndInOrder) {
  CoroutineRuntimeTrackingConfig::EnableTracking = true;
  const int seq = NextSeq();
  log.Clear();
  std::vector<kx::CoroutineActivityList> broadcasts, written;
  Stats().AddOnBroadcast([&](const kx::CoroutineActivityList& list) { broadcasts.push_back(list); });
  Stats().AddOnAnalyzer2File([&](const kx::CoroutineActivityList& list) { written.push_back(list); });
  // Started directly on the component, not through InvokeStart, so the broadcast coroutine leaves
  // no records of its own. It runs to its first wait inside this call.
  runner->StartCoroutine(Stats().BroadcastCoroutine());
  ASSERT_EQ(broadcasts.size(), 1u);  // the first hand-over happens at once
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(broadcasts[0].empty());
  EXPECT_TRUE(Stats().IsBroadcastStarted());
  // Emptied so that index 0 below is the second hand-over and the loop waiting for it can simply
  // test for an empty vector.
  broadcasts.clear();
  written.clear();

  engine::Coroutine c = RuntimeCoroutineTracker::InvokeStart(runner, runner->YieldTwice(), "StatsRunner+<YieldTwice>d__3");
  ASSERT_FALSE(c.IsNull());
  RunUntilDone(c);
  EXPECT_TRUE(log.Entries().empty());

  // A reference to the live list, which the next hand-over empties; the expected records are
  // therefore copied before more frames run.
  const kx::CoroutineActivityList& records = Stats().GetActivities();
  ASSERT_EQ(records.size(), 5u);
  const char* kinds[] = {"Creation", "Execution", "Execution", "Execution", "Termination"};
  // Creation and first step both happen inside InvokeStart on frame 0. Each wait moves the next
  // step one frame on, and the termination falls in the same frame as the last step.
  const int frames[] = {0, 0, 1, 2, 2};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i]->typeName, kinds[i]) << i;
    EXPECT_EQ(records[i]->seqID, seq) << i;
    EXPECT_EQ(records[i]->curFrame, frames[i]) << i;
  }
  const auto* creation = dynamic_cast<const kx::CoroutineCreation*>(records[0].get());
  ASSERT_NE(creation, nullptr);
  EXPECT_EQ(creation->mangledName, "StatsRunner+{YieldTwice}d__3");
  EXPECT_EQ(creation->stacktrace, "");
  for (int step = 1; step <= 3; ++step) {
    const auto* execution = dynamic_cast<const kx::CoroutineExecution*>(records[static_cast<std::size_t>(step)].get());
    ASSERT_NE(execution, nullptr);
    EXPECT_FLOAT_EQ(execution->timeConsumed, 0.001f * static_cast<float>(step));
  }
  EXPECT_FLOAT_EQ(records[2]->timestamp, 0.1f);  // real time since start-up, one frame in
  EXPECT_TRUE(Stats().GetActiveCoroutines().empty());

  // The next hand-over (0.5 s of game time after the first) gives both events the records, then
  // drops them.
  const kx::CoroutineActivityList kept = records;
  // Two frames (0.2 s) have gone by already, so about three more reach 0.5 s; six leave room for
  // rounding in the float sum.
  for (int i = 0; i < 6 && broadcasts.empty(); ++i) engine::Engine::RunFrame(0.1f);
  ASSERT_EQ(broadcasts.size(), 1u);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(broadcasts[0], kept);
  EXPECT_EQ(written[0], kept);
  EXPECT_TRUE(Stats().GetActivities().empty());
}

TEST_F(CoroutineStatsTest, RecordsOfUnknownTasksAreRefused) {
  // Without a started broadcast both calls would be refused for that reason, and the lookup of the
  // number would not be reported.
  runner->StartCoroutine(Stats().BroadcastCoroutine());
  Stats().MarkMoveNext(9999, 0.5f);
  Stats().MarkTermination(9999);
  EXPECT_TRUE(log.Contains(
      "[CoStats] error: coroutine '9999' is performing MoveNext() but could not be found in '_activeCoroutines', "
      "ignored."));
  EXPECT_TRUE(log.Contains(
      "[CoStats] error: coroutine '9999' is terminating but could not be found in '_activeCoroutines', ignored."));
  EXPECT_TRUE(Stats().GetActivities().empty());
}

TEST_F(CoroutineStatsTest, StartByNameWithTrackingOn) {
  runner->StartCoroutine(Stats().BroadcastCoroutine());
  CoroutineRuntimeTrackingConfig::EnableTracking = true;
  RegisterCollect();
  // The empty Task stands for a method that exists but is no coroutine, which must be reported
  // differently from a name that is not registered.
  RuntimeCoroutineTracker::RegisterRoutine("StatsRunner", "NotRoutine",
                                           [](engine::Component&, const Value&) { return engine::Task(); });

  EXPECT_FALSE(RuntimeCoroutineTracker::InvokeStart(runner, "Collect", Value("payload")).IsNull());
  EXPECT_EQ(runner->received, std::vector<Value>{Value("payload")});
  EXPECT_FALSE(RuntimeCoroutineTracker::InvokeStart(runner, "Collect", Value()).IsNull());  // no argument
  ASSERT_EQ(runner->received.size(), 2u);
  EXPECT_TRUE(runner->received[1].IsNull());
  const auto* creation = dynamic_cast<const kx::CoroutineCreation*>(Stats().GetActivities().at(0).get());
  ASSERT_NE(creation, nullptr);
  EXPECT_EQ(creation->mangledName, "StatsRunner+{Collect}");

  // Each of the four bad starts returns a null handle and logs an exception instead of throwing it
  // to the caller.
  EXPECT_TRUE(RuntimeCoroutineTracker::InvokeStart(nullptr, "Collect", Value()).IsNull());
  EXPECT_TRUE(RuntimeCoroutineTracker::InvokeStart(runner, "Missing", Value()).IsNull());
  EXPECT_TRUE(RuntimeCoroutineTracker::InvokeStart(runner, "NotRoutine", Value()).IsNull());
  EXPECT_TRUE(RuntimeCoroutineTracker::InvokeStart(nullptr, runner->YieldTwice()).IsNull());
  // Two of the starts have a null owner, but only one of them logs this text; the other is covered
  // by the total of four below.
  EXPECT_EQ(log.Count(engine::LogType::Exception, "invalid initiator (null type)"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "Invalid method Missing (method not found)"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "Invalid method NotRoutine (not an IEnumerator)"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 4);
}

TEST(CoroutineNameCacheTest, AngleBracketsBecomeBraces) {
  // Bound to the returned reference, not copied, because the address is compared below to show
  // that the second call finds the stored string.
  const std::string& mangled = kx::CoroutineNameCache::Mangle("Game.Loader+<LoadAll>d__12<List<int>>");
  EXPECT_EQ(mangled, "Game.Loader+{LoadAll}d__12{List{int}}");
  EXPECT_EQ(&kx::CoroutineNameCache::Mangle("Game.Loader+<LoadAll>d__12<List<int>>"), &mangled);  // cached
  EXPECT_EQ(kx::CoroutineNameCache::Mangle("Plain"), "Plain");
}

}  // namespace
