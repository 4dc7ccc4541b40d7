/*
 * Exercises the queue that takes custom messages from the server and the calls that send messages
 * back. An incoming message arrives as a bus event and becomes a waiting task; a later frame hands
 * it to the system callbacks and then to the script callbacks, and stops taking tasks once its
 * time budget is passed. The base fixture raises those events directly and records each script
 * call with its frame number, so a test can tell what ran when. The derived fixture puts a
 * loopback server in front of the same path and also reads the frames that the client sends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "core/QuickList.h"
#include "core/Value.h"
#include "engine/core/Stopwatch.h"
#include "net/NetworkManager.h"
#include "net/QuickLZ.h"
#include "net/QuickListReader.h"
#include "net/QuickListSend.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "replica/VarListUtil.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::CLIENT_CUSTOM_MESSAGE_ENUM;
using kx::CustomMessageExplicitCallback;
using kx::CustomMessageImplicitCallback;
using kx::CustomMessageImplicitCallbackEx;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::NetworkManager;
using kx::QuickList;
using kx::SERVER_CUSTOM_MESSAGE_ENUM;
using kx::Value;
using kx::VarListTypes;
using kxtest::Bytes;
using kxtest::Encode;
using kxtest::FrameOf;
using kxtest::FramesUntil;
using kxtest::LoopbackServer;

// The same id as a plain number: scripts register by int and system callbacks by the enum, and
// some tests use both for one message.
constexpr int kTimeId = static_cast<int>(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME);

// Argument 0 is the command id written by BeginCommand, so the items given here start at argument
// 1. That is why BeginCommand runs before they are added.
pb::ServerCustomMsg Custom(int id, std::vector<pb::VarListItem> items = {}) {
  pb::ServerCustomMsg m;
  VarListTypes::BeginCommand(*m.mutable_customargs(), id);
  for (auto& item : items) *m.mutable_customargs()->add_args() = std::move(item);
  return m;
}

// What a script facade does with a message: every argument behind the command id, boxed.
std::vector<Value> ArgumentsOf(const pb::ServerCustomMsg& msg) {
  std::vector<Value> out;
  for (int i = 1; i < msg.customargs().args_size(); ++i) out.push_back(kx::VarListUtil::ToObject(msg.customargs().args(i)));
  return out;
}

struct Call {
  int frame;
  int id;
  std::vector<Value> args;
  std::string who;
};

// The per-frame run measures with the stopwatch; the clock here only moves when a callback says
// it took time.
class CustomMessageTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The lambda captures this fixture, so TearDown has to take it out again before the object
    // goes away.
    engine::Stopwatch::SetTickSource([this] { return now; });
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
  }
  void TearDown() override {
    engine::Stopwatch::ResetTickSource();
    EngineTest::TearDown();
  }

  // The road of a decoded message: its bus event, dispatched at once on the main thread.
  static void Receive(const pb::ServerCustomMsg& msg) {
    // The message is copied into shared storage, so the caller may pass a temporary. Raising the
    // event queues a task; the callbacks wait for a frame.
    GameEventManager::RaiseEvent(GameEventTypes::EngineServerCustom,
                                 {Value::FromObject(std::make_shared<const pb::ServerCustomMsg>(msg))});
  }

  // A script callback that records its calls and takes costMicros on the clock.
  CustomMessageImplicitCallbackEx Script(std::string who, std::int64_t costMicros = 0,
                                         std::function<void(const pb::ServerCustomMsg&)> also = nullptr) {
    // Each call makes a new shared function, so two results are not equal even under the same
    // name. To unregister one, a test has to keep the callback it registered.
    return CustomMessageImplicitCallbackEx::FromShared(
        std::make_shared<std::function<void(int, const pb::ServerCustomMsg&)>>(
            [this, who, costMicros, also](int id, const pb::ServerCustomMsg& msg) {
              // Recorded before the clock moves and before also runs. So also finds its own call
              // already in calls, and a call that throws is recorded too.
              calls.push_back({frame, id, ArgumentsOf(msg), who});
              // The tick source counts nanoseconds, so a cost of 2000 microseconds adds 2,000,000.
              now += costMicros * 1000;
              if (also) also(msg);
            }));
  }

  void RunFrames(int n) {
    for (int i = 0; i < n; ++i) {
      ++frame;
      kxtest::Frame();
    }
  }

  // Calls per frame, for the frames that had any.
  std::vector<int> PerFrame() const {
    // The ordered map gives the counts in frame order. Idle frames leave no entry: calls in frames
    // 1, 1 and 4 give {2, 1}.
    std::map<int, int> byFrame;
    for (const Call& c : calls) ++byFrame[c.frame];
    std::vector<int> out;
    for (const auto& [f, n] : byFrame) out.push_back(n);
    return out;
  }

  std::int64_t now = 0;
  int frame = 0;
  std::vector<Call> calls;
};

TEST_F(CustomMessageTest, TheRunStopsAfterTheTaskThatPassesThreeWholeMilliseconds) {
  struct Case {
    std::int64_t costMicros;
    int messages;
    std::vector<int> perFrame;
  };
  // Elapsed time is checked after a task, in whole milliseconds, and the run goes on while it is
  // at most 3. At 2000 the tasks end at 2 ms and 4 ms, so two run. At 3999 the first ends at
  // 3.999, cut to 3, and a second still starts. At 4000 the first is already over.
  const Case cases[] = {
      {2000, 10, {2, 2, 2, 2, 2}},  // over the budget after the second
      {10000, 2, {1, 1}},           // a slow one runs alone; the next waits for the next frame
      {0, 6, {6}},
      {3999, 4, {2, 2}},  // 3.999 ms is three whole milliseconds: not over yet
      {4000, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.costMicros);
    calls.clear();
    // Removes the script of the previous case, which would otherwise run beside the new one and
    // add its own cost.
    NetworkManager::ClearServerCustom();
    NetworkManager::RegisterServerCustom(500, Script("script", c.costMicros));
    for (int i = 0; i < c.messages; ++i) Receive(Custom(500, {VarListTypes::Dword(i)}));
    EXPECT_EQ(NetworkManager::WaitingTaskCount(), c.messages);
    RunFrames(c.messages + 2);
    EXPECT_EQ(PerFrame(), c.perFrame);
    ASSERT_EQ(static_cast<int>(calls.size()), c.messages);
    for (int i = 0; i < c.messages; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].args, std::vector<Value>{Value(i)});
    EXPECT_EQ(NetworkManager::WaitingTaskCount(), 0);
  }
  // Spent task records are kept for reuse, up to the most ever waiting at once.
  EXPECT_EQ(NetworkManager::FreeTaskCount(), 10);
  // A waiting message takes a spent record instead of a new one. The 10 spares come from the first
  // case, the longest queue in the table.
  Receive(Custom(500));
  EXPECT_EQ(NetworkManager::FreeTaskCount(), 9);
}

TEST_F(CustomMessageTest, ABatchQueuesItsMessagesInOrder) {
  // At 4 ms each callback uses up a frame's budget alone. One call in each of four frames then
  // shows that every message of the batch is a task of its own.
  NetworkManager::RegisterServerCustom(10, Script("a", 4000));
  NetworkManager::RegisterServerCustom(11, Script("b", 4000));
  NetworkManager::RegisterServerCustom(12, Script("c", 4000));
  auto batch = std::make_shared<pb::ServerBatchCustomMsg>();
  *batch->add_servercustommsgs() = Custom(10, {VarListTypes::String("one")});
  *batch->add_servercustommsgs() = Custom(11, {VarListTypes::String("two")});
  batch->add_servercustommsgs();  // no arguments: no command id, dropped
  *batch->add_servercustommsgs() = Custom(12, {VarListTypes::String("three")});
  *batch->add_servercustommsgs() = Custom(10, {VarListTypes::String("four")});
  GameEventManager::RaiseEvent(GameEventTypes::EngineBatchServerCustom,
                               {Value::FromObject(std::shared_ptr<const pb::ServerBatchCustomMsg>(batch))});
  batch.reset();  // the tasks keep what they need
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 4);
  RunFrames(6);
  ASSERT_EQ(calls.size(), 4u);
  const std::pair<int, const char*> expected[] = {{10, "one"}, {11, "two"}, {12, "three"}, {10, "four"}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].id, expected[i].first);
    EXPECT_EQ(calls[i].args, std::vector<Value>{Value(expected[i].second)});
  }
  EXPECT_EQ(PerFrame(), (std::vector<int>{1, 1, 1, 1}));
}

// The ids come from the server: one that nobody registered leaves nothing behind in either
// registry, or a server walking the ids would grow them without end.
TEST_F(CustomMessageTest, AMessageNobodyWantsIsConsumedAndLeavesNoEntry) {
  NetworkManager::RegisterServerCustom(1, Script("other"));
  Receive(Custom(5555, {VarListTypes::Dword(1)}));
  Receive(Custom(1));
  RunFrames(2);
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 0);
  ASSERT_EQ(calls.size(), 1u);  // the one behind it ran in turn
  EXPECT_EQ(calls[0].id, 1);
  EXPECT_FALSE(NetworkManager::EventMap().contains(5555));
  EXPECT_FALSE(NetworkManager::CustomEventMap().contains(5555));
  // Id 1 has a script but no system callback. Looking for one must not add an empty list to the
  // system registry.
  EXPECT_FALSE(NetworkManager::EventMap().contains(1));
  EXPECT_EQ(log.Entries().size(), 0u);
}

// What waits is bounded in messages and in bytes; what does not fit is dropped (a batch whole)
// with one error line for a run of drops, and what is already waiting runs as before.
TEST_F(CustomMessageTest, WhatWaitsIsBoundedInMessagesAndBytes) {
  NetworkManager::RegisterServerCustom(500, Script("script"));
  const int bound = NetworkManager::MAX_WAITING_TASKS;
  for (int i = 0; i < bound; ++i) Receive(Custom(500, {VarListTypes::Dword(i)}));
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), bound);
  EXPECT_EQ(log.Entries().size(), 0u);
  Receive(Custom(500, {VarListTypes::Dword(-1)}));
  Receive(Custom(500, {VarListTypes::Dword(-2)}));
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), bound);
  // Two messages were refused in a row, and the second adds no line of its own.
  EXPECT_EQ(log.Count(engine::LogType::Error, "A custom message dropped"), 1);
  RunFrames(1);
  ASSERT_EQ(static_cast<int>(calls.size()), bound);
  EXPECT_EQ(calls.back().args, std::vector<Value>{Value(bound - 1)});
  EXPECT_EQ(NetworkManager::WaitingTaskBytes(), 0u);

  // Bytes: a large message, then a batch that would pass the bound is dropped whole; a small one
  // still fits, and its drop line is the next run's first.
  calls.clear();
  log.Clear();
  // The byte bound lies between these sums: 40 + 13 MiB fits and 40 + 13 + 13 does not. So the
  // batch of two parts is refused while a single part is still taken.
  const std::string big(40u << 20, 'x');
  const std::string part(13u << 20, 'y');
  Receive(Custom(500, {VarListTypes::String(big)}));
  EXPECT_GT(NetworkManager::WaitingTaskBytes(), big.size());
  auto batch = std::make_shared<pb::ServerBatchCustomMsg>();
  *batch->add_servercustommsgs() = Custom(500, {VarListTypes::String(part)});
  *batch->add_servercustommsgs() = Custom(500, {VarListTypes::String(part)});
  GameEventManager::RaiseEvent(GameEventTypes::EngineBatchServerCustom,
                               {Value::FromObject(std::shared_ptr<const pb::ServerBatchCustomMsg>(batch))});
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 1);
  EXPECT_EQ(log.Count(engine::LogType::Error, "A batch of custom messages dropped"), 1);
  Receive(Custom(500, {VarListTypes::String(part)}));
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 2);

  // A batch that fits holds its bytes until its last message is spent.
  RunFrames(1);
  EXPECT_EQ(NetworkManager::WaitingTaskBytes(), 0u);
  // Argument 1 is the text, behind the command id. Shrinking it leaves nearly all the bytes in the
  // first message. The size is taken after this edit, or it would not match what is queued.
  batch->mutable_servercustommsgs(1)->mutable_customargs()->mutable_args(1)->set_stringval("z");
  const std::size_t batchBytes = batch->ByteSizeLong();
  GameEventManager::RaiseEvent(GameEventTypes::EngineBatchServerCustom,
                               {Value::FromObject(std::shared_ptr<const pb::ServerBatchCustomMsg>(batch))});
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 2);
  EXPECT_EQ(NetworkManager::WaitingTaskBytes(), batchBytes);
  calls.clear();
  // Clearing removes the callbacks and not the queue. Callbacks are looked up when a task runs, so
  // the two messages already waiting go to the slow script registered next, one per frame.
  NetworkManager::ClearServerCustom();
  NetworkManager::RegisterServerCustom(500, Script("slow", 4000));
  RunFrames(1);
  EXPECT_EQ(calls.size(), 1u);
  // The 13 MiB message is spent, yet the figure has not moved: a batch is charged once, as a
  // whole, and released with its last message.
  EXPECT_EQ(NetworkManager::WaitingTaskBytes(), batchBytes);
  RunFrames(1);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(NetworkManager::WaitingTaskBytes(), 0u);
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
}

TEST_F(CustomMessageTest, EqualRegistrationsRunEachAndUnregisterOneAtATime) {
  // Kept in a variable because unregistering compares the shared function behind the callback, not
  // the name it records.
  const CustomMessageImplicitCallbackEx twice = Script("twice");
  NetworkManager::RegisterServerCustom(7, twice);
  NetworkManager::RegisterServerCustom(7, Script("other"));
  NetworkManager::RegisterServerCustom(7, twice);
  Receive(Custom(7));
  RunFrames(1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].who + calls[1].who + calls[2].who, "twiceothertwice");

  NetworkManager::UnregisterServerCustom(7, twice);
  NetworkManager::UnregisterServerCustom(8, twice);  // not registered there: nothing changes
  NetworkManager::UnregisterServerCustom(7, Script("twice"));  // another holder: not equal
  calls.clear();
  Receive(Custom(7));
  RunFrames(1);
  ASSERT_EQ(calls.size(), 2u);
  // The most recent one went.
  EXPECT_EQ(calls[0].who + calls[1].who, "twiceother");
  NetworkManager::UnregisterServerCustom(7, twice);
  EXPECT_EQ(NetworkManager::GetCustomCallbackList(7).size(), 1u);
  // The attempt to unregister from id 8 must not have created an entry for it.
  EXPECT_FALSE(NetworkManager::CustomEventMap().contains(8));
}

// A member-function callback, unregistered by building it again.
struct Panel {
  int got = 0;
  void OnMsg(int, const pb::ServerCustomMsg&) { ++got; }
};

TEST_F(CustomMessageTest, AMemberCallbackIsFoundAgainByTargetAndMethod) {
  Panel panel;
  NetworkManager::RegisterServerCustom(9, CustomMessageImplicitCallbackEx(&panel, &Panel::OnMsg));
  Receive(Custom(9));
  RunFrames(1);
  // This second callback equals the first because it names the same object and the same member
  // function. The panel is a local, so its registration also has to end before the test returns.
  NetworkManager::UnregisterServerCustom(9, CustomMessageImplicitCallbackEx(&panel, &Panel::OnMsg));
  Receive(Custom(9));
  RunFrames(1);
  EXPECT_EQ(panel.got, 1);
}

TEST_F(CustomMessageTest, SystemCallbacksTakeBoxedArgumentsBeforeTheScripts) {
  std::vector<std::int64_t> times;
  auto onTime = std::make_shared<std::function<void(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&)>>(
      [&](SERVER_CUSTOM_MESSAGE_ENUM id, QuickList<Value>& list) {
        EXPECT_EQ(id, SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME);
        kx::QuickListReader reader(list);
        times.push_back(reader.ReadNextInt64());
        times.push_back(reader.ReadNextInt64());
        // Length counts the whole list, not what is left after two reads. It is 3 because the
        // command id is not boxed with the arguments. ReadUInt8(2) then picks the third item by
        // its index.
        EXPECT_EQ(reader.Length(), 3);
        EXPECT_EQ(reader.ReadUInt8(2), 200);
        calls.push_back({frame, static_cast<int>(id), {}, "system"});
      });
  // The script registers first and still runs second: system callbacks go ahead whatever the order
  // of registration.
  NetworkManager::RegisterServerCustom(kTimeId, Script("script"));
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME,
                                       CustomMessageExplicitCallback::FromShared(onTime));
  Receive(Custom(kTimeId, {VarListTypes::Qword(1700000000123), VarListTypes::Qword(1700000000456),
                           VarListTypes::Byte(200)}));
  RunFrames(1);
  EXPECT_EQ(times, (std::vector<std::int64_t>{1700000000123, 1700000000456}));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].who, "system");
  EXPECT_EQ(calls[1].who, "script");
}

// Boxing is part of the system callbacks' task: an item of no type fails it like a failing
// callback would, and the message goes no further.
TEST_F(CustomMessageTest, AnUntypedArgumentFailsASystemIdsTask) {
  int systemCalls = 0;
  auto onTime = std::make_shared<std::function<void(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&)>>(
      [&](SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&) { ++systemCalls; });
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME,
                                       CustomMessageExplicitCallback::FromShared(onTime));
  NetworkManager::RegisterServerCustom(kTimeId, Script("script"));
  // The second item has no type and cannot be boxed. That failure ends the run of this frame, so
  // the good message behind it needs the second one.
  Receive(Custom(kTimeId, {VarListTypes::Qword(1), pb::VarListItem()}));
  Receive(Custom(kTimeId, {VarListTypes::Qword(1)}));
  RunFrames(2);
  EXPECT_EQ(systemCalls, 1);  // the next message of the id goes through
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "Specified method is not supported."), 1);
}

TEST_F(CustomMessageTest, ClearingKeepsTheSystemLists) {
  int systemCalls = 0;
  auto onRecord = std::make_shared<std::function<void(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&)>>(
      [&](SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&) { ++systemCalls; });
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_ADD,
                                       CustomMessageExplicitCallback::FromShared(onRecord));
  // The same id as the system callback above, so clearing has to go by registry and not by id.
  NetworkManager::RegisterServerCustom(998, Script("script"));
  NetworkManager::RegisterServerCustom(42, Script("script"));

  NetworkManager::ClearServerCustom();
  EXPECT_TRUE(NetworkManager::CustomEventMap().empty());
  // The test registered a system callback for one of these ids, yet all four have an entry after
  // the clear.
  for (int id : {996, 997, 998, 999}) EXPECT_TRUE(NetworkManager::EventMap().contains(id)) << id;
  EXPECT_EQ(NetworkManager::EventMap().at(998).size(), 1u);

  Receive(Custom(998));
  Receive(Custom(42));
  RunFrames(1);
  EXPECT_EQ(systemCalls, 1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CustomMessageTest, ChangesMadeByACallbackCountFromTheNextMessage) {
  const CustomMessageImplicitCallbackEx late = Script("late");
  NetworkManager::RegisterServerCustom(
      3, Script("first", 0, [&](const pb::ServerCustomMsg&) {
        // The running call is already recorded, so a size of 1 means the first message. Later
        // calls skip this block, otherwise each message would queue another.
        if (calls.size() == 1) {
          NetworkManager::RegisterServerCustom(3, late);
          Receive(Custom(3));  // queued during the run: waits for the next frame
        }
      }));
  Receive(Custom(3));
  RunFrames(1);
  // The late callback is missing here although it was registered while this message was being
  // handled: an addition does not join a message already under way. The new message waits as well,
  // though the run had budget left.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(NetworkManager::WaitingTaskCount(), 1);
  RunFrames(1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].who, "first");
  EXPECT_EQ(calls[2].who, "late");
  EXPECT_EQ(calls[2].frame, calls[1].frame);
}

TEST_F(CustomMessageTest, AFailingCallbackEndsTheRunAndItsTaskIsSpent) {
  NetworkManager::RegisterServerCustom(4, Script("script", 0, [&](const pb::ServerCustomMsg& msg) {
                                         // Message 2 throws after it was recorded, so it counts as
                                         // a call. The first frame shows messages 1 and 2, the
                                         // second shows message 3, and message 2 is not tried
                                         // again.
                                         if (msg.customargs().args(1).intval() == 2) throw std::runtime_error("boom");
                                       }));
  for (int i = 1; i <= 3; ++i) Receive(Custom(4, {VarListTypes::Dword(i)}));
  RunFrames(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(PerFrame(), (std::vector<int>{2, 1}));
  EXPECT_EQ(calls[2].args, std::vector<Value>{Value(3)});
  EXPECT_EQ(log.Count(engine::LogType::Exception, "boom") + log.Count(engine::LogType::Error, "boom"), 1);
}

TEST_F(CustomMessageTest, AnEmptyCallbackIsLoggedAndSkipped) {
  NetworkManager::RegisterServerCustom(5, CustomMessageImplicitCallbackEx());
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH,
                                       CustomMessageExplicitCallback());
  // No frame has run yet: the empty callback is refused at registration, once for each registry,
  // and not when a message arrives.
  EXPECT_EQ(log.Count(engine::LogType::Exception), 2);
  EXPECT_TRUE(NetworkManager::GetCustomCallbackList(5).empty());
  EXPECT_TRUE(NetworkManager::GetCallbackList(996).empty());
}

// --- on the wire --------------------------------------------------------------------------------

class CustomWireTest : public CustomMessageTest {
 protected:
  void SetUp() override {
    CustomMessageTest::SetUp();
    // Takes out the hand-moved clock that the base set-up installed, so a cost given to Script
    // does not count against the budget in these tests.
    engine::Stopwatch::ResetTickSource();
    // Registered before connecting, so the event cannot be missed. Accept follows Connect because
    // it needs the client's attempt, and frames are then run until the event has been raised.
    GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, &CustomWireTest::OnConnected);
    connected = 0;
    NetworkManager::Connect("127.0.0.1", server.Port());
    server.Accept();
    ASSERT_TRUE(FramesUntil([] { return connected == 1; }));
  }
  static void OnConnected(GameEventTypes, const kx::GameEventArgs&) { ++connected; }

  pb::ClientCustomMsg ReadCustom() {
    const auto [opcode, body] = server.ReadFrame();
    // A non-fatal check, since a fatal one returns without a value and GoogleTest allows it only
    // in functions that return void.
    EXPECT_EQ(opcode, 6);
    pb::ClientCustomMsg m;
    EXPECT_TRUE(m.ParseFromArray(body.data(), static_cast<int>(body.size())));
    return m;
  }

  // Static because the event handler is a plain function with no object to reach a member through.
  // It outlives the fixture, so SetUp sets it back to 0 for each test.
  static inline int connected = 0;
  LoopbackServer server;
};

TEST_F(CustomWireTest, EveryValueTypeFromTheServerReachesTheScript) {
  pb::ServerCustomMsg msg = Custom(3001, {VarListTypes::Byte(200), VarListTypes::Word(std::int16_t{-2}),
                                          VarListTypes::Dword(-7), VarListTypes::Qword(std::int64_t{1} << 40),
                                          VarListTypes::Float(1.5f), VarListTypes::Double(2.25),
                                          VarListTypes::String("h\xc3\xa9llo"), VarListTypes::Object(99)});
  // A BYTE whose intVal lies beyond 8 bits reads its low byte, as the conversion has it.
  pb::VarListItem wide;
  wide.set_type(pb::BYTE);
  // 300 is 256 + 44, so the low byte is 44, the last of the expected values.
  wide.set_intval(300);
  *msg.mutable_customargs()->add_args() = wide;
  const std::vector<Value> expected{Value(std::uint8_t{200}), Value(std::int16_t{-2}), Value(std::int32_t{-7}),
                                    Value(std::int64_t{1} << 40), Value(1.5f), Value(2.25),
                                    Value("h\xc3\xa9llo"), Value(std::int64_t{99}), Value(std::uint8_t{44})};
  // Filled after the wide item was added to msg, so both copies carry all nine arguments.
  pb::ServerBatchCustomMsg batch;
  *batch.add_servercustommsgs() = msg;
  *batch.add_servercustommsgs() = msg;

  NetworkManager::RegisterServerCustom(3001, Script("script"));
  struct Case {
    const char* name;
    Bytes frame;
    std::size_t messages;
  };
  // The same content in several frames: the opcode tells plain from compressed and single from
  // batch. Levels 1 and 3 share an opcode, so the receiver has to find the level in the compressed
  // data itself.
  const Case cases[] = {
      {"plain", FrameOf(124, Encode(msg)), 1},
      {"compressed, level 1", FrameOf(204, kx::QuickLZ::Compress(Encode(msg), 1)), 1},
      {"compressed, level 3", FrameOf(204, kx::QuickLZ::Compress(Encode(msg), 3)), 1},
      {"batch", FrameOf(126, Encode(batch)), 2},
      {"compressed batch", FrameOf(207, kx::QuickLZ::Compress(Encode(batch), 3)), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    server.Write(c.frame);
    ASSERT_TRUE(FramesUntil([&] { return calls.size() == c.messages; }));
    for (const Call& call : calls) {
      EXPECT_EQ(call.id, 3001);
      ASSERT_EQ(call.args.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        // Kinds are compared apart from values, so a right number boxed under the wrong type is
        // reported as such.
        EXPECT_EQ(call.args[i].Kind(), expected[i].Kind()) << i;
        EXPECT_EQ(call.args[i], expected[i]) << i;
      }
    }
  }
}

TEST_F(CustomWireTest, TheServerClockMessageReachesItsSystemCallbackAsBoxedValues) {
  std::vector<std::int64_t> got;
  auto onTime = std::make_shared<std::function<void(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>&)>>(
      [&](SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>& list) {
        kx::QuickListReader reader(list);
        got.push_back(reader.ReadNextInt64());
        got.push_back(reader.ReadNextInt64());
      });
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME,
                                       CustomMessageExplicitCallback::FromShared(onTime));
  server.Write(FrameOf(124, Encode(Custom(kTimeId, {VarListTypes::Qword(111), VarListTypes::Qword(222)}))));
  // Frames are run until the callback has filled got, because the number needed for the bytes to
  // arrive is not known beforehand.
  ASSERT_TRUE(FramesUntil([&] { return got.size() == 2; }));
  EXPECT_EQ(got, (std::vector<std::int64_t>{111, 222}));
}

TEST_F(CustomWireTest, TheGMCommandGoesAsItsExactFrame) {
  NetworkManager::SendGMCommand("go");
  // Raw bytes are compared instead of a parsed message, so a change in the header or in the field
  // order shows even where the result would still parse.
  EXPECT_EQ(server.Read(21), (Bytes{0x11, 0x00, 0x00, 0x00, 0x06, 0x0a, 0x0e, 0x0a, 0x04, 0x08, 0x03, 0x10, 0x01, 0x0a,
                                    0x06, 0x08, 0x07, 0x32, 0x02, 0x67, 0x6f}));
}

TEST_F(CustomWireTest, EachValueGoesUnderTheTypeOfItsKind) {
  struct Case {
    Value value;
    pb::VarListItem item;
  };
  const auto dword = [](std::int32_t v) { return VarListTypes::Dword(v); };
  // Unsigned values keep their bits and change their reading: the largest uint64 goes as Qword -1
  // and 4294967295 as Dword -1. A bool travels as a byte of 1 or 0.
  const Case cases[] = {
      {Value(std::int64_t{1700000000123}), VarListTypes::Qword(1700000000123)},
      {Value(std::uint64_t{0xFFFFFFFFFFFFFFFFull}), VarListTypes::Qword(-1)},
      {Value(true), VarListTypes::Byte(1)},
      {Value(false), VarListTypes::Byte(0)},
      {Value(std::uint8_t{255}), VarListTypes::Byte(255)},
      {Value(std::int16_t{-3}), VarListTypes::Word(std::int16_t{-3})},
      {Value(std::uint16_t{65535}), VarListTypes::Word(std::uint16_t{65535})},
      {Value(std::int32_t{-9}), dword(-9)},
      {Value(std::uint32_t{4294967295u}), dword(-1)},
      {Value(2.5f), VarListTypes::Float(2.5f)},
      {Value(0.125), VarListTypes::Double(0.125)},
      {Value("text"), VarListTypes::String("text")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString());
    NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_QUERY_SERVER_TIME, {c.value});
    const pb::ClientCustomMsg m = ReadCustom();
    ASSERT_EQ(m.customargs().args_size(), 2);
    EXPECT_EQ(Encode(m.customargs().args(0)), Encode(VarListTypes::Dword(4)));
    // Comparing the encoded items makes the type and the field used count as well as the number.
    EXPECT_EQ(Encode(m.customargs().args(1)), Encode(c.item));
  }
}

TEST_F(CustomWireTest, AValueItCannotTakeSendsNothing) {
  struct Case {
    const char* name;
    Value value;
  };
  const Case cases[] = {{"int8", Value(std::int8_t{1})},
                        {"char", Value(char16_t{'a'})},
                        {"object", Value::FromObject(std::make_shared<int>(1))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good value comes first, so the refusal happens after a part that could have been sent.
    // None of it may reach the stream.
    EXPECT_THROW(NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_GM, {Value(1), c.value}),
                 kx::NotSupportedException);
  }
  EXPECT_THROW(NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_GM, {Value()}),
               kx::NullReferenceException);
  // The next frame on the stream is the next good message.
  NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_GM, {});
  // The frame holds the command id alone. Had a refused call sent something, its frame would have
  // been read here first.
  const pb::ClientCustomMsg m = ReadCustom();
  ASSERT_EQ(m.customargs().args_size(), 1);
  EXPECT_EQ(m.customargs().args(0).intval(), 1);
}

TEST_F(CustomWireTest, ABuilderOrAReadyMessageGoesUnchanged) {
  kx::QuickListSend builder;
  builder.WriteCommandID(7);
  builder.WriteInt32(1);
  builder.WriteString("a");
  NetworkManager::SendCustom(builder);
  pb::ClientCustomMsg m = ReadCustom();
  EXPECT_EQ(Encode(m), Encode(builder.GetCustomMsg()));

  pb::ClientCustomMsg own;
  VarListTypes::BeginCommand(*own.mutable_customargs(), 0);
  NetworkManager::SendCustom(own);
  EXPECT_EQ(server.Read(11), (Bytes{0x07, 0x00, 0x00, 0x00, 0x06, 0x0a, 0x04, 0x0a, 0x02, 0x08, 0x03}));
}

TEST_F(CustomWireTest, SendsFromSeveralThreadsArriveWholeAndInOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // Length and letter follow from i and t, so the reader can rebuild the expected text by
        // itself. Lengths wrap below 1500: i = 40 gives 1480 and i = 41 gives 1517 - 1500 = 17. If
        // two sends were mixed, a foreign letter or a broken frame would show it.
        const std::string text(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + t));
        // Even and odd messages go through different overloads, and the order within a thread must
        // hold across both.
        if (i % 2 == 0) {
          NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_GM, {Value(t), Value(i), Value(text)});
        } else {
          pb::ClientCustomMsg own;
          VarListTypes::BeginCommand(*own.mutable_customargs(), 1);
          *own.mutable_customargs()->add_args() = VarListTypes::Dword(t);
          *own.mutable_customargs()->add_args() = VarListTypes::Dword(i);
          *own.mutable_customargs()->add_args() = VarListTypes::String(text);
          NetworkManager::SendCustom(own);
        }
      }
    });
  }
  std::map<int, int> next;
  // Reading goes on while the senders still write, so the test does not depend on all frames
  // fitting into socket buffers at once.
  for (int n = 0; n < kThreads * kEach; ++n) {
    const pb::ClientCustomMsg m = ReadCustom();
    ASSERT_EQ(m.customargs().args_size(), 4);
    const int t = m.customargs().args(1).intval();
    const int i = m.customargs().args(2).intval();
    // Order is checked within a thread; how the threads interleave is left open. A new key in the
    // map starts at 0, which is the first i of each sender.
    EXPECT_EQ(i, next[t]++) << "thread " << t;
    EXPECT_EQ(m.customargs().args(3).stringval(),
              std::string(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + t)));
  }
  for (auto& s : senders) s.join();
}

}  // namespace
