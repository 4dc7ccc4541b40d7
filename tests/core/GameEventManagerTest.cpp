/*
 * Exercises a process-wide event bus from the main thread and from producer threads. A main-thread
 * raise normally dispatches inside the call; raises from other threads go into a bounded queue
 * that the main thread drains when a frame runs. The typical path is therefore to register a
 * recorder, let a producer finish or block, check the queue count, run a frame and compare what
 * arrived. WaitUntil waits without dispatching, whereas FramesUntil also runs frames, so a
 * producer that needs the queue drained must be awaited with the latter. Callbacks run on the main
 * thread, so recorders take no locks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/Value.h"
#include "engine/core/Engine.h"
#include "support/TestSupport.h"

namespace {

using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::Value;

using kxtest::FramesUntil;
using kxtest::Frame;
using kxtest::WaitUntil;
constexpr auto kLimit = kxtest::kWaitLimit;

// Gives another thread plenty of chances to run; used only to make a wrong "it went through"
// visible, never as the thing a test waits for.
void LetOthersRun() {
  for (int i = 0; i < 20000; ++i) std::this_thread::yield();
}

GameEventArgs Args(int n) { return {Value(n)}; }

// What a callback saw, on the main thread.
struct Recorder {
  std::vector<std::pair<GameEventTypes, int>> got;
  std::vector<bool> onMainThread;
  void On(GameEventTypes type, const GameEventArgs& args) {
    // Expects the first argument to be a 32-bit int. An event without arguments is stored as -1,
    // which tells it apart from the tickets starting at 0.
    got.emplace_back(type, args.empty() ? -1 : args[0].Get<std::int32_t>());
    onMainThread.push_back(GameEventManager::IsMainThread());
  }
  // Each call builds a new callback, yet two of them compare equal because target and method are
  // the same, so the result of a later call can be used to unregister. The callback holds this
  // pointer, so the recorder must stay where it is while registered.
  GameEventCallback Callback() { return GameEventCallback(this, &Recorder::On); }
  std::vector<int> Numbers() const {
    std::vector<int> out;
    for (const auto& [type, n] : got) out.push_back(n);
    return out;
  }
};

// Half-open: Range(0, 3) is 0, 1, 2.
std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i < to; ++i) out.push_back(i);
  return out;
}

// A producer thread. If it is still running on the way out, firing is switched on and frames run
// until it has finished, so a failed test never leaves it blocked on the bus.
class Producer {
 public:
  explicit Producer(std::function<void()> body)
      : m_thread([this, body = std::move(body)] {
          body();
          // Set as the last act, so once Done() is true every raise in the body has returned and
          // what the body wrote can be read.
          m_done = true;
        }) {}
  // A producer that is not done gets firing switched on here. Tests that keep firing off must
  // therefore wait for Done() before the producer leaves its scope, or this would release the
  // events they hold back. For a finished producer no frame runs, so its queued events stay
  // queued.
  ~Producer() {
    if (!m_done) GameEventManager::SetEnableEventFiring(true);
    if (FramesUntil([this] { return m_done.load(); })) {
      m_thread.join();
    } else {
      // Joining a thread that did not finish would hang the run, and destroying it unjoined would
      // end the process.
      m_thread.detach();
    }
  }
  bool Done() const { return m_done; }

 private:
  // Declared before m_thread because members are built in this order: the thread starts running
  // during construction and writes the flag.
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

class GameEventManagerTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Asking for the instance creates the manager. Registration throws until that has happened, so
    // it comes before the test body.
    ASSERT_NE(GameEventManager::Instance(), nullptr);
  }
};

TEST(GameEventCallbackTest, EqualWhenSameFunctionOnSameTarget) {
  struct Target {
    void A(GameEventTypes, const GameEventArgs&) {}
    void B(GameEventTypes, const GameEventArgs&) {}
    void C(GameEventTypes, const GameEventArgs&) const {}
  };
  Target x, y;
  auto lambda = [](GameEventTypes, const GameEventArgs&) {};
  // A copy has the same type and code but its own address, and functor callbacks are compared by
  // address, so the two count as different targets.
  auto other = lambda;
  void (*free1)(GameEventTypes, const GameEventArgs&) = [](GameEventTypes, const GameEventArgs&) {};
  void (*free2)(GameEventTypes, const GameEventArgs&) = [](GameEventTypes, const GameEventArgs&) {};

  EXPECT_EQ(GameEventCallback(&x, &Target::A), GameEventCallback(&x, &Target::A));
  // The method given at compile time and the one given at run time must lead to equal callbacks,
  // so either form can unregister the other.
  EXPECT_EQ(GameEventCallback::Bind<&Target::A>(&x), GameEventCallback(&x, &Target::A));
  EXPECT_EQ(GameEventCallback(&x, &Target::C), GameEventCallback(&x, &Target::C));
  EXPECT_EQ(GameEventCallback(free1), GameEventCallback(free1));
  EXPECT_EQ(GameEventCallback::FromFunctor(&lambda), GameEventCallback::FromFunctor(&lambda));

  EXPECT_FALSE(GameEventCallback(&x, &Target::A) == GameEventCallback(&y, &Target::A));
  EXPECT_FALSE(GameEventCallback(&x, &Target::A) == GameEventCallback(&x, &Target::B));
  EXPECT_FALSE(GameEventCallback(free1) == GameEventCallback(free2));
  EXPECT_FALSE(GameEventCallback::FromFunctor(&lambda) == GameEventCallback::FromFunctor(&other));
  EXPECT_FALSE(GameEventCallback(free1) == GameEventCallback());
  // An empty callback can be created and compared; only calling it throws.
  EXPECT_THROW(GameEventCallback()(GameEventTypes::Inavlid, {}), kx::NullReferenceException);
}

TEST_F(GameEventManagerTest, MainThreadRaiseWhileFiringIsOnDispatchesInsideTheCall) {
  Recorder r;
  GameEventManager::RegisterEvent(GameEventTypes::EngineIdle, r.Callback());
  GameEventManager::RaiseEvent(GameEventTypes::EngineIdle, Args(1));
  ASSERT_EQ(r.Numbers(), std::vector<int>{1});
  EXPECT_TRUE(r.onMainThread[0]);
  // The event did not pass through the queue at all, which is why no frame is needed before the
  // checks.
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 0);

  // Scene notifications have no subscriber: dispatched at once, nothing queued or logged.
  for (auto type : {GameEventTypes::AddNetScene, GameEventTypes::RemoveNetScene, GameEventTypes::AddSceneObject,
                    GameEventTypes::RemoveSceneObject}) {
    GameEventManager::RaiseEvent(type, {Value(0), Value(std::int64_t{7})});
  }
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 0);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GameEventManagerTest, ANestedRaiseRunsBeforeTheRaisingCallbackGoesOn) {
  std::vector<std::string> order;
  auto outer = [&](GameEventTypes, const GameEventArgs&) {
    order.push_back("outer begin");
    // The nested event is not put off until the outer dispatch ends: its callbacks are finished
    // when this call returns, so whatever they change is already visible to the rest of the outer
    // callback.
    GameEventManager::RaiseEvent(GameEventTypes::EngineLeaveScene);
    order.push_back("outer end");
  };
  auto inner = [&](GameEventTypes, const GameEventArgs&) { order.push_back("inner"); };
  GameEventManager::RegisterEvent(GameEventTypes::EngineEnterScene, GameEventCallback::FromFunctor(&outer));
  GameEventManager::RegisterEvent(GameEventTypes::EngineLeaveScene, GameEventCallback::FromFunctor(&inner));
  GameEventManager::RaiseEvent(GameEventTypes::EngineEnterScene);
  EXPECT_EQ(order, (std::vector<std::string>{"outer begin", "inner", "outer end"}));
}

TEST_F(GameEventManagerTest, UnregisterRemovesTheMostRecentEqualRegistration) {
  Recorder a, b;
  const auto type = GameEventTypes::EngineServerCustom;
  GameEventManager::RegisterEvent(type, a.Callback());
  GameEventManager::RegisterEvent(type, b.Callback());
  GameEventManager::RegisterEvent(type, a.Callback());

  GameEventManager::RaiseEvent(type, Args(1));
  EXPECT_EQ(a.got.size(), 2u);  // registered twice, called twice
  EXPECT_EQ(b.got.size(), 1u);

  // Of a, b, a this takes away one a, so event 2 adds one call to each: a goes from 2 to 3 and b
  // from 1 to 2.
  GameEventManager::UnregisterEvent(type, a.Callback());
  GameEventManager::RaiseEvent(type, Args(2));
  EXPECT_EQ(a.got.size(), 3u);
  EXPECT_EQ(b.got.size(), 2u);

  // What is left is a then b: the later a went.
  std::vector<char> order;
  // Counts cannot tell which of two equal registrations was removed, so the second half records
  // the order of calls. Had the earlier one gone, the result would be 2, 1.
  auto first = [&](GameEventTypes, const GameEventArgs&) { order.push_back('1'); };
  auto second = [&](GameEventTypes, const GameEventArgs&) { order.push_back('2'); };
  const auto other = GameEventTypes::EngineBatchServerCustom;
  GameEventManager::RegisterEvent(other, GameEventCallback::FromFunctor(&first));
  GameEventManager::RegisterEvent(other, GameEventCallback::FromFunctor(&second));
  GameEventManager::RegisterEvent(other, GameEventCallback::FromFunctor(&first));
  GameEventManager::UnregisterEvent(other, GameEventCallback::FromFunctor(&first));
  GameEventManager::RaiseEvent(other);
  EXPECT_EQ(order, (std::vector<char>{'1', '2'}));

  // This recorder is registered for another event type, so there is nothing to match here.
  GameEventManager::UnregisterEvent(other, GameEventCallback(&a, &Recorder::On));  // not registered: no-op
  order.clear();
  GameEventManager::RaiseEvent(other);
  EXPECT_EQ(order, (std::vector<char>{'1', '2'}));
}

TEST_F(GameEventManagerTest, CallbacksMayUnregisterDuringDispatch) {
  const auto type = GameEventTypes::EngineRecordAddRow;
  Recorder r;
  int selfCalls = 0;
  // A named std::function, because the body needs the address of the very object that was
  // registered in order to remove it.
  std::function<void(GameEventTypes, const GameEventArgs&)> once = [&](GameEventTypes, const GameEventArgs&) {
    ++selfCalls;
    GameEventManager::UnregisterEvent(type, GameEventCallback::FromFunctor(&once));
  };
  GameEventManager::RegisterEvent(type, GameEventCallback::FromFunctor(&once));
  GameEventManager::RegisterEvent(type, r.Callback());
  GameEventManager::RaiseEvent(type, Args(1));
  GameEventManager::RaiseEvent(type, Args(2));
  EXPECT_EQ(selfCalls, 1);
  ASSERT_FALSE(r.got.empty());
  // Only the last entry is checked. Whether the recorder also saw event 1, after its neighbour
  // left the list during the walk, is left open.
  EXPECT_EQ(r.got.back().second, 2);

  // One that removes every later callback ends the dispatch cleanly.
  const auto other = GameEventTypes::EngineRecordRemoveRow;
  Recorder later;
  auto clearer = [&](GameEventTypes, const GameEventArgs&) {
    // Three removals for two registrations: the last finds nothing. The walk must then notice that
    // the list has become shorter than the position it would visit next.
    for (int i = 0; i < 3; ++i) GameEventManager::UnregisterEvent(other, later.Callback());
  };
  GameEventManager::RegisterEvent(other, GameEventCallback::FromFunctor(&clearer));
  GameEventManager::RegisterEvent(other, later.Callback());
  GameEventManager::RegisterEvent(other, later.Callback());
  GameEventManager::RaiseEvent(other, Args(3));
  GameEventManager::RaiseEvent(other, Args(4));
  EXPECT_TRUE(later.got.empty());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GameEventManagerTest, LateRegistrationRunsInTheSameDispatch) {
  const auto type = GameEventTypes::EngineRecordClear;
  Recorder late;
  bool added = false;
  auto adder = [&](GameEventTypes, const GameEventArgs&) {
    // The guard keeps it to one registration. Since the walk also reaches entries added while it
    // runs, adding on each call would make the list grow with every raise.
    if (!added) GameEventManager::RegisterEvent(type, late.Callback());
    added = true;
  };
  GameEventManager::RegisterEvent(type, GameEventCallback::FromFunctor(&adder));
  GameEventManager::RaiseEvent(type, Args(5));
  EXPECT_EQ(late.Numbers(), (std::vector<int>{5}));
}

TEST_F(GameEventManagerTest, AFailingCallbackSkipsOnlyTheRestOfItsEvent) {
  const auto type = GameEventTypes::EngineViewAdd;
  Recorder before, after, otherEvent;
  auto thrower = [](GameEventTypes, const GameEventArgs&) { throw std::runtime_error("view slot is gone"); };
  GameEventManager::RegisterEvent(type, before.Callback());
  GameEventManager::RegisterEvent(type, GameEventCallback::FromFunctor(&thrower));
  GameEventManager::RegisterEvent(type, after.Callback());
  GameEventManager::RegisterEvent(GameEventTypes::EngineViewRemove, otherEvent.Callback());

  // The exception does not reach the raiser; it is logged as an error with its text, and the
  // callbacks registered after the thrower are skipped.
  GameEventManager::RaiseEvent(type, Args(1));
  EXPECT_EQ(before.got.size(), 1u);
  EXPECT_EQ(after.got.size(), 0u);
  EXPECT_EQ(log.Count(engine::LogType::Error, "view slot is gone"), 1);

  // Queued: the events after the failing one are still dispatched in the same step.
  Producer producer([] {
    GameEventManager::RaiseEvent(type, Args(2));
    GameEventManager::RaiseEvent(GameEventTypes::EngineViewRemove, Args(3));
  });
  ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  // One frame drains both events. The failure ends the first event's callbacks but not the drain,
  // so event 3 still arrives.
  Frame();
  EXPECT_EQ(before.Numbers(), (std::vector<int>{1, 2}));
  EXPECT_EQ(after.got.size(), 0u);
  EXPECT_EQ(otherEvent.Numbers(), (std::vector<int>{3}));
  // One failure from the direct raise and one from the queued raise.
  EXPECT_EQ(log.Count(engine::LogType::Error, "view slot is gone"), 2);
}

TEST_F(GameEventManagerTest, EventsFromAnotherThreadWaitForTheNextStepEvenWithFiringOn) {
  Recorder r;
  GameEventManager::RegisterEvent(GameEventTypes::EngineAddSceneObject, r.Callback());
  auto message = std::make_shared<std::string>("add-object");
  std::weak_ptr<std::string> watch = message;
  // Moved along the whole way, so the event ends up as the sole owner and the weak pointer can
  // show when it lets go. The lambda is mutable because moving out changes its captured pointer.
  Producer producer([m = std::move(message)]() mutable {
    GameEventManager::RaiseEvent(GameEventTypes::EngineAddSceneObject, {Value(1), Value::FromObject(std::move(m))});
  });
  ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  // The producer has finished and firing is on, but without a frame nothing is dispatched:
  // callbacks do not run on the raising thread.
  EXPECT_TRUE(r.got.empty());
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 1);

  std::shared_ptr<std::string> seen;
  auto grab = [&](GameEventTypes, const GameEventArgs& args) { seen = args.at(1).AsObject<std::string>(); };
  // Registered after the event was queued and still called for it, since the callbacks are looked
  // up at dispatch, not at the raise.
  GameEventManager::RegisterEvent(GameEventTypes::EngineAddSceneObject, GameEventCallback::FromFunctor(&grab));
  Frame();
  ASSERT_EQ(r.Numbers(), std::vector<int>{1});
  EXPECT_TRUE(r.onMainThread[0]);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(*seen, "add-object");
  // The test's own reference has to go first, otherwise the object would stay alive whatever the
  // queue did.
  seen.reset();
  // The dispatched record let go of its arguments.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 0);
}

TEST_F(GameEventManagerTest, RaisingOrderIsKeptAcrossThreadsAndFrames) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 600;
  Recorder r;
  GameEventManager::RegisterEvent(GameEventTypes::EngineRecordSetValue, r.Callback());
  // Each raise takes the next ticket under one lock, so the ticket order is the raising order.
  std::mutex raiseOrder;
  // A plain int, guarded by the lock that also covers the raise.
  int nextTicket = 0;
  // Declared after the recorder, lock and counter, so it is destroyed first and the producers are
  // joined before the things they refer to go away.
  std::vector<std::unique_ptr<Producer>> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.push_back(std::make_unique<Producer>([&] {
      for (int i = 0; i < kPerThread; ++i) {
        // Held even while the raise waits for room in the queue. That cannot deadlock, because the
        // main thread, which makes the room, does not take this lock.
        std::lock_guard lock(raiseOrder);
        GameEventManager::RaiseEvent(GameEventTypes::EngineRecordSetValue, Args(nextTicket++));
      }
    }));
  }
  // 4 x 600 events are far more than the queue holds, so the producers block again and again and
  // need frames to get on.
  ASSERT_TRUE(FramesUntil([&] { return r.got.size() == static_cast<std::size_t>(kThreads * kPerThread); }));
  EXPECT_EQ(r.Numbers(), Range(0, kThreads * kPerThread));
}

TEST_F(GameEventManagerTest, FiringOffHoldsEverythingBackAndHeldEventsComeFirst) {
  const auto type = GameEventTypes::EngineSetObjectProperty;
  Recorder r;
  GameEventManager::RegisterEvent(type, r.Callback());
  // The second event's callback switches firing off: the drain stops right after it.
  auto switchOff = [](GameEventTypes, const GameEventArgs& args) {
    if (args[0].Get<std::int32_t>() == 1) GameEventManager::SetEnableEventFiring(false);
  };
  GameEventManager::RegisterEvent(type, GameEventCallback::FromFunctor(&switchOff));

  {
    Producer producer([] {
      // type needs no capture: it is a constant known at compile time and is passed by value.
      for (int i = 0; i < 5; ++i) GameEventManager::RaiseEvent(type, Args(i));
    });
    ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  }
  Frame();
  // Five events were taken up for dispatch; 0 and 1 ran, and 2, 3 and 4 are held back.
  EXPECT_EQ(r.Numbers(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(GameEventManager::EnableEventFiring());

  // While firing is off: a main-thread raise is queued, another thread's too, and frames dispatch nothing.
  GameEventManager::RaiseEvent(type, Args(5));
  {
    Producer producer([] { GameEventManager::RaiseEvent(type, Args(6)); });
    // Must be done inside the scope: the destructor of a running producer would switch firing back
    // on.
    ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  }
  GameEventManager::RaiseEvent(type, Args(7));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(r.Numbers(), (std::vector<int>{0, 1}));
  // 2, 3 and 4 left from the interrupted drain, plus 5, 6 and 7 raised since. Held events still
  // count as queued.
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 6);

  GameEventManager::SetEnableEventFiring(true);
  Frame();
  // The interrupted events go first, then the newer ones. The callback that switched firing off
  // sees only 2 to 7 now, so it does not trigger again.
  EXPECT_EQ(r.Numbers(), Range(0, 8));
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 0);
}

TEST_F(GameEventManagerTest, RaiseEventSyncOnTheMainThreadIgnoresTheSwitch) {
  Recorder r;
  GameEventManager::RegisterEvent(GameEventTypes::EngineDeclarePropertyTable, r.Callback());
  GameEventManager::SetEnableEventFiring(false);
  // The main thread is the one that drains the queue, so waiting there for a drain would block
  // forever; the event is dispatched in the call, even with firing off.
  GameEventManager::RaiseEventSync(GameEventTypes::EngineDeclarePropertyTable, Args(1));
  EXPECT_EQ(r.Numbers(), std::vector<int>{1});
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 0);
}

TEST_F(GameEventManagerTest, RaiseEventSyncFromAnotherThreadReturnsOnceBothQueuesAreDrained) {
  Recorder r;
  std::atomic<bool> returned{false};
  std::vector<bool> returnedAtDispatch;
  // Notes, at each dispatch, whether the synchronous raise had already returned.
  auto check = [&](GameEventTypes, const GameEventArgs&) { returnedAtDispatch.push_back(returned.load()); };
  GameEventManager::RegisterEvent(GameEventTypes::EngineDeclareRecordTable, r.Callback());
  GameEventManager::RegisterEvent(GameEventTypes::EngineDeclareRecordTable, GameEventCallback::FromFunctor(&check));

  // Switched off before the producer starts, so that neither event can slip through while the test
  // looks at the waiting state.
  GameEventManager::SetEnableEventFiring(false);
  Producer producer([&] {
    GameEventManager::RaiseEvent(GameEventTypes::EngineDeclareRecordTable, Args(1));
    GameEventManager::RaiseEventSync(GameEventTypes::EngineDeclareRecordTable, Args(2));
    returned = true;
  });
  // A count of two means the synchronous raise has put in its event too. The thread cannot be
  // expected to finish, so the queue count is awaited and not Done().
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() == 2; }));
  // Firing off: the sync raise keeps waiting however many frames pass.
  for (int i = 0; i < 3; ++i) Frame();
  LetOthersRun();
  EXPECT_FALSE(returned);
  EXPECT_TRUE(r.got.empty());

  GameEventManager::SetEnableEventFiring(true);
  // Needs frames, since the raise returns only after the main thread has drained what was queued.
  ASSERT_TRUE(FramesUntil([&] { return returned.load(); }));
  EXPECT_EQ(r.Numbers(), (std::vector<int>{1, 2}));
  // False for event 2 as well: the raise had not returned while its own event was being
  // dispatched, so a caller may rely on the callbacks having been called.
  EXPECT_EQ(returnedAtDispatch, (std::vector<bool>{false, false}));
}

TEST_F(GameEventManagerTest, The101stQueuedEventWaitsUntilTheMainThreadSwaps) {
  const auto type = GameEventTypes::EngineSetSceneProperty;
  Recorder r;
  GameEventManager::RegisterEvent(type, r.Callback());
  std::atomic<int> raised{0};
  Producer producer([&] {
    for (int i = 0; i < GameEventManager::QueuedCount + 1; ++i) {
      GameEventManager::RaiseEvent(type, Args(i));
      // Counted after the raise returns, so a raise still waiting for room does not show up.
      ++raised;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return raised.load() == GameEventManager::QueuedCount; }));
  LetOthersRun();
  // The producer has one more event to raise, yet the number stands still at the bound: the last
  // raise is blocked, not dropped and not queued beyond the limit.
  EXPECT_EQ(raised.load(), GameEventManager::QueuedCount);
  EXPECT_EQ(GameEventManager::QueuedEventCount(), GameEventManager::QueuedCount);
  EXPECT_FALSE(producer.Done());

  // A frame makes room by taking the full queue away for dispatch; the blocked raise then enters
  // and arrives last, in a later position of the same order.
  ASSERT_TRUE(FramesUntil([&] { return r.got.size() == static_cast<std::size_t>(GameEventManager::QueuedCount + 1); }));
  EXPECT_EQ(r.Numbers(), Range(0, GameEventManager::QueuedCount + 1));
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
}

TEST_F(GameEventManagerTest, TheMainThreadQueuesBeyondTheBoundWithOneWarningPerEpisode) {
  const auto type = GameEventTypes::EngineCreateView;
  Recorder r;
  GameEventManager::RegisterEvent(type, r.Callback());
  GameEventManager::SetEnableEventFiring(false);
  // A main thread waiting for room would wait on itself, so it may exceed the bound. The warning
  // comes once for the whole overrun, not once per event.
  for (int i = 0; i < 250; ++i) GameEventManager::RaiseEvent(type, Args(i));
  EXPECT_EQ(GameEventManager::QueuedEventCount(), 250);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1);

  GameEventManager::SetEnableEventFiring(true);
  Frame();
  EXPECT_EQ(r.Numbers(), Range(0, 250));

  // A new episode warns again.
  GameEventManager::SetEnableEventFiring(false);
  // 110 more events pass the bound again. The complete drain before ended the first episode, so
  // this one gets its own warning.
  for (int i = 250; i < 360; ++i) GameEventManager::RaiseEvent(type, Args(i));
  EXPECT_EQ(log.Count(engine::LogType::Warning), 2);
  GameEventManager::SetEnableEventFiring(true);
  Frame();
  EXPECT_EQ(r.Numbers(), Range(0, 360));
}

// Before the manager exists the main thread is known all the same: its raises are queued (beyond
// the bound, never waiting on itself), registrations fail.
class GameEventManagerBeforeInitTest : public kxtest::EngineTest {};

TEST_F(GameEventManagerBeforeInitTest, MainThreadRaisesAreQueuedWithoutWaitingAndRegistrationFails) {
  EXPECT_TRUE(GameEventManager::IsMainThread());
  // Raised without arguments, so the recorder will store it as -1.
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  for (int i = 0; i < GameEventManager::QueuedCount + 50; ++i) GameEventManager::RaiseEvent(GameEventTypes::EngineIdle, Args(i));
  // The one event above plus QueuedCount + 50 from the loop.
  EXPECT_EQ(GameEventManager::QueuedEventCount(), GameEventManager::QueuedCount + 51);
  // Starts as true, so the check below can only pass if the other thread really stored false.
  bool otherThread = true;
  std::thread([&] { otherThread = GameEventManager::IsMainThread(); }).join();
  EXPECT_FALSE(otherThread);
  Recorder r;
  EXPECT_THROW(GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, r.Callback()),
               kx::KeyNotFoundException);

  ASSERT_NE(GameEventManager::Instance(), nullptr);
  EXPECT_TRUE(GameEventManager::IsMainThread());
  // Registered before the first frame: events queued earlier survive the creation of the manager
  // and find these callbacks when they are dispatched.
  GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, r.Callback());
  GameEventManager::RegisterEvent(GameEventTypes::EngineIdle, r.Callback());
  Frame();
  std::vector<int> expected{-1};
  for (int i = 0; i < GameEventManager::QueuedCount + 50; ++i) expected.push_back(i);
  EXPECT_EQ(r.Numbers(), expected);
  // A number without an entry in the manager's table fails the same way as a valid type did before
  // the manager existed.
  EXPECT_THROW(GameEventManager::RegisterEvent(static_cast<GameEventTypes>(46), r.Callback()),
               kx::KeyNotFoundException);
}

// A batch from another thread: in order, in parts of the queue's size when it is longer, and
// dropped from where its stop flag is found set.
TEST_F(GameEventManagerTest, ABatchArrivesInOrderInPartsThatFitTheQueue) {
  const auto type = GameEventTypes::EngineViewChange;
  Recorder r;
  GameEventManager::RegisterEvent(type, r.Callback());
  std::atomic<bool> stop{false};
  std::atomic<bool> returned{false};
  // A plain bool shared by two threads: the producer writes it before setting returned, and the
  // test reads it only after seeing returned.
  bool raised = false;
  Producer producer([&] {
    GameEventManager::EventBatch batch;
    // With a queue of QueuedCount this needs three parts: two full ones and one of 10.
    for (int i = 0; i < 2 * GameEventManager::QueuedCount + 10; ++i) batch.emplace_back(type, Args(i));
    raised = GameEventManager::RaiseEvents(batch, stop);
    // The call leaves the batch empty, so the producer can fill the same object again.
    EXPECT_TRUE(batch.empty());
    returned = true;
  });
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() == GameEventManager::QueuedCount; }));
  LetOthersRun();
  EXPECT_FALSE(returned);
  // The first part fills the queue completely and the call waits for room for the next, so it has
  // not returned.
  EXPECT_EQ(GameEventManager::QueuedEventCount(), GameEventManager::QueuedCount);
  ASSERT_TRUE(FramesUntil([&] { return returned.load(); }));
  EXPECT_TRUE(raised);
  ASSERT_TRUE(FramesUntil([&] { return r.got.size() == 2u * GameEventManager::QueuedCount + 10; }));
  EXPECT_EQ(r.Numbers(), Range(0, 2 * GameEventManager::QueuedCount + 10));

  // Stopped while waiting for room: what fitted stays deliverable, the rest is dropped.
  r.got.clear();
  // Reset before the second producer is constructed, because its thread starts at once.
  returned = false;
  Producer stopped([&] {
    GameEventManager::EventBatch batch;
    for (int i = 0; i < GameEventManager::QueuedCount + 10; ++i) batch.emplace_back(type, Args(i));
    raised = GameEventManager::RaiseEvents(batch, stop);
    returned = true;
  });
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() == GameEventManager::QueuedCount; }));
  // The flag is set before the wake-up. A producer asleep in the queue does not notice the flag by
  // itself, and one woken before it was set would go back to waiting.
  stop = true;
  GameEventManager::WakeWaiters();
  ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
  EXPECT_FALSE(raised);
  Frame();
  // The first QueuedCount events were already in the queue and are delivered; the last 10 are
  // gone.
  EXPECT_EQ(r.Numbers(), Range(0, GameEventManager::QueuedCount));
}

// The arguments of a dispatched batch event go back to the batch producer, which frees them on
// its own thread at its next hand-over.
TEST_F(GameEventManagerTest, ABatchProducerFreesTheArgumentsItMade) {
  const auto type = GameEventTypes::EngineViewChange;
  Recorder r;
  GameEventManager::RegisterEvent(type, r.Callback());
  std::atomic<bool> stop{false};
  // Hand-over signal between the threads: 1 when the first batch is in the queue, 2 when the main
  // thread has dispatched it and looked at the result.
  std::atomic<int> step{0};
  // A default id stands for no thread, so it also says that nothing has been freed yet.
  std::thread::id freedOn;
  std::thread::id producerThread;
  Producer producer([&] {
    producerThread = std::this_thread::get_id();
    GameEventManager::EventBatch batch;
    // The custom deleter notes which thread drops the last reference. The pointer is moved into
    // the event below so the producer keeps no reference of its own.
    std::shared_ptr<int> watched(new int(1), [&](int* p) {
      freedOn = std::this_thread::get_id();
      delete p;
    });
    batch.emplace_back(type, GameEventArgs{Value(1), Value::FromObject(std::move(watched))});
    GameEventManager::RaiseEvents(batch, stop);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    batch.emplace_back(type, Args(2));
    // The second hand-over is what frees the arguments that came back from the first batch.
    GameEventManager::RaiseEvents(batch, stop);
  });
  ASSERT_TRUE(WaitUntil([&] { return step.load() == 1; }));
  Frame();
  EXPECT_EQ(r.Numbers(), std::vector<int>{1});
  EXPECT_EQ(freedOn, std::thread::id{});  // held for the producer
  step = 2;
  ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  EXPECT_EQ(freedOn, producerThread);
  Frame();
  EXPECT_EQ(r.Numbers(), (std::vector<int>{1, 2}));
}

// An end raised on the main thread never overtakes what is still queued; with nothing queued it
// is dispatched inside the call.
TEST_F(GameEventManagerTest, AnEndRaisedBehindQueuedEventsWaitsForThem) {
  Recorder r;
  GameEventManager::RegisterEvent(GameEventTypes::EngineIdle, r.Callback());
  GameEventManager::RegisterEvent(GameEventTypes::DisconnectedFromServer, r.Callback());
  {
    Producer producer([] {
      for (int i = 0; i < 3; ++i) GameEventManager::RaiseEvent(GameEventTypes::EngineIdle, Args(i));
    });
    ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  }
  // Firing is on and this is the main thread, so a plain RaiseEvent would dispatch now, ahead of
  // the three queued events; this variant joins the queue instead.
  GameEventManager::RaiseEventBehindQueued(GameEventTypes::DisconnectedFromServer, Args(9));
  EXPECT_TRUE(r.got.empty());
  Frame();
  EXPECT_EQ(r.Numbers(), (std::vector<int>{0, 1, 2, 9}));

  // The queue is empty after the frame, so there is nothing to wait for and no frame is needed.
  GameEventManager::RaiseEventBehindQueued(GameEventTypes::DisconnectedFromServer, Args(10));
  EXPECT_EQ(r.Numbers(), (std::vector<int>{0, 1, 2, 9, 10}));

  // Raised by a callback in the middle of a drain: behind the rest of that drain.
  auto ender = [](GameEventTypes, const GameEventArgs& args) {
    // Runs while 21 and 22 are still to come in the same drain. The end must go behind them,
    // although the queue for new events may be empty at that moment.
    if (args[0].Get<std::int32_t>() == 20) GameEventManager::RaiseEventBehindQueued(GameEventTypes::DisconnectedFromServer, Args(29));
  };
  GameEventManager::RegisterEvent(GameEventTypes::EngineIdle, GameEventCallback::FromFunctor(&ender));
  {
    Producer producer([] {
      for (int i = 20; i < 23; ++i) GameEventManager::RaiseEvent(GameEventTypes::EngineIdle, Args(i));
    });
    ASSERT_TRUE(WaitUntil([&] { return producer.Done(); }));
  }
  r.got.clear();
  Frame();
  // Two frames, so the test fixes the order but not whether the end comes in the same frame as the
  // drain or in the one after.
  Frame();
  EXPECT_EQ(r.Numbers(), (std::vector<int>{20, 21, 22, 29}));
}

}  // namespace
