// The network classes as scripts use them: a custom message built in Lua with QuickListSend and
// sent through LuaNetworkManager.SendCustom, and the login flow driven from Lua against the test
// server: login, the automatic role choice, custom messages both ways through the facade, and the
// server clock's readings.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "HostTestSupport.h"
#include "core/GameEventManager.h"
#include "engine/core/Date.h"
#include "engine/core/Engine.h"
#include "net/LoginLogic.h"
#include "net/LuaNetworkManager.h"
#include "net/NetworkManager.h"
#include "net/QuickListSend.h"
#include "net/ServerTimeManager.h"
#include "protocol/ProtocolMessages.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#if __has_include("kxserver/KxServer.h")
#include <chrono>
#include <optional>

#include "kxserver/KxServer.h"
#define KX_NET_BINDINGS_WITH_SERVER 1
#endif

namespace {

namespace pb = KXEngineProtocol;
using kx::LuaNetworkManager;
using kx::NetworkManager;
using kx::QuickListSend;

class NetBindingsTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
    ASSERT_NE(kx::GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    ASSERT_NE(LuaNetworkManager::Instance(), nullptr);
  }
  void TearDown() override {
    LuaNetworkManager::ClearServerCustom();
    HostTest::TearDown();
  }
};

TEST_F(NetBindingsTest, AMessageBuiltInLuaIsSentAsWritten) {
  Run(R"(b = QuickListSend.New()
         b:WriteCommandID(700)
         b:WriteInt32(-5)
         b:WriteInt64(1 << 40 | 3)
         b:WriteFloat(1.5)
         b:WriteDouble(0.25)
         b:WriteBool(false))");
  EXPECT_EQ(Eval<int>("b.CommandID"), 700);
  // A nil text fails and skips its pooled item; the next write takes the one after it.
  EXPECT_NE(ErrorOf("b:WriteString(nil)"), "");
  Run("b:WriteString('ok')");
  const auto builder = Eval<std::shared_ptr<QuickListSend>>("b");
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(builder->ValItemIndex(), 8);
  EXPECT_TRUE(Eval<bool>("b:GetCustomMsg() ~= nil"));

  kxtest::LoopbackServer server;
  NetworkManager::Connect("127.0.0.1", server.Port());
  server.Accept();
  ASSERT_TRUE(kxtest::FramesUntil([] { return LuaNetworkManager::GetConnected(); }));
  Run("LuaNetworkManager.SendCustom(b)");
  const auto [opcode, body] = server.ReadFrame();
  EXPECT_EQ(opcode, 6);
  pb::ClientCustomMsg sent;
  ASSERT_TRUE(sent.ParseFromArray(body.data(), static_cast<int>(body.size())));
  const auto& args = sent.customargs().args();
  ASSERT_EQ(args.size(), 7);
  EXPECT_EQ(args[0].type(), pb::DWORD);
  EXPECT_EQ(args[0].intval(), 700);
  EXPECT_EQ(args[1].type(), pb::DWORD);
  EXPECT_EQ(args[1].intval(), -5);
  EXPECT_EQ(args[2].type(), pb::QWORD);
  EXPECT_EQ(args[2].int64val(), (std::int64_t{1} << 40) | 3);
  EXPECT_EQ(args[3].type(), pb::FLOAT);
  EXPECT_EQ(args[3].floatval(), 1.5f);
  EXPECT_EQ(args[4].type(), pb::DOUBLE);
  EXPECT_EQ(args[4].doubleval(), 0.25);
  EXPECT_EQ(args[5].type(), pb::BYTE);
  EXPECT_EQ(args[5].intval(), 0);
  EXPECT_EQ(args[6].type(), pb::STRING);
  EXPECT_EQ(args[6].stringval(), "ok");
  NetworkManager::Disconnect();
}

// A flow the scripts left registered must not outlive the machine that made it: after a host reset
// its callbacks never run, whether the old machine was closed or is still held open by a callback
// kept elsewhere.
TEST_F(NetBindingsTest, ALoginFlowLeftRegisteredNeverCallsIntoAReplacedMachine) {
  for (bool heldOpen : {false, true}) {
    SCOPED_TRACE(heldOpen);
    Run(R"(logic = LoginLogic.New()
           logic.socketConnected = function() LuaNetworkManager.RegisterServerCustom(4242) end
           logic:Register())");
    ASSERT_TRUE(Eval<bool>("logic.socketConnected ~= nil and logic.gameReset == nil"));
    EXPECT_NE(ErrorOf("logic.gameReset = 5"), "");
    kx::GameEventManager::RaiseEvent(kx::GameEventTypes::ConnectedToServer);
    ASSERT_EQ(NetworkManager::GetCustomCallbackList(4242).size(), 1u);
    kx::lua::LuaRef keepOpen;
    if (heldOpen) keepOpen = Env().GetGlobal<kx::lua::LuaRef>("print").Counted();

    LuaNetworkManager::ClearServerCustom();
    kx::LuaManager::Deinitialize();
    kx::LuaManager::Initialize();
    kx::GameEventManager::RaiseEvent(kx::GameEventTypes::ConnectedToServer);
    EXPECT_TRUE(NetworkManager::GetCustomCallbackList(4242).empty());
  }
}

// A flow that outlives its machine (held from C++ here, as a callback kept elsewhere would hold it)
// does nothing once a host reset has replaced that machine: no disconnect at its relogin time-out or
// on a failed connection, no role choice on a login success.
TEST_F(NetBindingsTest, ALoginFlowOfAReplacedMachineStopsActing) {
  kxtest::LoopbackServer server;
  Run("logic = LoginLogic.New() logic:Register()");
  const auto flow = Eval<std::shared_ptr<kx::LoginLogic>>("logic");
  ASSERT_TRUE(flow->Acts());
  kx::LoginLogic fromCpp;  // made outside any script: it belongs to no machine
  NetworkManager::Connect("127.0.0.1", server.Port());
  server.Accept();
  ASSERT_TRUE(kxtest::FramesUntil([] { return NetworkManager::Connected(); }));
  flow->ReLogin();
  ASSERT_TRUE(flow->IsReloginPending());

  LuaNetworkManager::ClearServerCustom();
  kx::LuaManager::Deinitialize();
  kx::LuaManager::Initialize();
  EXPECT_FALSE(flow->Acts());
  EXPECT_TRUE(fromCpp.Acts());

  for (int i = 0; i < 31; ++i) engine::Engine::RunFrame(1.0f);
  EXPECT_FALSE(flow->IsReloginPending());
  EXPECT_TRUE(NetworkManager::Connected());

  log.Clear();
  kx::GameEventManager::RaiseEvent(kx::GameEventTypes::ConnectServerFailed);
  auto success = std::make_shared<pb::LoginSuccessMsg>();
  success->add_players()->set_rguid(10001);
  kx::GameEventManager::RaiseEvent(kx::GameEventTypes::EngineLoginSuccess,
                                   {kx::Value::FromObject(std::shared_ptr<const pb::LoginSuccessMsg>(success))});
  EXPECT_EQ(flow->Guid(), 0);
  EXPECT_EQ(log.Count(engine::LogType::Info, "OnConnectServerFailed"), 0);
  EXPECT_EQ(log.Count(engine::LogType::Info, "LoginSuccess"), 0);
  EXPECT_TRUE(NetworkManager::Connected());
  // Nothing but the ready barrier reached the server after the relogin's own (session) login.
  EXPECT_EQ(server.ReadFrame().first, 7);
  NetworkManager::SendReady();
  EXPECT_EQ(server.ReadFrame().first, 5);
}

#ifdef KX_NET_BINDINGS_WITH_SERVER

TEST_F(NetBindingsTest, ALoginRoadDrivenFromLua) {
  constexpr std::int64_t kClientNow = 1'700'000'000'000;
  engine::Date::SetSource([] { return kClientNow; });
  ASSERT_NE(kx::ServerTimeManager::Instance(), nullptr);
  kxserver::KxServer server(
      "timeout 10\n"
      "login account=demo roles=10001:Astra token=tok-lua\n"
      "role choose guid=10001\n"
      "custom 2001 dword:7 string:\"hello\"\n"
      "expect-custom 1001 dword:7 qword:1099511627779 float:1.5 double:0.25 byte:1 string:\"hello\"\n"
      "servertime at=1800000000000\n"
      "custom 2002\n"
      "custom 2003 dword:1\n"
      "close\n");
  Env().SetGlobal("PORT", static_cast<int>(server.Port()));
  Run(R"(
    got = {connected = 0, messages = {}}
    logic = LoginLogic.New()
    local function connected()
      got.connected = got.connected + 1
      logic:Login("demo", "pw-lua")
    end
    logic.socketConnected = connected
    got.sameFunction = logic.socketConnected == connected
    logic.createRoleAct = function() got.created = true end
    logic:Register()
    LuaNetworkManager.SetServerCustomCallBack(function(id, t)
      got.messages[#got.messages + 1] = id
      if id == 2001 then
        got.greeting = t[2]
        local b = QuickListSend.New()
        b:WriteCommandID(1001)
        b:WriteInt32(t[1])
        b:WriteInt64(1 << 40 | 3)
        b:WriteFloat(1.5)
        b:WriteDouble(0.25)
        b:WriteBool(true)
        b:WriteString(t[2])
        LuaNetworkManager.SendCustom(b)
      elseif id == 2002 then
        got.emptyTable = t == nil
      elseif id == 2003 then
        got.serverTime = ServerTimeManager.GetServerTime()
        got.clientTime = ServerTimeManager.GetClientTime()
      end
    end)
    for _, id in ipairs({2001, 2002, 2003}) do LuaNetworkManager.RegisterServerCustom(id) end
    LuaNetworkManager.RegisterConnectedToServer(function() got.up = LuaNetworkManager.GetConnected() end)
    LuaNetworkManager.RegisterDisconnectedFromServer(function() got.lost = true end)
    logic:Connect("127.0.0.1", PORT))");

  ASSERT_TRUE(kxtest::FramesUntil([] { return Eval<bool>("got.lost == true"); }));
  const std::optional<kxserver::SessionResult> result = server.WaitForSessionEnd(std::chrono::seconds(10));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->completed) << result->message;

  const auto login = server.WaitForFrame(1, std::chrono::seconds(1));
  ASSERT_TRUE(login.has_value());
  const auto request = std::dynamic_pointer_cast<const pb::LoginRequestMsg>(login->message);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->account(), "demo");
  EXPECT_EQ(request->accounttoken(), "pw-lua");

  EXPECT_EQ(Eval<int>("got.connected"), 1);
  EXPECT_TRUE(Eval<bool>("got.sameFunction"));
  EXPECT_TRUE(Eval<bool>("got.up"));
  EXPECT_TRUE(Eval<bool>("got.created == nil"));
  EXPECT_EQ(Eval<std::shared_ptr<kx::LoginLogic>>("logic")->Guid(), 10001);
  EXPECT_EQ(kx::LoginLogic::ReconnectToken(), "tok-lua");
  EXPECT_EQ(Eval<std::string>("table.concat(got.messages, ',')"), "2001,2002,2003");
  EXPECT_EQ(Eval<std::string>("got.greeting"), "hello");
  EXPECT_TRUE(Eval<bool>("got.emptyTable"));
  EXPECT_EQ(Eval<std::int64_t>("got.serverTime"), 1'800'000'000'000);
  EXPECT_EQ(Eval<std::int64_t>("got.clientTime"), kClientNow);

  // The flow's end: its callbacks go, so the machine holds no script function of its own.
  Run("logic:UnResgister() logic = nil collectgarbage()");
}

#endif

}  // namespace
