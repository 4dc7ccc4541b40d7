// The server clock: its estimate before and between answers in exact numbers (the local date is
// pinned), which answers it takes, and when it queries, in stepped game time against a loopback peer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Date.h"
#include "engine/core/Engine.h"
#include "net/NetworkManager.h"
#include "net/ServerTimeManager.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::NetworkManager;
using kx::ServerTimeManager;
using kx::VarListTypes;

constexpr std::int64_t kStart = 1'700'000'000'000;  // the pinned date at the start of each test

class ServerTimeManagerTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Date::SetSource([this] { return now; });
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    ASSERT_NE(ServerTimeManager::Instance(), nullptr);
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine::Date::ResetSource();
  }

  // An answer as the server sends it, run through the custom-message dispatch.
  static void Answer(std::vector<pb::VarListItem> items) {
    auto msg = std::make_shared<pb::ServerCustomMsg>();
    *msg->mutable_customargs()->add_args() = VarListTypes::Dword(999);
    for (const auto& item : items) *msg->mutable_customargs()->add_args() = item;
    NetworkManager::ExecuteCustom(msg);
    NetworkManager::ExecuteServerCustom();
  }

  std::int64_t now = kStart;
};

TEST_F(ServerTimeManagerTest, BeforeAnyAnswerTheEstimateIsTheLocalClock) {
  EXPECT_EQ(ServerTimeManager::GetClientTime(), kStart);
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kStart);
  now += 1234;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kStart + 1234);
  EXPECT_EQ(ServerTimeManager::CheckTime(), 0.0f);
}

TEST_F(ServerTimeManagerTest, AnAcceptedAnswerSetsTheClockAndTheLocalClockAdvancesIt) {
  const std::int64_t server = 1'800'000'000'000;
  now += 100;
  Answer({VarListTypes::Qword(kStart + 40), VarListTypes::Qword(server)});
  EXPECT_EQ(ServerTimeManager::LastReceiveClientTime(), kStart + 100);
  EXPECT_EQ(ServerTimeManager::LastReceiveServerTime(), server);
  EXPECT_EQ(ServerTimeManager::GetServerTime(), server);
  now += 250;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), server + 250);
  // The local clock set back below the answer's arrival runs the estimate back too.
  now -= 300;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), server - 50);
}

TEST_F(ServerTimeManagerTest, AServerTimeAtTheEndOfTheRangeSaturatesWithOneErrorLine) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  Answer({VarListTypes::Qword(kStart), VarListTypes::Qword(kMax)});
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kMax);  // no time has passed yet
  now += 1;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kMax);
  now += 60'000;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kMax);
  EXPECT_EQ(log.Count(engine::LogType::Error, "saturates"), 1);

  // The other end, with the local clock set back below the answer's arrival.
  log.Clear();
  Answer({VarListTypes::Qword(now), VarListTypes::Qword(kMin + 10)});
  now -= 11;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), kMin);
  EXPECT_EQ(log.Count(engine::LogType::Error, "saturates"), 1);

  // A sound answer later gives exact estimates again.
  Answer({VarListTypes::Qword(now), VarListTypes::Qword(5'000)});
  now += 7;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), 5'007);
}

TEST_F(ServerTimeManagerTest, OnlyAnAnswerToAQueryNotLaterThanNowIsTaken) {
  struct Case {
    const char* name;
    std::vector<pb::VarListItem> items;
    bool taken;
  };
  const std::int64_t server = 5'000;
  const Case cases[] = {
      {"echo earlier", {VarListTypes::Qword(kStart - 1), VarListTypes::Qword(server)}, true},
      {"echo equal to now", {VarListTypes::Qword(kStart), VarListTypes::Qword(server)}, true},
      {"echo later than now", {VarListTypes::Qword(kStart + 1), VarListTypes::Qword(server)}, false},
      {"32-bit echo", {VarListTypes::Dword(7), VarListTypes::Qword(server)}, false},
      {"32-bit server time", {VarListTypes::Qword(kStart), VarListTypes::Dword(5)}, false},
      {"the server time missing", {VarListTypes::Qword(kStart)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Engine::Reset();  // the date source too
    kx::SingletonRegistry::ResetAllForTests();
    engine::Date::SetSource([this] { return now; });
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    ASSERT_NE(ServerTimeManager::Instance(), nullptr);
    try {
      Answer(c.items);
    } catch (const std::exception&) {
      // A malformed answer leaves the dispatch run; the clock must keep its values.
    }
    EXPECT_EQ(ServerTimeManager::LastReceiveServerTime(), c.taken ? server : kStart);
    EXPECT_EQ(ServerTimeManager::GetServerTime(), c.taken ? server : kStart);
  }
}

// The peer reads every client frame; a ready message sent after the frames under test marks where
// they end, so "no query" needs no waiting.
class ServerTimeQueryTest : public ServerTimeManagerTest {
 protected:
  // Connects, then runs exactly one frame: the first connected frame, which queries. The socket's
  // state turns connected on its own thread, so no frame may run before it has (a frame run too
  // many would move the clock past the query).
  void Connect() {
    NetworkManager::Connect("127.0.0.1", server.Port());
    server.Accept();
    const auto deadline = std::chrono::steady_clock::now() + kxtest::kWaitLimit;
    while (!NetworkManager::Connected()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no connection";
      std::this_thread::yield();
    }
    engine::Engine::RunFrame(1.0f / 64);  // frames of a binary fraction keep every game time exact
  }

  // The opcodes of the client frames up to the next ready message, which the call sends.
  std::vector<int> FramesUpToABarrier() {
    NetworkManager::SendReady();
    std::vector<int> opcodes;
    for (;;) {
      auto [opcode, body] = server.ReadFrame();
      if (opcode == 5) return opcodes;
      opcodes.push_back(opcode);
      if (opcode == 6) {
        pb::ClientCustomMsg msg;
        EXPECT_TRUE(msg.ParseFromArray(body.data(), static_cast<int>(body.size())));
        queries.push_back(msg);
      }
    }
  }

  kxtest::LoopbackServer server;
  std::vector<pb::ClientCustomMsg> queries;
};

TEST_F(ServerTimeQueryTest, QueriesOnlyWhileConnectedAndOnlyMoreThanFiveSecondsApart) {
  engine::Engine::RunFrame(6.0f);  // disconnected: no query, and the period does not restart
  engine::Engine::RunFrame(6.0f);
  now += 777;
  ASSERT_NO_FATAL_FAILURE(Connect());  // the first connected frame queries at once
  ASSERT_EQ(FramesUpToABarrier(), (std::vector<int>{6}));
  ASSERT_EQ(queries[0].customargs().args_size(), 2);
  EXPECT_EQ(queries[0].customargs().args(0).type(), pb::DWORD);
  EXPECT_EQ(queries[0].customargs().args(0).intval(), 4);
  EXPECT_EQ(queries[0].customargs().args(1).type(), pb::QWORD);
  EXPECT_EQ(queries[0].customargs().args(1).int64val(), kStart + 777);
  const float sent = ServerTimeManager::CheckTime();
  EXPECT_GT(sent, 12.0f);

  engine::Engine::RunFrame(4.0f);
  engine::Engine::RunFrame(1.0f);  // exactly 5 s after the query
  EXPECT_EQ(FramesUpToABarrier(), std::vector<int>{});
  engine::Engine::RunFrame(1.0f / 64);  // beyond it
  EXPECT_EQ(FramesUpToABarrier(), (std::vector<int>{6}));
  EXPECT_EQ(ServerTimeManager::CheckTime(), sent + 5.0f + 1.0f / 64);
}

}  // namespace
