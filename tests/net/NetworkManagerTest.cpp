/*
 * Drives the network manager's static functions against a real loopback server and checks both
 * ends: the raw bytes the server reads, and the events and state on the client. A typical test
 * connects, runs frames until the connected event has been counted, sends a request and reads it
 * back as a frame. A frame is a four-byte little-endian length that counts the opcode and the
 * body, then the opcode byte, then the body. The fixture's recorder counts connection events over
 * the whole test, so waits compare against a known count. The last test uses a plain fixture to
 * cover calls made before a manager exists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "net/GameSocket.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::GameSocketStates;
using kx::NetworkManager;
using kxtest::Bytes;
using kxtest::Encode;
using kxtest::FrameOf;
using kxtest::FramesUntil;
using kxtest::LoopbackServer;

using kxtest::Settle;

using kxtest::operator+;

using Recorder = kxtest::EventTypeRecorder;

// Brings up the event bus first, subscribes the recorder to the three connection events, and then
// asks for the network manager, so the recorder is listening before a connection can start.
class NetworkManagerTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    for (GameEventTypes t : {GameEventTypes::ConnectedToServer, GameEventTypes::DisconnectedFromServer,
                             GameEventTypes::ConnectServerFailed}) {
      GameEventManager::RegisterEvent(t, GameEventCallback(&rec, &Recorder::On));
    }
    ASSERT_NE(NetworkManager::Instance(), nullptr);
  }

  // Returns once the connected event has been delivered, after which requests can be sent and read
  // on the server.
  void ConnectTo(LoopbackServer& server) {
    // The counter is cumulative and a test may connect twice, so the wait looks for an increase
    // and not for a count of 1.
    const int before = rec.Count(GameEventTypes::ConnectedToServer);
    NetworkManager::Connect("127.0.0.1", server.Port());
    server.Accept();
    ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::ConnectedToServer) > before; }));
  }

  Recorder rec;
};

TEST_F(NetworkManagerTest, LivesOnItsOwnPersistentObject) {
  NetworkManager* manager = NetworkManager::Instance();
  EXPECT_EQ(manager->GetGameObject()->GetName(), "_NetworkManager");
  EXPECT_NE(NetworkManager::Socket(), nullptr);
  // A second call must find the existing manager and not make another.
  EXPECT_EQ(NetworkManager::Instance(), manager);
}

// Each fixed request as the server receives it: opcode and the fields it carries.
TEST_F(NetworkManagerTest, FixedRequestsReachTheServerWithTheirFields) {
  LoopbackServer server;
  ConnectTo(server);

  NetworkManager::SendTimeChkMsg();
  // The length is 1 because the opcode is counted and the body is empty.
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x08}));
  NetworkManager::SendReady();
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));
  NetworkManager::DeleteRole(0);  // a zero id is not written
  // Zero is the default value of the id field, which the encoding leaves out, so the frame is as
  // short as one without fields.
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x03}));

  // One request: the call that sends it, the opcode expected in the frame, and a check of the
  // body.
  struct Case {
    const char* name;
    std::function<void()> send;
    int opcode;
    std::function<void(const Bytes&)> check;
  };
  // Generic because the cases parse into different message types. A failed assertion leaves this
  // lambda and not the check that called it.
  const auto parse = [](auto& msg, const Bytes& body) {
    ASSERT_TRUE(msg.ParseFromArray(body.data(), static_cast<int>(body.size())));
  };
  const Case cases[] = {
      {"login", [] { NetworkManager::SendDefaultLoginRequest("player1", "s3cret"); }, 1,
       [&](const Bytes& body) {
         pb::LoginRequestMsg m;
         parse(m, body);
         EXPECT_EQ(m.account(), "player1");
         EXPECT_EQ(m.accounttoken(), "s3cret");
         // Nothing else is written.
         EXPECT_EQ(body, Encode(m));
         // Encoding m again could repeat an unexpected field that was parsed into it. A fresh
         // message with just these two fields shows that nothing more was sent.
         pb::LoginRequestMsg only;
         only.set_account("player1");
         only.set_accounttoken("s3cret");
         EXPECT_EQ(body, Encode(only));
       }},
      {"login with session",
       [] { NetworkManager::SendLoginRequestWithSession("player1", 1234, "session-9", "reconnect-7", 42); }, 7,
       [&](const Bytes& body) {
         pb::LoginRequestWithSessionMsg m;
         parse(m, body);
         EXPECT_EQ(m.account(), "player1");
         EXPECT_EQ(m.distinctsrvid(), 1234);
         EXPECT_EQ(m.sessionid(), "session-9");
         EXPECT_EQ(m.reconnecttoken(), "reconnect-7");
         EXPECT_EQ(m.oprid(), 42);
       }},
      // The role the login flow creates when there is none: only the value list is written.
      {"create role", [] { NetworkManager::CreateRole(0, "", 1, "zh_CN"); }, 2,
       [&](const Bytes& body) {
         // Role index 0 and the empty name are default values and so are absent, which leaves the
         // value list as the first bytes of the body.
         EXPECT_EQ(body, (Bytes{0x1a, 0x11, 0x0a, 0x04, 0x08, 0x01, 0x10, 0x01, 0x0a, 0x09, 0x08, 0x07, 0x32, 0x05,
                                'z', 'h', '_', 'C', 'N'}));
       }},
      {"create named role", [] { NetworkManager::CreateRole(2, "Hero", 300, "en"); }, 2,
       [&](const Bytes& body) {
         pb::CreateRoleRequestMsg m;
         parse(m, body);
         EXPECT_EQ(m.roleindex(), 2);
         EXPECT_EQ(m.rolename(), "Hero");
         ASSERT_EQ(m.customargs().args_size(), 2);
         EXPECT_EQ(m.customargs().args(0).type(), pb::BYTE);
         // 300 does not fit in a byte although the value is typed BYTE; narrowing it would have
         // given 44.
         EXPECT_EQ(m.customargs().args(0).intval(), 300);  // the int goes as it is
         EXPECT_EQ(m.customargs().args(1).type(), pb::STRING);
         EXPECT_EQ(m.customargs().args(1).stringval(), "en");
       }},
      {"choose role", [] { NetworkManager::ChooseRole(0x1122334455667788LL); }, 4,
       [&](const Bytes& body) {
         pb::ChooseRoleRequestMsg m;
         parse(m, body);
         EXPECT_EQ(m.rguid(), 0x1122334455667788LL);
         EXPECT_FALSE(m.has_customargs());
       }},
      {"delete role", [] { NetworkManager::DeleteRole(-5); }, 3,
       [&](const Bytes& body) {
         pb::DeleteRoleRequestMsg m;
         parse(m, body);
         // A negative id is not zero, so it is written, and its sign must survive the round trip.
         EXPECT_EQ(m.rguid(), -5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.send();
    // Reading the frame before the next send keeps the stream aligned, so a wrong opcode or body
    // belongs to the case named in the trace.
    const auto [opcode, body] = server.ReadFrame();
    EXPECT_EQ(opcode, c.opcode);
    c.check(body);
  }
  // Logins, tokens and passwords are never logged.
  EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(NetworkManagerTest, ConnectedFollowsTheConnection) {
  EXPECT_FALSE(NetworkManager::Connected());
  LoopbackServer server;
  NetworkManager::Connect("127.0.0.1", server.Port());
  // Connect returns while the attempt is still open, and no frame has run yet, so Connected must
  // still be false.
  EXPECT_EQ(NetworkManager::Socket()->State(), GameSocketStates::Connecting);
  EXPECT_FALSE(NetworkManager::Connected());
  server.Accept();
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::ConnectedToServer) == 1; }));
  EXPECT_TRUE(NetworkManager::Connected());

  server.ClosePeer();
  ASSERT_TRUE(FramesUntil([&] { return rec.Count(GameEventTypes::DisconnectedFromServer) == 1; }));
  EXPECT_FALSE(NetworkManager::Connected());

  ConnectTo(server);
  EXPECT_TRUE(NetworkManager::Connected());
  NetworkManager::Disconnect();
  EXPECT_FALSE(NetworkManager::Connected());
  // One event came from the server closing and one from Disconnect. No frame runs in between, so
  // Disconnect has raised its event by the time it returns.
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 2);
  EXPECT_TRUE(server.AtEnd());
}

TEST_F(NetworkManagerTest, KeepsTheLastLoginTokenUntilItsHandlerIsDropped) {
  // Before the first token arrives there is no value at all, which differs from an empty string.
  EXPECT_FALSE(NetworkManager::LoginString().has_value());
  LoopbackServer server;
  ConnectTo(server);
  const auto token = [](const std::string& text) {
    pb::LoginTokenMsg m;
    m.set_token(text);
    return FrameOf(136, Encode(m));
  };
  server.Write(token("first-token"));
  ASSERT_TRUE(FramesUntil([] { return NetworkManager::LoginString() == "first-token"; }));
  server.Write(token("second-token"));
  ASSERT_TRUE(FramesUntil([] { return NetworkManager::LoginString() == "second-token"; }));

  // Only the token subscription goes: custom messages still arrive.
  NetworkManager::UnregisterHandlers();
  int customs = 0;
  const kx::CustomMessageImplicitCallbackEx onCustom = kx::CustomMessageImplicitCallbackEx::FromShared(
      std::make_shared<std::function<void(int, const pb::ServerCustomMsg&)>>(
          [&](int, const pb::ServerCustomMsg&) { ++customs; }));
  NetworkManager::RegisterServerCustom(77, onCustom);
  pb::ServerCustomMsg custom;
  // The first argument carries 77, the id under which the handler above was registered.
  custom.mutable_customargs()->add_args()->set_intval(77);
  // The token goes ahead of the custom message in the same write. Once the custom handler has run,
  // the token frame has been passed too, so an unchanged login string is not just a late one.
  server.Write(token("third-token") + FrameOf(124, Encode(custom)));
  ASSERT_TRUE(FramesUntil([&] { return customs == 1; }));
  EXPECT_EQ(NetworkManager::LoginString(), "second-token");
  for (const engine::LogEntry& e : log.Entries()) EXPECT_EQ(e.message.find("token"), std::string::npos) << e.message;
}

TEST_F(NetworkManagerTest, TheManagersEndClosesTheSocketWithoutAnEvent) {
  LoopbackServer server;
  ConnectTo(server);
  engine::Object::DestroyImmediate(NetworkManager::Instance()->GetGameObject());
  EXPECT_TRUE(server.AtEnd());
  // A count of 0 checked straight away would prove little, so a late event first gets the chance
  // to arrive.
  Settle();
  EXPECT_EQ(rec.Count(GameEventTypes::DisconnectedFromServer), 0);
  EXPECT_FALSE(NetworkManager::Connected());
}

// The manager replaces the base's destruction step: it is not marked as quitting, and the manager
// made next runs over the same socket and subscriptions, none of them made twice.
TEST_F(NetworkManagerTest, AManagerMadeAgainAfterItsEndKeepsOneSocketAndOneSubscriptionEach) {
  kx::GameSocket* socket = NetworkManager::Socket();
  engine::Object::DestroyImmediate(NetworkManager::Instance()->GetGameObject());
  EXPECT_FALSE(NetworkManager::IsApplicationQuiting());
  NetworkManager* again = NetworkManager::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(NetworkManager::Socket(), socket);

  // Drops earlier entries so that the count below belongs to this one event. Two subscriptions
  // would log two errors.
  log.Clear();
  GameEventManager::RaiseEvent(GameEventTypes::EngineSetLoginString, {});  // no message: one error per handler
  EXPECT_EQ(log.Count(engine::LogType::Error, "LoginTokenMsg"), 1);

  LoopbackServer server;
  // The socket that outlived its first manager must still be able to connect and send.
  ConnectTo(server);
  NetworkManager::SendReady();
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));
}

// A second copy placed in a scene goes at once and leaves the live connection alone.
TEST_F(NetworkManagerTest, ADuplicateLeavesTheConnectionUp) {
  LoopbackServer server;
  ConnectTo(server);
  engine::GameObject* other = engine::GameObject::Create("placed");
  other->AddComponent<NetworkManager>();
  // No frame runs after AddComponent, so the duplicate has been noticed by the time that call
  // returns.
  EXPECT_EQ(log.Count(engine::LogType::Info, "Duplicated singlton(NetworkManager) in scene"), 1);
  NetworkManager::SendReady();
  EXPECT_EQ(server.Read(5), (Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));
  EXPECT_TRUE(NetworkManager::Connected());
}

// Derives from the base fixture directly, because NetworkManagerTest creates the manager in its
// SetUp.
class NetworkManagerBeforeCreationTest : public kxtest::EngineTest {};

TEST_F(NetworkManagerBeforeCreationTest, RequestsDoNothing) {
  // Asking for the socket must not create the manager. Calling Instance in this test would, and
  // the requests below would then no longer run without one.
  EXPECT_EQ(NetworkManager::Socket(), nullptr);
  EXPECT_FALSE(NetworkManager::Connected());
  NetworkManager::SendDefaultLoginRequest("a", "b");
  NetworkManager::CreateRole(0, "", 1, "x");
  NetworkManager::ChooseRole(1);
  NetworkManager::DeleteRole(1);
  NetworkManager::SendReady();
  NetworkManager::SendTimeChkMsg();
  NetworkManager::SendGMCommand("go");
  NetworkManager::Connect("127.0.0.1", 1);
  NetworkManager::Disconnect();
  EXPECT_EQ(log.Entries().size(), 0u);
}

}  // namespace
