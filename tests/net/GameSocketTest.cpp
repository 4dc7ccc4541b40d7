#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/Application.h"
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
  // Behind the declaration, which is the connection's and still queued.
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 0);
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

// Roads of the connect, each through a resolver the test controls (names never leave the
// process): what the resolver answers, and what the main thread then sees and the log says.
TEST_F(GameSocketTest, TheConnectTriesTheResolvedAddressesInTurn) {
  struct Case {
    const char* what;
    std::vector<std::string> addresses;  // 127.0.0.2 refuses: the server listens on 127.0.0.1 only
    std::string error;
    GameEventTypes outcome;
    const char* line;  // the one error line
  };
  const Case cases[] = {
      {"the name does not resolve", {}, "Host not found", GameEventTypes::ConnectServerFailed,
       "Failed to resolve DNS : game.test (Host not found)"},
      {"no address answers", {"127.0.0.2"}, "", GameEventTypes::ConnectServerFailed, "Failed to connect to server"},
      {"the second address answers", {"127.0.0.2", "127.0.0.1"}, "", GameEventTypes::ConnectedToServer, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server;
    rec.got.clear();
    log.Clear();
    int asked = 0;
    socket->SetResolver([&](const std::string& host, std::string& error) {
      ++asked;
      EXPECT_EQ(host, "game.test");
      error = c.error;
      return c.addresses;
    });
    socket->Connect("game.test", server.Port());
    if (c.outcome == GameEventTypes::ConnectedToServer) server.Accept();
    ASSERT_TRUE(FramesUntil([&] { return rec.Count(c.outcome) == 1; }));
    Settle();
    EXPECT_EQ(rec.got, std::vector<GameEventTypes>{c.outcome});
    EXPECT_EQ(asked, 1);
    if (c.outcome == GameEventTypes::ConnectedToServer) {
      EXPECT_EQ(socket->State(), GameSocketStates::Connected);
      EXPECT_EQ(socket->ConnectedIPAddr(), "127.0.0.1");
      // One line for the refused address, none for the accepted one.
      EXPECT_EQ(log.Count(engine::LogType::Error), 1);
      socket->Disconnect();
      EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
    } else {
      EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
      // The refused address has its own line before the attempt's.
      EXPECT_EQ(log.Count(engine::LogType::Error), c.addresses.empty() ? 1 : 2);
      EXPECT_EQ(log.Count(engine::LogType::Error, c.line), 1);
    }
  }
}

TEST_F(GameSocketTest, WithoutNetworkTheConnectFailsAtOnce) {
  struct Restore {
    ~Restore() { engine::Application::SetInternetReachability(engine::InternetReachability::LocalAreaNetwork); }
  } restore;
  int asked = 0;
  socket->SetResolver([&](const std::string&, std::string&) {
    ++asked;
    return std::vector<std::string>{"127.0.0.1"};
  });
  engine::Application::SetInternetReachability(engine::InternetReachability::NotReachable);
  socket->Connect("127.0.0.1", 1);
  // On this thread, inside the call.
  EXPECT_EQ(rec.got, std::vector<GameEventTypes>{GameEventTypes::ConnectServerFailed});
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_EQ(log.Count(engine::LogType::Error, "Failed to connect to server"), 1);
  Settle();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(rec.got.size(), 1u);

  // Reachable again: a new connect goes ahead.
  engine::Application::SetInternetReachability(engine::InternetReachability::CarrierDataNetwork);
  LoopbackServer server;
  ConnectTo(server);
  EXPECT_EQ(asked, 1);
}

TEST_F(GameSocketTest, AConnectWhileConnectingIsIgnored) {
  LoopbackServer server;
  std::atomic<int> asked{0};
  // The name is resolved only once the test has asked again: a loopback connect is otherwise done
  // before the second call, and the socket would no longer be connecting.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  socket->SetResolver([&asked, released](const std::string&, std::string&) {
    ++asked;
    released.wait();
    return std::vector<std::string>{"127.0.0.1"};
  });
  socket->Connect("game.test", server.Port());
  EXPECT_EQ(socket->State(), GameSocketStates::Connecting);
  socket->Connect("game.test", server.Port());
  socket->Connect("other.test", 1);
  EXPECT_EQ(socket->State(), GameSocketStates::Connecting);
  release.set_value();
  server.Accept();
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::ConnectedToServer) == 1; }));
  Settle();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rec.got, std::vector<GameEventTypes>{GameEventTypes::ConnectedToServer});
  // The one connection is the one the server took: what it writes arrives.
  server.Write(FrameOf(134, {}));
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::EngineIdle) == 1; }));
}

TEST_F(GameSocketTest, TheServerClosingMidFrameEndsTheConnectionCleanly) {
  LoopbackServer server;
  ConnectTo(server);
  pb::AddSceneObjectMsg object;
  object.set_objid(5);
  const Bytes frame = FrameOf(201, kx::QuickLZ::Compress(Encode(object), 3));
  // A whole frame, then one cut inside its body.
  server.Write(frame + Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() - 2)));
  server.ClosePeer();
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::DisconnectedFromServer) == 1; }));
  Settle();
  EXPECT_EQ(rec.got, (std::vector<GameEventTypes>{GameEventTypes::ConnectedToServer, GameEventTypes::EngineAddSceneObject,
                                                  GameEventTypes::DisconnectedFromServer}));
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_EQ(log.Entries().size(), 0u);

  // The cut frame's bytes never reach the next connection.
  ConnectTo(server);
  server.Write(FrameOf(134, {}));
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::EngineIdle) == 1; }));
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::EngineAddSceneObject), 1);
  EXPECT_EQ(log.Entries().size(), 0u);
}

// A server that reads nothing: once the kernel's buffers are full, frames wait on the client,
// and past the bound the connection ends as lost, once, with one error line.
TEST_F(GameSocketTest, AServerThatTakesNothingMoreEndsTheConnectionAtTheSendBound) {
  LoopbackServer server;
  ConnectTo(server);
  pb::LoginRequestMsg login;
  login.set_account(std::string(256 * 1024, 'a'));
  // Far more than the kernel's buffers on both ends and the bound together.
  const std::size_t most = 256u << 20;
  std::size_t sent = 0;
  while (socket->State() == GameSocketStates::Connected && sent < most) {
    socket->Send(login);
    sent += login.account().size();
    if (sent % (8u << 20) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::DisconnectedFromServer) == 1; }));
  socket->Send(login);  // lost without a word
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  EXPECT_EQ(log.Count(engine::LogType::Error, "The server takes nothing more"), 1);
  EXPECT_EQ(log.Entries().size(), 1u);
  // The queue went with the connection: a new one starts empty and sends at once.
  ConnectTo(server);
  socket->Send(pb::ClientReadyMsg());
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));
}

// The I/O thread has connected, but the main thread has not had ConnectedToServer yet when it
// disconnects: it sees the connection begin and then end, in that order.
TEST_F(GameSocketTest, ADisconnectBeforeTheConnectIsDispatchedEndsAfterIt) {
  LoopbackServer server;
  socket->Connect("127.0.0.1", server.Port());
  server.Accept();
  ASSERT_TRUE(WaitUntil([&] { return socket->State() == GameSocketStates::Connected; }));
  ASSERT_TRUE(rec.got.empty());
  socket->Disconnect();
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
  Settle();
  EXPECT_EQ(rec.got,
            (std::vector<GameEventTypes>{GameEventTypes::ConnectedToServer, GameEventTypes::DisconnectedFromServer}));
  EXPECT_EQ(socket->State(), GameSocketStates::Disconnected);
}

// Messages still streaming in when the main thread disconnects: those decoded before come before
// the end, and nothing of the connection comes after it.
TEST_F(GameSocketTest, NothingOfAConnectionIsDispatchedAfterItsDisconnect) {
  LoopbackServer server;
  ConnectTo(server);
  Bytes flood;
  for (int i = 0; i < 2000; ++i) flood = flood + FrameOf(134, {});
  server.Write(flood);
  ASSERT_TRUE(WaitUntil([] { return GameEventManager::QueuedEventCount() > 0; }));
  socket->Disconnect();
  Settle();
  ASSERT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 1);
  EXPECT_EQ(rec.got.front(), GameEventTypes::ConnectedToServer);
  EXPECT_EQ(rec.got.back(), GameEventTypes::DisconnectedFromServer);
  EXPECT_GT(rec.Count(GameEventTypes::EngineIdle), 0);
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
