// The login flow and the server clock against the scripted server on 127.0.0.1: both login forms,
// the automatic role choice and creation, a refused login, the relogin after a reconnection with
// the latest token and its time-out, and the clock's query and answer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/Date.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "kxserver/KxServer.h"
#include "launch/AppConfig.h"
#include "net/LoginLogic.h"
#include "net/NetworkManager.h"
#include "net/ServerTimeManager.h"
#include "protocol/ProtocolMessages.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventCallback;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::LoginLogic;
using kx::NetworkManager;
using kx::ServerTimeManager;
using kxtest::FramesUntil;

// One limit for the waits on the server's side: for a frame with a given opcode, and for the end
// of a session.
constexpr auto kWait = std::chrono::seconds(10);

// Gives null in two cases: no frame with the opcode came within kWait, or its message is not a T.
// Callers therefore check the result before reading fields. The returned pointer shares ownership
// of the message, so it stays valid after the local frame is gone.
template <class T>
std::shared_ptr<const T> Request(kxserver::KxServer& server, int opcode) {
  const std::optional<kxserver::ReceivedFrame> frame = server.WaitForFrame(opcode, kWait);
  if (!frame) return nullptr;
  return std::dynamic_pointer_cast<const T>(frame->message);
}

// Runs one LoginLogic against a server script. A test sets onConnected and calls Connect; the
// socketConnected hook then sends the test's requests from inside the engine frames. The other
// hooks only count or record, and the test reads those records, and the frames the server
// received, once the connection is lost.
class LoginRoadTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without the
    // managers.
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    GameEventManager::RegisterEvent(GameEventTypes::DisconnectedFromServer, GameEventCallback(this, &LoginRoadTest::OnLost));
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    // The counter goes up before the call, so onConnected sees 1 for the first connection and 2
    // for the reconnection. The check is needed because the clock test sets no callback, and
    // calling an empty std::function throws.
    logic.socketConnected = [this] {
      ++connections;
      if (onConnected) onConnected(connections);
    };
    logic.createRoleAct = [this] { ++rolesCreated; };
    logic.gameReset = [this] { ++resets; };
    // Codes are kept as a list, so a test can tell one refusal from the same refusal reported
    // twice.
    logic.loginFailed = [this](std::int32_t code) { refusals.push_back(code); };
    logic.Register();
  }
  // The locale test installs a config that lives on its own stack. The pointer is cleared here,
  // also when an assertion ended that test early, so that it does not reach the next test.
  void TearDown() override {
    kx::AppConfig::SetInstance(nullptr);
    EngineTest::TearDown();
  }

  void OnLost(GameEventTypes, const GameEventArgs&) { ++lost; }

  // A failed ASSERT leaves only this helper, not the calling test; here it keeps an empty result
  // from being read. When a session did not complete, the server's own message is printed.
  void ExpectCompleted(kxserver::KxServer& server) {
    const auto result = server.WaitForSessionEnd(kWait);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->completed) << result->message;
  }

  // The three strings are parts of the credentials used in these tests. "tok-" is only a prefix,
  // so it covers the caller's tok-0 as well as the tok-1 and tok-2 handed out by the server.
  void ExpectNothingSecretLogged() {
    for (const auto& entry : log.Entries()) {
      for (const char* secret : {"pw-secret", "sid-secret", "tok-"}) {
        EXPECT_EQ(entry.message.find(secret), std::string::npos) << entry.message;
      }
    }
  }

  LoginLogic logic;
  std::function<void(int connection)> onConnected;
  int connections = 0, lost = 0, rolesCreated = 0, resets = 0;
  std::vector<std::int32_t> refusals;
};

TEST_F(LoginRoadTest, AnAccountWithRolesChoosesTheFirstWithoutAScriptCall) {
  // The script ends with a close, so the loss of the connection marks the end of the exchange and
  // the frames run until lost is 1. The guid in the choose step is the first of the two listed
  // roles.
  kxserver::KxServer server("timeout 10\nlogin account=demo roles=10001:Astra,10002:Bryn token=tok-1\n"
                            "role choose guid=10001\nclose\n");
  onConnected = [this](int) { logic.Login("demo", "pw-secret"); };
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return lost == 1; }));
  ExpectCompleted(server);

  const auto login = Request<pb::LoginRequestMsg>(server, 1);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->account(), "demo");
  EXPECT_EQ(login->accounttoken(), "pw-secret");
  // The chosen role's id is kept by the logic, and createRoleAct stays silent because the account
  // already had a role.
  EXPECT_EQ(logic.Guid(), 10001);
  EXPECT_EQ(rolesCreated, 0);
  EXPECT_EQ(LoginLogic::ReconnectToken(), "tok-1");
  ExpectNothingSecretLogged();
}

TEST_F(LoginRoadTest, AnAccountWithoutRolesCreatesOneInTheConfiguredLocale) {
  kx::AppConfig config;
  config.Locale = "us";
  kx::AppConfig::SetInstance(&config);
  // With no roles in the answer the logic sends the creation by itself; the callback makes no call
  // but Login.
  kxserver::KxServer server("timeout 10\nlogin roles=none\nrole create\nclose\n");
  onConnected = [this](int) { logic.Login("demo", "pw-secret"); };
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return lost == 1; }));
  ExpectCompleted(server);

  const auto create = Request<pb::CreateRoleRequestMsg>(server, 2);
  ASSERT_NE(create, nullptr);
  // The automatic creation uses index 0, an empty name and two custom arguments: the byte 1, then
  // the configured locale.
  EXPECT_EQ(create->roleindex(), 0);
  EXPECT_EQ(create->rolename(), "");
  ASSERT_EQ(create->customargs().args_size(), 2);
  EXPECT_EQ(create->customargs().args(0).type(), pb::BYTE);
  EXPECT_EQ(create->customargs().args(0).intval(), 1);
  EXPECT_EQ(create->customargs().args(1).type(), pb::STRING);
  EXPECT_EQ(create->customargs().args(1).stringval(), "us");
  EXPECT_EQ(rolesCreated, 1);
  // Creating a role does not set the kept role id here; it is still 0.
  EXPECT_EQ(logic.Guid(), 0);
}

TEST_F(LoginRoadTest, RoleRequestsFromTheScriptsCarryTheKeptRoleId) {
  // The three server steps match the three requests in the order they are sent: choose, delete
  // (opcode 3), create.
  kxserver::KxServer server("timeout 10\nrole choose guid=0\nexpect 3\nrole create\nclose\n");
  onConnected = [this](int) {
    logic.ChooseRole();  // no login success yet: role 0
    logic.DeleteRole();
    logic.CreateRole(2, "Bryn", 3, "cn");
  };
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return lost == 1; }));
  ExpectCompleted(server);
  const auto removed = Request<pb::DeleteRoleRequestMsg>(server, 3);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->rguid(), 0);
  // The four arguments of CreateRole(2, "Bryn", 3, "cn") split up: the first two become the role
  // index and name, the last two travel as custom arguments, a byte and a string.
  const auto create = Request<pb::CreateRoleRequestMsg>(server, 2);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->roleindex(), 2);
  EXPECT_EQ(create->rolename(), "Bryn");
  ASSERT_EQ(create->customargs().args_size(), 2);
  EXPECT_EQ(create->customargs().args(0).type(), pb::BYTE);
  EXPECT_EQ(create->customargs().args(0).intval(), 3);
  EXPECT_EQ(create->customargs().args(1).stringval(), "cn");
}

TEST_F(LoginRoadTest, ARefusedLoginReachesTheScriptsWithItsCode) {
  kxserver::KxServer server("timeout 10\nlogin refuse=1007\nclose\n");
  onConnected = [this](int) { logic.SendLoginRequestWithSession("acc", 1, "sid-secret", "tok-0", 1); };
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return lost == 1; }));
  // The loss may be noticed before the refusal has reached the hook, so more frames run until it
  // has. The result is not checked here because the comparison below fails on an empty list
  // anyway.
  kxtest::FramesUntil([&] { return !refusals.empty(); });
  EXPECT_EQ(refusals, (std::vector<std::int32_t>{1007}));
  EXPECT_EQ(log.Count(engine::LogType::Info, "OnLoginFailed1007"), 1);
  ExpectCompleted(server);
}

// The first connection logs in; the server hands out a new token and ends the session; the second
// connection relogs in with whatever form was kept. The cases share the kept credentials in order:
// the first starts with no user name, the last empties it again.
TEST_F(LoginRoadTest, ARelogInAfterAReconnectionRepeatsTheKeptFormWithTheLatestToken) {
  // One way of logging in first, and the opcode the relogin must then use: 1 for the account form,
  // 7 for the session form.
  struct Case {
    const char* name;
    std::function<void(LoginLogic&)> firstLogin;
    int reloginOpcode;
  };
  const Case cases[] = {
      {"session form", [](LoginLogic& l) { l.SendLoginRequestWithSession("acc", 20042, "sid-secret", "tok-0", 9); }, 7},
      {"account form kept over a later session login",
       [](LoginLogic& l) {
         // Both forms are now kept. The user name decides: as long as one is kept, the relogin
         // takes the account form, even though the session login came later.
         l.Login("demo", "pw-secret");
         l.SendLoginRequestWithSession("acc", 20042, "sid-secret", "tok-0", 9);
       },
       1},
      {"an empty user name keeps the session form",
       [](LoginLogic& l) {
         l.Login("", "pw-secret");
         l.SendLoginRequestWithSession("acc", 20042, "sid-secret", "tok-0", 9);
       },
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kxserver::KxServer server("timeout 10\nlogin roles=300 token=tok-2\nrole choose guid=300\nclose\n");
    // All cases run on the same fixture, so these counters start again for each. resets is not
    // cleared, so its check at the end of the loop covers the earlier cases too.
    connections = 0;
    lost = 0;
    // The first connection sends the case's login; the one opened by ReConnect sends only the
    // relogin.
    onConnected = [&](int connection) {
      if (connection == 1) c.firstLogin(logic);
      else logic.ReLogin();
    };
    logic.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(FramesUntil([&] { return lost == 1; }));
    ExpectCompleted(server);
    // The token in the server's answer has replaced the tok-0 that the session forms passed in.
    EXPECT_EQ(LoginLogic::ReconnectToken(), "tok-2");

    // The frames spin while the peer answers: with game time standing still the relogin's
    // time-out (its own test steps it) cannot run out first on a busy machine.
    engine::Time::SetTimeScale(0.0f);
    logic.ReConnect();
    ASSERT_TRUE(FramesUntil([&] { return lost == 2; }));
    engine::Time::SetTimeScale(1.0f);
    ExpectCompleted(server);
    EXPECT_FALSE(logic.IsReloginPending());  // the login success stopped the time-out

    // The server's list covers both connections. Filtering by the second one and by both login
    // opcodes shows that exactly one login was sent there, so the two forms never go out together.
    std::vector<kxserver::ReceivedFrame> logins;
    for (const auto& frame : server.ReceivedFrames()) {
      if (frame.connection == 2 && (frame.opcode == 1 || frame.opcode == 7)) logins.push_back(frame);
    }
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].opcode, c.reloginOpcode);
    if (c.reloginOpcode == 7) {
      auto relogin = std::dynamic_pointer_cast<const pb::LoginRequestWithSessionMsg>(logins[0].message);
      ASSERT_NE(relogin, nullptr);
      EXPECT_EQ(relogin->account(), "acc");
      // The id passed in as 20042 goes out as 42.
      EXPECT_EQ(relogin->distinctsrvid(), 42);
      EXPECT_EQ(relogin->sessionid(), "sid-secret");
      EXPECT_EQ(relogin->reconnecttoken(), "tok-2");
      EXPECT_EQ(relogin->oprid(), 9);
    } else {
      auto relogin = std::dynamic_pointer_cast<const pb::LoginRequestMsg>(logins[0].message);
      ASSERT_NE(relogin, nullptr);
      EXPECT_EQ(relogin->account(), "demo");
      EXPECT_EQ(relogin->accounttoken(), "pw-secret");
    }
    EXPECT_EQ(resets, 0);
    ExpectNothingSecretLogged();
  }
}

TEST_F(LoginRoadTest, ARelogInThatGetsNoAnswerEndsTheConnectionAfterThirtySeconds) {
  // The server takes the session login and then holds the connection without answering, so only
  // the client's time-out can end it.
  kxserver::KxServer server("timeout 60\nexpect 7\nhold\n");
  onConnected = [this](int) {
    logic.SendLoginRequestWithSession("acc", 1, "sid-secret", "tok-0", 1);  // kept, and lost on the way
    logic.ReLogin();
  };
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return connections == 1; }));
  // The relogin must have arrived before time is stepped; otherwise the frames below would not
  // show a request left unanswered.
  ASSERT_TRUE(server.WaitForFrame(7, kWait).has_value());
  // 29 frames of one second stay under the limit of 30. The two after them bring the total to 31,
  // so the test does not depend on whether the time-out falls exactly on the thirtieth.
  for (int i = 0; i < 29; ++i) engine::Engine::RunFrame(1.0f);
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(NetworkManager::Connected());
  engine::Engine::RunFrame(1.0f);
  engine::Engine::RunFrame(1.0f);
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(NetworkManager::Connected());
  ExpectCompleted(server);  // the hold ends when the client closes
}

TEST_F(LoginRoadTest, TheClockQueriesTheServerAndAdvancesItsAnswerByTheLocalClock) {
  // The date source reads this variable by reference, so the local clock stands still until the
  // test changes it.
  std::int64_t now = 1'700'000'000'000;
  engine::Date::SetSource([&now] { return now; });
  ASSERT_NE(ServerTimeManager::Instance(), nullptr);
  const std::int64_t at = 1'800'000'000'000;
  kxserver::KxServer server("timeout 10\nservertime at=1800000000000\nhold\n");
  engine::Engine::RunFrame(6.0f);
  logic.Connect("127.0.0.1", server.Port());
  ASSERT_TRUE(FramesUntil([&] { return ServerTimeManager::LastReceiveServerTime() == at; }));
  // The local clock has not moved since the answer, so the result is the server's time exactly.
  // Moving it by 250 ms then gives 1800000000250 without another query.
  EXPECT_EQ(ServerTimeManager::GetServerTime(), at);
  now += 250;
  EXPECT_EQ(ServerTimeManager::GetServerTime(), at + 250);

  const auto frames = server.ReceivedFrames();
  ASSERT_FALSE(frames.empty());
  // The query is the first frame the server gets. It carries the number 4 and the local time in
  // milliseconds, here the unchanged start value.
  auto query = std::dynamic_pointer_cast<const pb::ClientCustomMsg>(frames[0].message);
  ASSERT_NE(query, nullptr);
  ASSERT_EQ(query->customargs().args_size(), 2);
  EXPECT_EQ(query->customargs().args(0).intval(), 4);
  EXPECT_EQ(query->customargs().args(1).int64val(), 1'700'000'000'000);
  // The server's hold lasts until the client closes, so the disconnect has to come before the wait
  // for the session's end.
  logic.Disconnect();
  ExpectCompleted(server);
  engine::Date::ResetSource();
}

}  // namespace
