// The login flow without a peer: its subscriptions, the role decision on a login success, the
// relogin time-out in stepped game time, and the shared credentials. The frames it sends are checked
// against the scripted server in tests/tools/LoginRoadTest.cpp.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "core/Value.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "net/LoginLogic.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::LoginLogic;
using kx::NetworkManager;
using kx::Value;

// Passes a copy of the message to the bus as one shared const object in a one-element argument
// list. Nothing here checks that the event type belongs to T, so a caller has to pair them
// correctly.
template <class T>
void Raise(GameEventTypes type, const T& msg) {
  GameEventManager::RaiseEvent(type, {Value::FromObject(std::make_shared<const T>(msg))});
}

// Each guid becomes one player entry, in the order given. An empty list gives a message without
// players, which is the case that leads to role creation.
void RaiseLoginSuccess(std::vector<std::int64_t> roles) {
  pb::LoginSuccessMsg msg;
  for (std::int64_t guid : roles) msg.add_players()->set_rguid(guid);
  Raise(GameEventTypes::EngineLoginSuccess, msg);
}

void RaiseErrorCode(std::int32_t code) {
  pb::ServerErrorCodeMsg msg;
  msg.set_errorcode(code);
  Raise(GameEventTypes::EngineServerErrorCode, msg);
}

// Runs n frames of one second each. Game time moves by n times the time scale, and a time-out can
// take effect only on a frame, so results are exact to one step.
void Seconds(int n) {
  for (int i = 0; i < n; ++i) engine::Engine::RunFrame(1.0f);
}

// What the callbacks of one instance saw.
struct Calls {
  int connected = 0, failed = 0, createRole = 0, reset = 0;
  std::vector<std::int32_t> loginFailed;

  // The lambdas keep the address of this Calls, so it must stay where it is for as long as the
  // callbacks can fire.
  void Attach(LoginLogic& logic) {
    logic.socketConnected = [this] { ++connected; };
    logic.socketFailed = [this] { ++failed; };
    logic.createRoleAct = [this] { ++createRole; };
    logic.gameReset = [this] { ++reset; };
    logic.loginFailed = [this](std::int32_t code) { loginFailed.push_back(code); };
  }
};

class LoginLogicTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // bus or the network manager.
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    calls.Attach(logic);
  }

  int LogCount(const std::string& text) const {
    int n = 0;
    // Compares whole messages, not parts of them, so a longer line that merely contains the text
    // is not counted.
    for (const auto& entry : log.Entries()) n += entry.message == text ? 1 : 0;
    return n;
  }

  LoginLogic logic;
  Calls calls;
};

TEST_F(LoginLogicTest, RegistersOnceAndUnregisteringDropsTheCallbacksButTheLoginFailure) {
  logic.Register();
  logic.Register();
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  // A second subscription from the repeated Register would make this 2, and a second log line
  // would show in the next check.
  EXPECT_EQ(calls.connected, 1);
  EXPECT_EQ(LogCount("LoginLogic.Register"), 1);

  logic.UnResgister();
  EXPECT_FALSE(logic.IsRegistered());
  EXPECT_EQ(LogCount("UnResgister"), 1);
  EXPECT_FALSE(logic.socketConnected);
  EXPECT_FALSE(logic.socketFailed);
  EXPECT_FALSE(logic.createRoleAct);
  EXPECT_FALSE(logic.gameReset);
  EXPECT_TRUE(logic.loginFailed);
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  EXPECT_EQ(calls.connected, 1);

  // Unregistering emptied four of the callbacks, so they are set again first; otherwise the count
  // would stay at 1 even with a working subscription.
  calls.Attach(logic);
  logic.Register();
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  EXPECT_EQ(calls.connected, 2);  // subscribed again, once
  EXPECT_EQ(LogCount("LoginLogic.Register"), 2);
}

TEST_F(LoginLogicTest, AFailedConnectionIsLoggedAndReported) {
  logic.Register();
  GameEventManager::RaiseEvent(GameEventTypes::ConnectServerFailed);
  EXPECT_EQ(calls.failed, 1);
  EXPECT_EQ(LogCount("OnConnectServerFailed"), 1);
  EXPECT_FALSE(NetworkManager::Connected());
}

TEST_F(LoginLogicTest, ALoginSuccessCreatesARoleWithoutRolesAndChoosesTheFirstOtherwise) {
  logic.Register();
  RaiseLoginSuccess({77, 88});
  EXPECT_EQ(logic.Guid(), 77);
  EXPECT_EQ(calls.createRole, 0);
  EXPECT_EQ(LogCount("LoginSuccess"), 1);

  // The same instance now gets an empty list, so the guid 77 kept from the first success has to be
  // overwritten, not just left alone.
  RaiseLoginSuccess({});
  EXPECT_EQ(logic.Guid(), 0);  // a role is being created
  EXPECT_EQ(calls.createRole, 1);
}

TEST_F(LoginLogicTest, TheReloginTimeOutEndsTheConnectionUnlessTheLoginAnswers) {
  struct Case {
    const char* name;
    void (*during)(LoginLogic&);  // at 10 s, with the time-out running
    int resetsBy35;               // 30 s after the first relogin, 25 after the step at 10 s
    int resetsBy60;
  };
  // The second row shows the restart: the relogin at 10 s moves the end from 30 s to 40 s, so
  // there is no reset at 35 s and one at 60 s. The rows that stop the time-out expect no reset at
  // either point.
  const Case cases[] = {
      {"nothing answers", [](LoginLogic&) {}, 1, 1},
      {"a second relogin restarts it", [](LoginLogic& l) { l.ReLogin(); }, 0, 1},
      {"a login success stops it", [](LoginLogic&) { RaiseLoginSuccess({5}); }, 0, 0},
      {"a refusal stops it", [](LoginLogic&) { RaiseErrorCode(12); }, 0, 0},
      {"unregistering stops it", [](LoginLogic& l) { l.UnResgister(); }, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row gets its own instance and counters, so a time-out or a count from one row cannot
    // reach the next.
    LoginLogic l;
    Calls seen;
    seen.Attach(l);
    l.Register();
    l.ReLogin();
    EXPECT_TRUE(l.IsReloginPending());
    Seconds(10);
    c.during(l);
    Seconds(25);
    EXPECT_EQ(seen.reset, c.resetsBy35);
    Seconds(25);
    EXPECT_EQ(seen.reset, c.resetsBy60);
    EXPECT_FALSE(l.IsReloginPending());
  }
}

TEST_F(LoginLogicTest, TheTimeOutRunsInScaledGameTime) {
  logic.Register();
  logic.ReLogin();
  // Set after the relogin, so the scale has to act on a time-out that is already running.
  engine::Time::SetTimeScale(0.5f);
  Seconds(50);  // 25 s of game time
  EXPECT_EQ(calls.reset, 0);
  // 12 more frames add 6 s of game time: 25 + 6 = 31 s, just past the 30 s limit.
  Seconds(12);
  EXPECT_EQ(calls.reset, 1);
}

TEST_F(LoginLogicTest, ALoginInstanceGoneBeforeItsTimeOutLeavesNothingBehind) {
  {
    // Leaving the block destroys the instance while it is still subscribed and its time-out is
    // pending.
    LoginLogic gone;
    gone.Register();
    gone.ReLogin();
  }
  Seconds(40);  // a dangling task or subscription would touch the dead instance here
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  RaiseLoginSuccess({});
  // A subscribed instance logs this line on a login success. The fixture's own logic is never
  // registered in this test, so zero means that the destroyed one left no subscription.
  EXPECT_EQ(LogCount("LoginSuccess"), 0);
}

// A login opens the wait for an answer, and the first error code or a login success closes it. Of
// the codes 3, 21, 22 and 23, only 21 arrives while the wait is open.
TEST_F(LoginLogicTest, ErrorCodesReachLoginFailedOnlyWhileALoginWaitsForItsAnswer) {
  logic.Register();
  RaiseErrorCode(3);  // no login sent yet
  logic.Login("user", "pw");
  RaiseErrorCode(21);
  RaiseErrorCode(22);  // already answered
  logic.Login("user", "pw");
  RaiseLoginSuccess({9});
  RaiseErrorCode(23);  // a game error after the login
  EXPECT_EQ(calls.loginFailed, (std::vector<std::int32_t>{21}));
  EXPECT_EQ(LogCount("OnLoginFailed21"), 1);
}

TEST_F(LoginLogicTest, TheSessionFormKeepsTheTruncatingRemainderOfTheServerId) {
  struct Case {
    int given;
    int kept;
  };
  // The kept id is the remainder by 10000 with the sign of the given id: 123450042 gives 42, 10000
  // gives 0, and -10007 gives -7, where a remainder rounded towards minus infinity would give
  // 9993.
  const Case cases[] = {{42, 42}, {10042, 42}, {123450042, 42}, {9999, 9999}, {10000, 0}, {-10007, -7}, {-42, -42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    logic.SendLoginRequestWithSession("acc", c.given, "sid", "tok", 3);
    EXPECT_EQ(LoginLogic::DistinctSrvId(), c.kept);
  }
}

TEST_F(LoginLogicTest, TargetAndCredentialsAreSharedAndTheTokenFollowsTheServer) {
  // This instance is registered but sends nothing, while the fixture's logic connects and logs in
  // without being registered. The values are read through static getters, so it does not matter
  // which instance set them.
  LoginLogic other;
  other.Register();
  logic.Connect("127.0.0.1", 1);  // nothing listens there; only the kept target matters
  logic.SendLoginRequestWithSession("acc", 7, "sid", "tok-0", 2);
  EXPECT_EQ(LoginLogic::Ip(), "127.0.0.1");
  EXPECT_EQ(LoginLogic::Port(), 1);
  EXPECT_EQ(LoginLogic::Account(), "acc");
  EXPECT_EQ(LoginLogic::OprId(), 2);

  pb::LoginTokenMsg token;
  token.set_token("tok-1");
  Raise(GameEventTypes::EngineSetLoginString, token);  // only `other` listens
  EXPECT_EQ(LoginLogic::ReconnectToken(), "tok-1");
  other.Disconnect();
}

}  // namespace
