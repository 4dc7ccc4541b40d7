/*
 * Steps the task scheduler through frames with a hand-fed clock and checks in which frame, and in
 * which order, waiting coroutines resume. A started task runs at once up to its first wait; after
 * that the task phase of each frame resumes it, and the end phase serves end-of-frame waits and
 * reclaims finished records. Other tests cover stopping, ownership, nesting, exceptions and
 * handles that outlive their task. The last ones run real components through the engine's own
 * frame, then check AsyncOperation and the clock by themselves. Scheduler and clock are static
 * state, so frame numbers count from the last clock reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"

namespace {

using engine::AsyncOperation;
using engine::Component;
using engine::Coroutine;
using engine::Task;
using engine::TaskScheduler;
using engine::Time;

// The scheduler only compares owners, so tests can use addresses that are not components.
Component* FakeOwner(int n) {
  // Static elements give four distinct, lasting addresses, so n must be 0 to 3. The result is only
  // an identity and must not be dereferenced.
  static int owners[4];
  return reinterpret_cast<Component*>(&owners[n]);
}

class TaskTest : public kxtest::EngineTest {
 protected:
  // The task-related part of a frame, in the order Engine::RunFrame runs it.
  static void Frame(float dt = 0.1f) {
    // The clock moves first, because waits in seconds and FrameCount inside a task must already
    // see the new frame.
    Time::BeginFrame(dt);
    TaskScheduler::ResumeFrame();
    TaskScheduler::ResumeEndOfFrame();
  }

  // A frame up to its task phase, so that tests can look at finished tasks before the end of the
  // frame reclaims them.
  static void FrameToTaskPhase(float dt = 0.1f) {
    Time::BeginFrame(dt);
    TaskScheduler::ResumeFrame();
  }

  // Runs frames until the flag is set; the frame it was set in (0: not within the limit).
  static int FrameWhen(const bool& flag, float dt = 0.1f, int limit = 50) {
    // The flag is a reference that a task sets during Frame, so the loop stops before another
    // frame begins and FrameCount still names the frame in question.
    for (int i = 0; i < limit && !flag; ++i) Frame(dt);
    return flag ? Time::FrameCount() : 0;
  }

  static Coroutine Start(Task task, Component* owner = nullptr) {
    return TaskScheduler::Start(owner, std::move(task));
  }
};

// Taking a WaitInstruction by value lets tests pass timed waits, predicates, coroutine handles and
// operation pointers alike. The flag must outlive the task, which writes it on resuming.
Task SetAfter(engine::WaitInstruction wait, bool* done) {
  co_await wait;
  *done = true;
}

// Every kind of wait, started before the first frame, and the frame it first resumes in.
TEST_F(TaskTest, EachWaitResumesInItsFrame) {
  struct Case {
    std::string name;
    float timeScale;
    // A function, so that the instruction is made only after the case has reset the clock and set
    // its scale.
    std::function<engine::WaitInstruction()> wait;
    int frame;  // frames of 0.1 s
  };
  const std::vector<Case> cases = {
      {"next frame", 1.0f, [] { return engine::WaitForNextFrame(); }, 1},
      {"default instruction", 1.0f, [] { return engine::WaitInstruction(); }, 1},
      {"one second", 1.0f, [] { return engine::WaitForSeconds(1.0f); }, 10},
      {"one second at half speed", 0.5f, [] { return engine::WaitForSeconds(1.0f); }, 20},
      {"zero seconds", 1.0f, [] { return engine::WaitForSeconds(0.0f); }, 1},
      {"negative seconds", 1.0f, [] { return engine::WaitForSeconds(-2.0f); }, 1},
      {"one real second at half speed", 0.5f, [] { return engine::WaitForSecondsRealtime(1.0f); }, 10},
      {"real seconds when stopped", 0.0f, [] { return engine::WaitForSecondsRealtime(0.3f); }, 3},
      {"end of frame outside a frame", 1.0f, [] { return engine::WaitForEndOfFrame(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FrameWhen reports an absolute frame number, so each case must start from frame 0. Clearing
    // also drops a task left by a failed case before it can write to a flag that no longer exists.
    TaskScheduler::Clear();
    Time::Reset();
    Time::SetTimeScale(c.timeScale);
    bool done = false;
    Start(SetAfter(c.wait(), &done));
    EXPECT_FALSE(done);
    // At half speed a frame adds 0.05 s, so one second takes 20 frames. Rounding must not cost a
    // frame: as doubles, three steps of 0.1f add up to slightly less than 0.3f, yet frame 3 is
    // expected.
    EXPECT_EQ(FrameWhen(done), c.frame);
  }
}

TEST_F(TaskTest, ScaledWaitNeverEndsWhileTimeIsStopped) {
  Time::SetTimeScale(0.0f);
  bool done = false;
  Start(SetAfter(engine::WaitForSeconds(0.2f), &done));
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(done);
  Time::SetTimeScale(1.0f);
  // 30 stopped frames add nothing; the 0.2 s then take two more.
  EXPECT_EQ(FrameWhen(done), 32);
}

TEST_F(TaskTest, SecondsCountFromTheFrameOfTheWait) {
  std::vector<int> frames;
  // The lambda needs a name here: a coroutine reaches its captures through the closure object, and
  // a temporary one would be gone by the first resume. The same holds for the other capturing
  // routines below.
  auto routine = [&]() -> Task {
    co_await engine::WaitForNextFrame();
    frames.push_back(Time::FrameCount());
    co_await engine::WaitForSeconds(0.3f);
    frames.push_back(Time::FrameCount());
  };
  Frame();
  Frame();
  Start(routine());  // between frames 2 and 3
  for (int i = 0; i < 10; ++i) Frame();
  // The first wait ends in frame 3 and the 0.3 s run from there to 6. Counted from Start, at 0.2
  // s, they would end in frame 5.
  EXPECT_EQ(frames, (std::vector<int>{3, 6}));
}

TEST_F(TaskTest, EndOfFrameResumesInTheSameFrameAfterTheTaskPhase) {
  std::vector<std::string> trace;
  auto routine = [&]() -> Task {
    co_await engine::WaitForNextFrame();
    trace.push_back("task " + std::to_string(Time::FrameCount()));
    co_await engine::WaitForEndOfFrame();
    trace.push_back("end " + std::to_string(Time::FrameCount()));
    co_await engine::WaitForEndOfFrame();  // awaited inside the end phase: the next frame's end
    trace.push_back("end " + std::to_string(Time::FrameCount()));
  };
  Start(routine());
  // The phases are called by hand so that the "late" mark falls between them.
  for (int i = 0; i < 3; ++i) {
    Time::BeginFrame(0.1f);
    TaskScheduler::ResumeFrame();
    trace.push_back("late " + std::to_string(Time::FrameCount()));
    TaskScheduler::ResumeEndOfFrame();
  }
  EXPECT_EQ(trace, (std::vector<std::string>{"task 1", "late 1", "end 1", "late 2", "end 2", "late 3"}));
}

TEST_F(TaskTest, PredicatesAreCheckedFromTheNextFrame) {
  int polls = 0;
  bool open = true;
  bool untilDone = false;
  bool whileDone = false;
  Start(SetAfter(engine::WaitUntil([&] {
                   ++polls;
                   return true;
                 }),
                 &untilDone));
  Start(SetAfter(engine::WaitWhile([&] { return open; }), &whileDone));
  // The predicate is already true, but Start must not ask it; the first check belongs to frame 1.
  EXPECT_EQ(polls, 0);
  Frame();
  EXPECT_TRUE(untilDone);
  EXPECT_EQ(polls, 1);
  Frame();
  Frame();
  EXPECT_FALSE(whileDone);
  open = false;
  Frame();
  EXPECT_TRUE(whileDone);
}

TEST_F(TaskTest, ThrowingPredicateEndsTheTask) {
  bool done = false;
  Coroutine c =
      Start(SetAfter(engine::WaitUntil([]() -> bool { throw std::runtime_error("bad predicate"); }), &done));
  FrameToTaskPhase();
  EXPECT_TRUE(c.IsFinished());
  // The code after the wait must not run when the predicate throws.
  EXPECT_FALSE(done);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "bad predicate"), 1);
}

// Started before frame 1, this ends in frame n. With n = 0 it never waits and ends inside Start,
// which gives tests an already finished task.
Task Frames(int n, int* ended = nullptr) {
  for (int i = 0; i < n; ++i) co_await engine::WaitForNextFrame();
  if (ended) *ended = Time::FrameCount();
}

TEST_F(TaskTest, AwaitingAnotherTaskResumesWhenItEnds) {
  int innerEnd = 0;
  int outerEnd = 0;
  // Captured by reference and filled in after the outer task has started. That works because the
  // outer task waits one frame before reading it; read at once, it would be null and the await
  // would not wait.
  Coroutine inner = nullptr;
  auto outer = [&]() -> Task {
    co_await engine::WaitForNextFrame();
    co_await inner;
    outerEnd = Time::FrameCount();
  };
  Start(outer());
  inner = Start(Frames(3, &innerEnd));
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(innerEnd, 3);
  // In the same task phase, although the waiting task comes first in start order.
  EXPECT_EQ(outerEnd, 3);
}

TEST_F(TaskTest, AwaitingAFinishedOrNullTaskGoesOnAtOnce) {
  Coroutine ended = Start(Frames(0));
  ASSERT_TRUE(ended.IsFinished());
  int steps = 0;
  auto routine = [&]() -> Task {
    co_await ended;
    ++steps;
    co_await Coroutine();
    ++steps;
  };
  Coroutine c = Start(routine());
  // Both steps ran inside Start, so neither await suspended the task.
  EXPECT_EQ(steps, 2);
  EXPECT_TRUE(c.IsFinished());

  // The null handle (a refused start) reads like a finished task, but stays distinguishable.
  const Coroutine none = nullptr;
  EXPECT_TRUE(none.IsNull());
  EXPECT_TRUE(none == nullptr);
  EXPECT_TRUE(none.IsFinished());
  EXPECT_EQ(none.GetOwner(), nullptr);
  none.Stop();
  EXPECT_FALSE(c.IsNull());
  EXPECT_FALSE(c == none);
}

TEST_F(TaskTest, TaskWaitingForAStoppedTaskResumesInTheNextTaskPhase) {
  Coroutine inner = Start(Frames(100));
  bool done = false;
  Start(SetAfter(inner, &done));
  Frame();
  TaskScheduler::Stop(inner);  // e.g. from an Update, before the task phase
  // Stop does not resume the waiter on the spot; it goes on in the task phase of frame 2.
  EXPECT_FALSE(done);
  Frame();
  EXPECT_TRUE(done);
}

TEST_F(TaskTest, NestedTaskRunsOnTheSameOwnerAndIsWaitedFor) {
  std::vector<std::string> trace;
  auto inner = [&](int n) -> Task {
    trace.push_back("inner start");
    co_await Frames(n);  // nested in the nested one
    trace.push_back("inner end " + std::to_string(Time::FrameCount()));
  };
  auto outer = [&]() -> Task {
    co_await inner(2);
    trace.push_back("outer " + std::to_string(Time::FrameCount()));
    co_await inner(0);  // never waits: goes on at once
    trace.push_back("outer " + std::to_string(Time::FrameCount()));
  };
  Start(outer(), FakeOwner(0));
  EXPECT_EQ(trace, (std::vector<std::string>{"inner start"}));
  // The outer task, the inner one and the Frames task nested in it.
  EXPECT_EQ(TaskScheduler::ActiveCount(), 3u);
  for (int i = 0; i < 4; ++i) Frame();
  // Frames(2) ends in frame 2, and its end passes up through inner to outer within that task
  // phase. The second inner never suspends, so its whole run also falls in frame 2 and the two
  // later frames add nothing.
  EXPECT_EQ(trace, (std::vector<std::string>{"inner start", "inner end 2", "outer 2", "inner start",
                                             "inner end 2", "outer 2"}));
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);

  // The nested tasks belong to the same owner: stopping the owner stops all three.
  Start(outer(), FakeOwner(0));
  TaskScheduler::StopAll(FakeOwner(0));
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);
}

TEST_F(TaskTest, AsyncOperationResumesInTheTaskPhaseAfterItIsDone) {
  AsyncOperation op;
  std::vector<int> resumed;
  auto byRef = [&]() -> Task {
    co_await op;
    resumed.push_back(Time::FrameCount());
  };
  auto byPointer = [&]() -> Task {
    co_await &op;
    resumed.push_back(Time::FrameCount());
  };
  Start(byRef());
  Start(byPointer());
  Frame();
  Frame();
  EXPECT_TRUE(resumed.empty());
  op.Complete();
  EXPECT_TRUE(resumed.empty());  // not inside Complete
  Frame();
  // Completed between frames 2 and 3, so both forms of await resume in 3.
  EXPECT_EQ(resumed, (std::vector<int>{3, 3}));

  // Already done, or none: at once.
  int steps = 0;
  auto again = [&]() -> Task {
    co_await op;
    co_await static_cast<AsyncOperation*>(nullptr);
    ++steps;
  };
  Start(again());
  EXPECT_EQ(steps, 1);
}

TEST_F(TaskTest, OperationCompletedByAnEarlierTaskReleasesItsWaiterInTheSamePhase) {
  AsyncOperation op;
  int resumedIn = 0;
  auto waiter = [&]() -> Task {
    co_await op;
    resumedIn = Time::FrameCount();
  };
  auto producer = [&]() -> Task {
    co_await engine::WaitForNextFrame();
    co_await engine::WaitForNextFrame();
    op.Complete();
  };
  Start(waiter());
  Start(producer());  // later in start order than the waiter
  for (int i = 0; i < 3; ++i) Frame();
  // The waiter comes first in start order and has been passed over when the producer completes the
  // operation, yet it must not slip to frame 3.
  EXPECT_EQ(resumedIn, 2);
}

TEST_F(TaskTest, DestroyedOperationReleasesItsWaiter) {
  auto op = std::make_unique<AsyncOperation>();
  bool done = false;
  Start(SetAfter(op.get(), &done));
  // The waiter must not be left with a dangling pointer or wait forever: destruction releases it
  // as completion would.
  op.reset();
  Frame();
  EXPECT_TRUE(done);
}

// Placed in a coroutine as a local, it shows when the coroutine frame is destroyed. A copy would
// add a count of its own, so build it in place.
struct Guard {
  int* destroyed;
  ~Guard() { ++*destroyed; }
};

// Never ends by itself, so its guard is counted only when the scheduler destroys the frame. It
// takes one step in Start and one in each frame, which makes k frames k + 1 steps.
Task Guarded(int* destroyed, int* steps) {
  Guard guard{destroyed};
  for (;;) {
    ++*steps;
    co_await engine::WaitForNextFrame();
  }
}

TEST_F(TaskTest, StopDestroysTheFrame) {
  int destroyed = 0;
  int steps = 0;
  Coroutine c = Start(Guarded(&destroyed, &steps));
  Frame();
  EXPECT_EQ(steps, 2);
  TaskScheduler::Stop(c);
  // The task is suspended, so Stop can destroy its frame at once, without waiting for the end of
  // the frame.
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(c.IsFinished());
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);
  TaskScheduler::Stop(c);  // a finished task is ignored
  TaskScheduler::Stop(nullptr);
  Frame();
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(destroyed, 1);
}

// A kept handle outlives its record: after the task ended, its record was reclaimed and a new task
// took the freed slot, the handle still names only the old task, frame after frame.
TEST_F(TaskTest, KeptHandleNeverSeesTheTaskThatReusedItsSlot) {
  Coroutine old = Start(Frames(1), FakeOwner(1));
  EXPECT_EQ(old.GetOwner(), FakeOwner(1));
  // A wait made while the old task runs, awaited only after its slot changed hands.
  bool lateDone = false;
  // The handle is turned into a wait instruction while the old task still runs. The await comes in
  // frame 3, when the slot belongs to another task, and must still count the old task as finished.
  auto late = [&lateDone](engine::WaitInstruction wait) -> Task {
    for (int i = 0; i < 3; ++i) co_await engine::WaitForNextFrame();
    co_await wait;
    lateDone = true;
  };
  Start(late(old));
  Frame();  // the old task ends in this frame's task phase and is reclaimed at its end

  int destroyed = 0;
  int steps = 0;
  // The only free slot is the old task's, so this start reuses it.
  const Coroutine fresh = Start(Guarded(&destroyed, &steps), FakeOwner(2));
  EXPECT_FALSE(fresh == old);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(old.IsFinished());
    EXPECT_EQ(old.GetOwner(), nullptr);
    // Neither stop may reach the new task in the slot; destroyed staying 0 below proves it.
    old.Stop();
    TaskScheduler::Stop(old);
    bool awaited = false;
    Start(SetAfter(old, &awaited));
    EXPECT_TRUE(awaited);  // at once, not when the slot's new task ends
    Frame();
  }
  EXPECT_TRUE(lateDone);
  EXPECT_FALSE(fresh.IsFinished());
  EXPECT_EQ(fresh.GetOwner(), FakeOwner(2));
  // One step in Start and one in each of the three loop frames.
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(TaskScheduler::ActiveCount(), 1u);

  // Handles from before a clear stay dead too, whatever is started after it.
  TaskScheduler::Clear();
  EXPECT_EQ(destroyed, 1);
  const Coroutine after = Start(Guarded(&destroyed, &steps));
  EXPECT_TRUE(fresh.IsFinished());
  EXPECT_TRUE(old.IsFinished());
  EXPECT_FALSE(after.IsFinished());
  fresh.Stop();
  EXPECT_FALSE(after.IsFinished());
}

TEST_F(TaskTest, ClearDestroysEveryFrame) {
  int destroyed = 0;
  int steps = 0;
  Start(Guarded(&destroyed, &steps));
  Start(Guarded(&destroyed, &steps), FakeOwner(1));
  TaskScheduler::Clear();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);
}

TEST_F(TaskTest, StopAllStopsOnlyThatOwnersTasks) {
  int destroyed = 0;
  int steps = 0;
  Coroutine a1 = Start(Guarded(&destroyed, &steps), FakeOwner(1));
  Coroutine a2 = Start(Guarded(&destroyed, &steps), FakeOwner(1));
  Coroutine b = Start(Guarded(&destroyed, &steps), FakeOwner(2));
  Coroutine none = Start(Guarded(&destroyed, &steps));
  EXPECT_EQ(a1.GetOwner(), FakeOwner(1));
  TaskScheduler::StopAll(FakeOwner(1));
  EXPECT_TRUE(a1.IsFinished());
  EXPECT_TRUE(a2.IsFinished());
  EXPECT_EQ(a1.GetOwner(), nullptr);  // already before the record is reclaimed
  EXPECT_FALSE(b.IsFinished());
  EXPECT_EQ(b.GetOwner(), FakeOwner(2));
  EXPECT_FALSE(none.IsFinished());
  EXPECT_EQ(destroyed, 2);
  // Counting afresh, the next frame gives one step each for the other owner's task and the
  // ownerless one.
  steps = 0;
  Frame();
  EXPECT_EQ(steps, 2);
}

TEST_F(TaskTest, TaskCanStopItselfAndOthersFromInsideAStep) {
  int destroyed = 0;
  int steps = 0;
  Coroutine victim = Start(Guarded(&destroyed, &steps), FakeOwner(1));
  Coroutine self = nullptr;
  bool pastStop = false;
  bool pastWait = false;
  auto routine = [&]() -> Task {
    Guard guard{&destroyed};
    co_await engine::WaitForNextFrame();
    TaskScheduler::Stop(victim);
    // A running coroutine cannot have its frame destroyed under it, so stopping itself takes
    // effect at its next wait. The handle is already set, since the task waited a frame first and
    // Start has returned by then.
    TaskScheduler::Stop(self);
    pastStop = true;  // runs on to its next wait
    co_await engine::WaitForNextFrame();
    pastWait = true;
  };
  self = Start(routine());
  FrameToTaskPhase();
  EXPECT_TRUE(victim.IsFinished());
  EXPECT_TRUE(self.IsFinished());
  EXPECT_TRUE(pastStop);
  EXPECT_FALSE(pastWait);
  // One guard from the victim and one from this task, both gone before the end phase.
  EXPECT_EQ(destroyed, 2);
  TaskScheduler::ResumeEndOfFrame();
  Frame();
  EXPECT_FALSE(pastWait);
}

TEST_F(TaskTest, NestedTaskCanStopItsParentOnItsFirstStep) {
  int destroyed = 0;
  Coroutine parent = nullptr;
  bool parentResumed = false;
  auto child = [&]() -> Task {
    // Runs inside the parent's first step, before Start has returned a handle. Both tasks are
    // stopped while still on the call stack, so their frames must last until the child reaches its
    // wait.
    TaskScheduler::StopAll(FakeOwner(3));  // the parent and this one
    co_await engine::WaitForNextFrame();
  };
  auto routine = [&]() -> Task {
    Guard guard{&destroyed};
    co_await child();
    parentResumed = true;
  };
  parent = Start(routine(), FakeOwner(3));
  EXPECT_TRUE(parent.IsFinished());
  EXPECT_FALSE(parentResumed);
  EXPECT_EQ(destroyed, 1);
  Frame();
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);
}

TEST_F(TaskTest, ExceptionIsLoggedAndItsAwaiterResumes) {
  auto failing = []() -> Task {
    co_await engine::WaitForNextFrame();
    throw engine::InvalidOperationException("task failed");
  };
  Coroutine f = Start(failing());
  bool awaiterDone = false;
  Start(SetAfter(f, &awaiterDone));
  FrameToTaskPhase();
  EXPECT_TRUE(f.IsFinished());
  EXPECT_TRUE(awaiterDone);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "task failed"), 1);

  // Thrown before the first wait: it ends inside Start.
  auto early = []() -> Task {
    throw std::runtime_error("early failure");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave the
    // plain call early() and never reach the scheduler.
    co_return;
  };
  EXPECT_TRUE(Start(early()).IsFinished());
  EXPECT_EQ(log.Count(engine::LogType::Exception, "early failure"), 1);
}

TEST_F(TaskTest, StepHooksSeeEveryStep) {
  std::vector<std::string> calls;
  TaskScheduler::StepHooks hooks;
  hooks.before = [&] { calls.push_back("before"); };
  hooks.after = [&](bool finished) { calls.push_back(finished ? "after end" : "after"); };
  auto twice = []() -> Task {
    co_await engine::WaitForNextFrame();
    co_await engine::WaitForNextFrame();
  };
  TaskScheduler::Start(nullptr, twice(), hooks);
  for (int i = 0; i < 4; ++i) Frame();
  // Three steps: the one in Start and those of frames 1 and 2, of which only the last reports the
  // end. Frames 3 and 4 call no hook.
  EXPECT_EQ(calls, (std::vector<std::string>{"before", "after", "before", "after", "before", "after end"}));
}

TEST_F(TaskTest, TasksResumeInStartOrderAndNewOnesWaitForTheNextPhase) {
  std::vector<std::string> trace;
  auto late = [&]() -> Task {
    trace.push_back("late start");
    co_await engine::WaitForNextFrame();
    trace.push_back("late " + std::to_string(Time::FrameCount()));
  };
  // The name is taken by value so that it lives in the coroutine frame; a reference to the
  // caller's temporary would dangle after the first wait.
  auto named = [&](std::string name, bool startsLate) -> Task {
    co_await engine::WaitForNextFrame();
    trace.push_back(name);
    if (startsLate) Start(late());
  };
  Start(named("a", true));
  Start(named("b", false));
  Frame();
  Frame();
  // The late task takes its first step inside a's step, ahead of b. Its wait is not met by the
  // phase it was started in, so it resumes in frame 2.
  EXPECT_EQ(trace, (std::vector<std::string>{"a", "late start", "b", "late 2"}));
}

TEST_F(TaskTest, EmptyTaskCannotStart) {
  Task empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_THROW(TaskScheduler::Start(nullptr, std::move(empty)), engine::ArgumentNullException);
  Task moved = Frames(1);
  // Moving leaves the source empty, so a coroutine frame has one owner at a time.
  Task target = std::move(moved);
  EXPECT_FALSE(moved.IsValid());  // NOLINT(bugprone-use-after-move): checking the move
  EXPECT_TRUE(target.IsValid());
}

TEST_F(TaskTest, UnstartedTaskDestroysItsFrame) {
  int destroyed = 0;
  // The parameter is kept in the coroutine frame, so the guard goes with the frame even though the
  // body never ran. The shared_ptr keeps moves of the parameter from adding to the count.
  auto holder = [](std::shared_ptr<Guard> guard) -> Task {
    (void)guard;
    co_return;
  };
  { Task t = holder(std::shared_ptr<Guard>(new Guard{&destroyed})); }
  EXPECT_EQ(destroyed, 1);
}

// --- Through the engine's frame, with real components

class Runner : public engine::Component {
  KX_COMPONENT(Runner)
};

TEST_F(TaskTest, TasksStopWhenTheirComponentIsDestroyedOrDeactivated) {
  engine::GameObject* go = engine::GameObject::Create("runner");
  Runner* doomed = go->AddComponent<Runner>();
  Runner* other = engine::GameObject::Create("other")->AddComponent<Runner>();
  int doomedDestroyed = 0, doomedSteps = 0, otherDestroyed = 0, otherSteps = 0;
  Coroutine c = doomed->StartCoroutine(Guarded(&doomedDestroyed, &doomedSteps));
  other->StartCoroutine(Guarded(&otherDestroyed, &otherSteps));
  EXPECT_EQ(c.GetOwner(), doomed);
  engine::Engine::RunFrame(0.1f);
  EXPECT_EQ(doomedSteps, 2);

  engine::Object::Destroy(doomed);  // deferred to the end of the next frame
  engine::Engine::RunFrame(0.1f);
  EXPECT_EQ(doomedDestroyed, 1);
  // How many steps fall in the frame of the destruction is left open; what matters is that no more
  // follow.
  const int stepsWhenDestroyed = doomedSteps;
  engine::Engine::RunFrame(0.1f);
  EXPECT_EQ(doomedSteps, stepsWhenDestroyed);
  // One step at the start and one in each of three frames.
  EXPECT_EQ(otherSteps, 4);
  EXPECT_EQ(otherDestroyed, 0);

  // Deactivating the GameObject stops its components' tasks too.
  other->GetGameObject()->SetActive(false);
  // No frame is run in between: deactivation stops the tasks at once.
  EXPECT_EQ(otherDestroyed, 1);
  EXPECT_EQ(TaskScheduler::ActiveCount(), 0u);
}

TEST_F(TaskTest, ExceptionIsLoggedWithItsOwnerAsContext) {
  Runner* owner = engine::GameObject::Create("thrower")->AddComponent<Runner>();
  auto failing = []() -> Task {
    throw std::runtime_error("owned failure");
    co_return;
  };
  owner->StartCoroutine(failing());
  // The task throws in its first step, so the entry is there without running a frame.
  auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message, "owned failure");
  EXPECT_EQ(entries[0].context, owner);
}

// --- AsyncOperation

TEST_F(TaskTest, AsyncOperationProgressAndCallbacks) {
  AsyncOperation op;
  EXPECT_FALSE(op.IsDone());
  EXPECT_EQ(op.Progress(), 0.0f);
  op.SetPriority(3);
  EXPECT_EQ(op.Priority(), 3);
  op.SetProgress(0.4f);
  EXPECT_EQ(op.Progress(), 0.4f);
  op.SetProgress(7.0f);
  EXPECT_EQ(op.Progress(), 1.0f);
  op.SetProgress(-1.0f);
  EXPECT_EQ(op.Progress(), 0.0f);
  // Progress reached 1 above, but only Complete makes the operation done.
  EXPECT_FALSE(op.IsDone());

  std::vector<std::string> calls;
  op.AddCompletedCallback([&](AsyncOperation& o) { calls.push_back(o.IsDone() ? "first done" : "first"); });
  // Its exception is logged and must not keep the third callback from running.
  op.AddCompletedCallback([](AsyncOperation&) { throw std::runtime_error("callback failed"); });
  op.AddCompletedCallback([&](AsyncOperation&) { calls.push_back("third"); });
  EXPECT_TRUE(calls.empty());
  op.Complete();
  op.Complete();  // once only
  EXPECT_EQ(calls, (std::vector<std::string>{"first done", "third"}));
  EXPECT_EQ(log.Count(engine::LogType::Exception, "callback failed"), 1);
  EXPECT_EQ(op.Progress(), 1.0f);
  op.SetProgress(0.2f);
  EXPECT_EQ(op.Progress(), 1.0f);

  op.AddCompletedCallback([&](AsyncOperation&) { calls.push_back("late"); });
  // The operation is already done, so the callback ran while it was being added.
  EXPECT_EQ(calls.back(), "late");
}

// --- Time

TEST_F(TaskTest, ClockSumsScaledAndUnscaledFrames) {
  EXPECT_EQ(Time::FrameCount(), 0);
  EXPECT_EQ(Time::TimeScale(), 1.0f);
  Time::BeginFrame(0.25f);
  EXPECT_EQ(Time::FrameCount(), 1);
  Time::SetTimeScale(0.5f);
  EXPECT_EQ(Time::DeltaTime(), 0.25f);  // the scale applies from the next frame
  Time::BeginFrame(0.5f);
  Time::BeginFrame(0.5f);
  EXPECT_EQ(Time::FrameCount(), 3);
  EXPECT_EQ(Time::DeltaTime(), 0.25f);
  EXPECT_EQ(Time::UnscaledDeltaTime(), 0.5f);
  // Scaled: 0.25 + 2 * (0.5 * 0.5) = 0.75. Unscaled: 0.25 + 0.5 + 0.5 = 1.25.
  EXPECT_DOUBLE_EQ(Time::GetTime(), 0.75);
  EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 1.25);
  EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 1.25);
  Time::SetTimeScale(0.0f);
  Time::BeginFrame(1.0f);
  EXPECT_EQ(Time::DeltaTime(), 0.0f);
  EXPECT_DOUBLE_EQ(Time::GetTime(), 0.75);
  EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 2.25);

  Time::Reset();
  EXPECT_EQ(Time::FrameCount(), 0);
  EXPECT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_EQ(Time::DeltaTime(), 0.0f);
  EXPECT_EQ(Time::SmoothDeltaTime(), 0.0f);
  EXPECT_EQ(Time::GetTime(), 0.0);
  EXPECT_EQ(Time::RealtimeSinceStartup(), 0.0);
}

TEST_F(TaskTest, SmoothDeltaFollowsTheScaledDelta) {
  Time::BeginFrame(1.0f);
  EXPECT_FLOAT_EQ(Time::SmoothDeltaTime(), 1.0f);  // first frame: as it is
  Time::BeginFrame(0.0f);
  // 0.8 * 1.0 + 0.2 * 0.0: four fifths of the old value, one fifth of the new delta.
  EXPECT_FLOAT_EQ(Time::SmoothDeltaTime(), 0.8f);
  Time::SetTimeScale(2.0f);
  Time::BeginFrame(0.5f);
  EXPECT_FLOAT_EQ(Time::SmoothDeltaTime(), 0.84f);  // 0.8 * 0.8 + 0.2 * 1.0
}

TEST_F(TaskTest, ClockRejectsNegativeValues) {
  EXPECT_THROW(Time::SetTimeScale(-0.5f), engine::ArgumentException);
  EXPECT_THROW(Time::BeginFrame(-0.1f), engine::ArgumentException);
  // A rejected call leaves the clock as it was: the scale is unchanged and no frame is counted.
  EXPECT_EQ(Time::TimeScale(), 1.0f);
  EXPECT_EQ(Time::FrameCount(), 0);
}

}  // namespace
