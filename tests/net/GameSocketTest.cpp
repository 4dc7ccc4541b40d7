#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/Engine.h"
#include "net/GameSocket.h"
#include "net/QuickLZ.h"
#include "protocol/ProtocolMessages.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::GameSocket;
using kx::GameSocketStates;
using kxtest::Bytes;
using kxtest::Encode;
using kxtest::FrameOf;
using kxtest::LoopbackServer;

using kxtest::FramesUntil;
using kxtest::Frame;
using kxtest::WaitUntil;
constexpr auto kLimit = kxtest::kWaitLimit;

using kxtest::Settle;

using kxtest::operator+;

using Recorder = kxtest::EventTypeRecorder;

constexpr GameEventTypes kWatched[] = {GameEventTypes::ConnectedToServer, GameEventTypes::DisconnectedFromServer,
                                       GameEventTypes::ConnectServerFailed, GameEventTypes::EngineIdle,
                                       GameEventTypes::EngineAddSceneObject};

class GameSocketTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    for (GameEventTypes t : kWatched) GameEventManager::RegisterEvent(t, GameEventCallback(&rec, &Recorder::On));
  }
  void TearDown() override {
    socket.reset();  // the I/O thread ends before the bus goes
    EngineTest::TearDown();
  }

  void ConnectTo(LoopbackServer& server) {
    socket->Connect("127.0.0.1", server.Port());
    server.Accept();
    ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::ConnectedToServer) > connects; }));
    ++connects;
  }

  Recorder rec;
  int connects = 0;
  std::unique_ptr<GameSocket> socket = std::make_unique<GameSocket>();
};

TEST_F(GameSocketTest, ConnectsReceivesSendsAndSeesTheServerClose) {
  LoopbackServer server;
  ConnectTo(server);
  EXPECT_EQ(socket->State(), GameSocketStates::Connected);
  EXPECT_EQ(socket->ConnectedIPAddr(), "127.0.0.1");
  socket->Connect("127.0.0.1", server.Port());  // ignored while connected

  pb::AddSceneObjectMsg object;
  object.set_objid(77);
  for (int i = 0; i < 50; ++i) object.add_objattrs()->mutable_attrdata()->set_stringval("value");
  server.Write(Bytes{0x01, 0x00});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  server.Write(Bytes{0x00, 0x00, 0x86});
  Bytes many;
  const Bytes compressed = FrameOf(201, kx::QuickLZ::Compress(Encode(object), 3));
  for (int i = 0; i < 20; ++i) many.insert(many.end(), compressed.begin(), compressed.end());
  server.Write(many);
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::EngineAddSceneObject) == 20; }));
  EXPECT_EQ(rec.Count(GameEventTypes::EngineIdle), 1);

  socket->Send(pb::ClientReadyMsg());
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));

  server.ClosePeer();
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::DisconnectedFromServer) == 1; }));
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  socket->Disconnect();
  socket->Send(pb::ClientReadyMsg());  // lost without a word
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  EXPECT_EQ(rec.Count(GameEventTypes::ConnectedToServer), 1);
  EXPECT_EQ(rec.Count(GameEventTypes::ConnectServerFailed), 0);
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(GameSocketTest, AClosedPortFailsTheConnectOnce) {
  int port;
  {
    LoopbackServer closed;
    port = closed.Port();
  }
  socket->Connect("127.0.0.1", port);
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::ConnectServerFailed) == 1; }));
  Settle();
  EXPECT_EQ(rec.got, std::vector<GameEventTypes>{GameEventTypes::ConnectServerFailed});
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_EQ(log.Count(engine::LogType::Error, "Failed to connect to server"), 1);
}

TEST_F(GameSocketTest, DisconnectRaisesOnceAndANewConnectionStartsClean) {
  LoopbackServer server;
  ConnectTo(server);
  // Half a frame: it must not join the next connection's bytes.
  server.Write(Bytes{0x09, 0x00, 0x00});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  socket->Disconnect();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);  // raised on this thread, at once
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_TRUE(server.AtEnd());
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  EXPECT_EQ(log.Entries().size(), 0u);

  ConnectTo(server);
  server.Write(FrameOf(134, {}));
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::EngineIdle) == 1; }));
  EXPECT_EQ(socket->State(), GameSocketStates::Connected);
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(GameSocketTest, AProtocolErrorEndsTheConnection) {
  LoopbackServer server;
  ConnectTo(server);
  server.Write(Bytes{0x00, 0x00, 0x00, 0x00, 0x86} + FrameOf(134, {}));
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::DisconnectedFromServer) == 1; }));
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_TRUE(server.AtEnd());
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::EngineIdle), 0);
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  EXPECT_EQ(log.Count(engine::LogType::Error, "Protocol error"), 1);
}

// The I/O thread waits for the main thread on a table declaration; neither Disconnect nor the
// socket's end may hang on it.
TEST_F(GameSocketTest, ADeclarationWaitingForTheMainThreadNeverHoldsUpShutdown) {
  LoopbackServer server;
  ConnectTo(server);
  server.Write(FrameOf(102, Encode(pb::DeclareAttrDictMsg())) + FrameOf(134, {}));
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (GameEventManager::QueuedEventCount() != 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_EQ(GameEventManager::QueuedEventCount(), 1);
  socket->Disconnect();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  socket.reset();  // returns: the waiting receive was released
  Frame();
  EXPECT_EQ(rec.Count(GameEventTypes::EngineIdle), 0);
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
}

// A flood the main thread has not drained yet fills the bus queue and holds the I/O thread; the
// socket's end must still return, and the events already queued stay deliverable.
TEST_F(GameSocketTest, AFullBusQueueNeverHoldsUpShutdown) {
  LoopbackServer server;
  ConnectTo(server);
  Bytes flood;
  for (int i = 0; i < 3 * GameEventManager::QueuedCount; ++i) flood = flood + FrameOf(134, {});
  server.Write(flood);
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (GameEventManager::QueuedEventCount() < GameEventManager::QueuedCount &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  ASSERT_GE(GameEventManager::QueuedEventCount(), GameEventManager::QueuedCount);
  socket.reset();  // returns although the I/O thread was waiting for room
  Frame();
  EXPECT_GE(rec.Count(GameEventTypes::EngineIdle), GameEventManager::QueuedCount);
}

TEST_F(GameSocketTest, SendsFromSeveralThreadsArriveWholeAndInOrder) {
  LoopbackServer server;
  ConnectTo(server);
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        pb::ClientCustomMsg msg;
        auto* args = msg.mutable_customargs();
        args->add_args()->set_intval(t);
        args->add_args()->set_intval(i);
        args->add_args()->set_stringval(std::string(static_cast<std::size_t>(i * 13 % 900), 'a' + t));
        socket->Send(msg);
      }
    });
  }
  std::map<int, int> next;
  for (int n = 0; n < kThreads * kEach; ++n) {
    const auto [opcode, body] = server.ReadFrame();
    ASSERT_EQ(opcode, 6);
    pb::ClientCustomMsg msg;
    ASSERT_TRUE(msg.ParseFromArray(body.data(), static_cast<int>(body.size())));
    const int t = msg.customargs().args(0).intval();
    const int i = msg.customargs().args(1).intval();
    EXPECT_EQ(i, next[t]++) << "thread " << t;
    EXPECT_EQ(msg.customargs().args(2).stringval(), std::string(static_cast<std::size_t>(i * 13 % 900), 'a' + t));
  }
  for (auto& s : senders) s.join();
  EXPECT_LE(socket->PooledSendBufCount(), GameSocket::SEND_BUF_POOL_SIZE);
  EXPECT_GT(socket->PooledSendBufCount(), 0);
}

TEST(GameSocketSendBufTest, GrowsInSteps) {
  struct Case {
    int start;
    int ask;
    std::size_t size;
  };
  const Case cases[] = {{0, 5, 1024}, {0, 1025, 1536}, {1536, 1536, 1536}, {1536, 1537, 2048}, {0, 0, 1024}};
  for (const Case& c : cases) {
    GameSocket::SendBuf b;
    if (c.start > 0) b.EnsureSize(c.start);
    b.EnsureSize(c.ask);
    EXPECT_EQ(b.buf.size(), c.size) << c.ask;
  }
}

TEST_F(GameSocketTest, ThePoolKeepsTwentyBuffersWithTheirArrays) {
  std::vector<std::shared_ptr<GameSocket::SendBuf>> taken;
  for (int i = 0; i < 21; ++i) {
    taken.push_back(socket->FetchSendBuf());
    taken.back()->EnsureSize(3000);
    taken.back()->count = 7;
  }
  for (auto& b : taken) socket->PutSendBuf(b);
  EXPECT_EQ(socket->PooledSendBufCount(), 20);
  const auto again = socket->FetchSendBuf();
  EXPECT_EQ(again->buf.size(), 3072u);
  EXPECT_EQ(again->count, 0);
}

}  // namespace
