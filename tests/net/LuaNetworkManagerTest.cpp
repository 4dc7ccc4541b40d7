// The script network facade with the Lua host running: server custom messages reaching the scripts
// as tables (every item type, the message without arguments, the table reuse mode with its filler
// keys), the script registrations and the bus callbacks with their counts, what ClearServerCustom
// keeps, the teardown, the connection queries against real sockets, and the reset rule: after a
// host reset nothing cached by the facade is used with the old machine.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "core/Value.h"
#include "engine/core/Application.h"
#include "engine/core/Object.h"
#include "net/GameSocket.h"
#include "net/LoginLogic.h"
#include "net/LuaNetworkManager.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "script/HostTestSupport.h"
#include "script/binding/LuaRef.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::LuaManager;
using kx::LuaNetworkManager;
using kx::NetworkManager;
using kx::Value;
using kx::VarListTypes;

// BeginCommand puts the command id in as the first item and the arguments follow, so a message
// with n arguments has n + 1 items. The table caches count items in this way, with the id
// included.
pb::ServerCustomMsg Custom(int id, std::vector<pb::VarListItem> items = {}) {
  pb::ServerCustomMsg m;
  VarListTypes::BeginCommand(*m.mutable_customargs(), id);
  for (auto& item : items) *m.mutable_customargs()->add_args() = std::move(item);
  return m;
}

// Takes the type as a plain number so that a test can build items whose type the facade does not
// convert, such as 0, 9 or -1. The value is still set, so an item taken by mistake would show up
// in the table.
pb::VarListItem Typed(int type, std::int32_t intVal) {
  pb::VarListItem item;
  item.set_type(static_cast<pb::VarListDataTypes>(type));
  item.set_intval(intVal);
  return item;
}

// `count` DWORD arguments counting up from `first`.
pb::ServerCustomMsg Counting(int id, int count, int first) {
  std::vector<pb::VarListItem> items;
  for (int i = 0; i < count; ++i) items.push_back(VarListTypes::Dword(first + i));
  return Custom(id, std::move(items));
}

class LuaNetworkManagerTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The host has to run before StartRecording, which defines its functions in the Lua machine.
    StartHost();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    ASSERT_NE(LuaNetworkManager::Instance(), nullptr);
    StartRecording();
  }
  void TearDown() override {
    LuaNetworkManager::ClearServerCustom();
    // The mode is static and ClearServerCustom leaves it alone, so it is switched off by hand;
    // otherwise the next test would start with table reuse on.
    LuaNetworkManager::NoBoxing = false;
    HostTest::TearDown();
  }

  // `record(...)` appends its arguments (table.pack) to `calls`; `onMessage` records (id, table).
  static void StartRecording() {
    // table.pack stores the argument count in n, so a trailing nil can still be seen. The message
    // table is recorded by reference, not copied: in reuse mode a later message with the same id
    // also changes what earlier records show. A new machine has none of these globals, so this
    // must run again after a host reset.
    Run(R"(calls = {}
           function record(...) calls[#calls + 1] = table.pack(...) end
           function onMessage(id, t) record("msg", id, t) end)");
  }
  // Takes both steps of a delivery: the first hands the message over, and the second runs the
  // registered callbacks before it returns, so a test can look at the records straight away.
  static void Deliver(const pb::ServerCustomMsg& msg) {
    NetworkManager::ExecuteCustom(std::make_shared<const pb::ServerCustomMsg>(msg));
    NetworkManager::ExecuteServerCustom();
  }
  // Goes over the event bus and not through the custom message registry, which is why clearing
  // that registry does not stop it.
  static void RaiseErrorCode(std::int32_t code) {
    pb::ServerErrorCodeMsg msg;
    msg.set_errorcode(code);
    GameEventManager::RaiseEvent(GameEventTypes::EngineServerErrorCode,
                                 {Value::FromObject(std::make_shared<const pb::ServerErrorCodeMsg>(msg))});
  }
  static int Calls() { return Eval<int>("#calls"); }
};

TEST_F(LuaNetworkManagerTest, EachItemTypeReachesItsKeyAndUnknownTypesLeaveNone) {
  Run("LuaNetworkManager.SetServerCustomCallBack(onMessage) LuaNetworkManager.RegisterServerCustom(500)");
  Deliver(Custom(500, {VarListTypes::Dword(7), VarListTypes::String("OK"), VarListTypes::Float(1.5f)}));
  ASSERT_EQ(Calls(), 1);
  // A record holds "msg", the command id and the table, in that order. The id is passed on its own
  // and is not in the table, so the first real argument has key 1.
  EXPECT_EQ(Eval<int>("calls[1][2]"), 500);
  EXPECT_EQ(Eval<int>("calls[1][3][1]"), 7);
  EXPECT_EQ(Eval<std::string>("calls[1][3][2]"), "OK");
  EXPECT_EQ(Eval<double>("calls[1][3][3]"), 1.5);
  EXPECT_EQ(Eval<int>("#calls[1][3]"), 3);

  // key, the item, the Lua expression the key must satisfy
  struct Case {
    pb::VarListItem item;
    const char* check;
  };
  // A row's key is its index plus one. The Qword is 2^40 + 3, which would shrink to 3 if cut to 32
  // bits. 0.1f widened to a double is not equal to 0.1, so its check rounds 0.1 through a packed
  // float. The string is built with its length, because the zero byte inside would otherwise end
  // it after "a".
  const Case cases[] = {
      {VarListTypes::Byte(200), "v == 200 and math.type(v) == 'integer'"},
      {VarListTypes::Word(std::int16_t{-3}), "v == -3 and math.type(v) == 'integer'"},
      {VarListTypes::Dword(-2000000000), "v == -2000000000"},
      {VarListTypes::Qword(std::int64_t{1} << 40 | 3), "v == (1 << 40 | 3) and math.type(v) == 'integer'"},
      {VarListTypes::Object(INT64_MIN), "v == math.mininteger"},
      {VarListTypes::Float(0.1f), "v == string.unpack('f', string.pack('f', 0.1)) and v ~= 0.1"},
      {VarListTypes::Double(0.1), "v == 0.1 and math.type(v) == 'float'"},
      {VarListTypes::String(std::string("a\0b", 3)), "v == 'a\\0b'"},
      {Typed(0, 9), "v == nil"},
      {Typed(9, 9), "v == nil"},
      {Typed(-1, 9), "v == nil"},
  };
  std::vector<pb::VarListItem> items;
  for (const Case& c : cases) items.push_back(c.item);
  Deliver(Custom(500, items));
  ASSERT_EQ(Calls(), 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = std::to_string(i + 1);
    // Wraps the check in a function whose parameter v is the value at the key, so each row can be
    // written without knowing its own position.
    EXPECT_TRUE(Eval<bool>("(function(v) return " + std::string(cases[i].check) + " end)(calls[2][3][" + key + "])"))
        << "key " << key << ": " << cases[i].check;
  }
  // Counts the keys that exist: 11 items less the three of unknown type leave 8.
  EXPECT_EQ(Eval<int>("(function() local n = 0 for _ in pairs(calls[2][3]) do n = n + 1 end return n end)()"), 8);
  // Without table reuse each message gets a table of its own, and nothing is cached.
  EXPECT_TRUE(Eval<bool>("calls[1][3] ~= calls[2][3]"));
  EXPECT_TRUE(LuaNetworkManager::TableCaches().empty());
}

TEST_F(LuaNetworkManagerTest, AMessageOfOnlyItsCommandIdGivesNilInEitherModeAndLeavesTheCaches) {
  Run("LuaNetworkManager.SetServerCustomCallBack(onMessage) LuaNetworkManager.RegisterServerCustom(500)");
  // The calls list is emptied on each pass, so calls[1] is the record of the current mode.
  for (bool noBoxing : {false, true}) {
    SCOPED_TRACE(noBoxing);
    Run(std::string("LuaNetworkManager.NoBoxing = ") + (noBoxing ? "true" : "false") + " calls = {}");
    EXPECT_EQ(LuaNetworkManager::NoBoxing, noBoxing);
    Deliver(Custom(500));
    ASSERT_EQ(Calls(), 1);
    // A count of 3 shows that nil is really passed as the third argument; with the argument left
    // out, n would be 2.
    EXPECT_EQ(Eval<int>("calls[1].n"), 3);
    EXPECT_EQ(Eval<int>("calls[1][2]"), 500);
    EXPECT_TRUE(Eval<bool>("calls[1][3] == nil"));
    // With no arguments there is no table to fill, so even the reuse mode adds no cache entry.
    EXPECT_TRUE(LuaNetworkManager::TableCaches().empty());
  }
}

TEST_F(LuaNetworkManagerTest, NoBoxingReusesOneTablePerIdAndFillsKeysOfALongerEarlierMessage) {
  Run(R"(LuaNetworkManager.NoBoxing = true
         LuaNetworkManager.SetServerCustomCallBack(onMessage)
         LuaNetworkManager.RegisterServerCustom(500)
         LuaNetworkManager.RegisterServerCustom(600))");
  EXPECT_TRUE(Eval<bool>("LuaNetworkManager.NoBoxing"));
  // Reads keys 1 to 6 of the newest record as text, so that nil and filler can be told apart. It
  // has to run straight after a delivery, because the next message with the same id overwrites the
  // table.
  const auto keys = [] {
    return Eval<std::string>(
        "(function() local t, out = calls[#calls][3], {} for k = 1, 6 do out[k] = tostring(t[k]) end "
        "return table.concat(out, ',') end)()");
  };
  // A reference to the live list, so the checks below see entries added or changed by later
  // deliveries.
  const auto& caches = LuaNetworkManager::TableCaches();

  Deliver(Counting(500, 4, 10));  // 5 items with the id
  EXPECT_EQ(keys(), "10,11,12,13,nil,nil");
  ASSERT_EQ(caches.size(), 1u);
  EXPECT_EQ(caches[0].msgType, 500);
  EXPECT_EQ(caches[0].argCount, 5);

  Deliver(Counting(600, 1, 99));  // another id gets its own table, after the first
  Deliver(Counting(500, 2, 20));  // 3 items: keys 3 to 5 are filler, 5 included
  // The item count falls from 5 to 3, and filler goes into keys 3 to 5, counting from the new item
  // count up to the old one. Key 5 held nothing before, since four arguments reach only key 4.
  EXPECT_EQ(keys(), "20,21,-9988988,-9988988,-9988988,nil");
  ASSERT_EQ(caches.size(), 2u);
  EXPECT_EQ(caches[0].argCount, 3);
  EXPECT_EQ(caches[1].msgType, 600);

  Deliver(Counting(500, 3, 30));  // 4 items: keys 1 to 3 new, 4 and 5 stay filler
  EXPECT_EQ(keys(), "30,31,32,-9988988,-9988988,nil");
  // The count is that of the latest message, not the largest so far. It rose from 3 to 4, so no
  // filler was written this time, and keys 4 and 5 still hold what the shorter message left.
  EXPECT_EQ(caches[0].argCount, 4);

  // An item of unknown type keeps what the previous message left at its key.
  Deliver(Custom(500, {VarListTypes::Dword(40), Typed(0, 1), VarListTypes::String("x")}));
  // Again 4 items with the id, so nothing is filled. Key 2 keeps 31 from the message before, while
  // the string after the unknown item still lands at its own key 3.
  EXPECT_EQ(keys(), "40,31,x,-9988988,-9988988,nil");

  EXPECT_EQ(Calls(), 5);
  // Table identity in Lua: the records of id 500 share one table, and the record of id 600 holds
  // another.
  EXPECT_TRUE(Eval<bool>("calls[1][3] == calls[3][3] and calls[3][3] == calls[5][3] and calls[2][3] ~= calls[1][3]"));
  EXPECT_EQ(caches.size(), 2u);

  // ClearServerCustom keeps the mode and the tables.
  LuaNetworkManager::ClearServerCustom();
  EXPECT_TRUE(LuaNetworkManager::NoBoxing);
  EXPECT_EQ(caches.size(), 2u);
}

TEST_F(LuaNetworkManagerTest, RegistrationsCountAndUnregisterRemovesOne) {
  Run("LuaNetworkManager.SetServerCustomCallBack(onMessage)");
  Deliver(Counting(500, 1, 1));
  EXPECT_EQ(Calls(), 0) << "an id the scripts did not register";

  Run("LuaNetworkManager.RegisterServerCustom(500) LuaNetworkManager.RegisterServerCustom(500)");
  Deliver(Counting(500, 1, 1));
  // Registering the same id twice is not merged, so one message calls the callback twice.
  EXPECT_EQ(Calls(), 2);
  // Removes one of the two registrations of 500; removing 501, which was never registered, changes
  // nothing. The next message therefore adds one call, 2 + 1 = 3.
  Run("LuaNetworkManager.UnregisterServerCustom(500) LuaNetworkManager.UnregisterServerCustom(501)");
  Deliver(Counting(500, 1, 1));
  EXPECT_EQ(Calls(), 3);

  // Without a message callback the registration still consumes the message.
  Run("LuaNetworkManager.SetServerCustomCallBack(nil)");
  Deliver(Counting(500, 1, 1));
  EXPECT_EQ(Calls(), 3);
  EXPECT_TRUE(LuaNetworkManager::GetAction().IsEmpty());

  // A script error reaches the dispatcher, which leaves its run.
  Run("LuaNetworkManager.SetServerCustomCallBack(function() error('boom') end)");
  // Handed over outside the throw check, so the script error must come from the dispatch step and
  // not from this one.
  NetworkManager::ExecuteCustom(std::make_shared<const pb::ServerCustomMsg>(Counting(500, 1, 1)));
  EXPECT_THROW(NetworkManager::ExecuteServerCustom(), kx::LuaException);
}

TEST_F(LuaNetworkManagerTest, BusCallbacksFollowTheirSubscriptionCounts) {
  Run(R"(LuaNetworkManager.RegisterConnectedToServer(function() record("first") end)
         LuaNetworkManager.RegisterConnectedToServer(function() record("second") end)
         LuaNetworkManager.RegisterDisconnectedFromServer(function() record("lost") end)
         LuaNetworkManager.RegisterServerErrorCode(function(code) record("code", code) end))");
  // Each registration adds a subscription, but there is one action, and the later function
  // replaces the earlier one. Two subscriptions with the second function set give "second" twice.
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  GameEventManager::RaiseEvent(GameEventTypes::DisconnectedFromServer);
  RaiseErrorCode(42);
  ASSERT_EQ(Calls(), 4);
  EXPECT_EQ(Eval<std::string>("calls[1][1] .. calls[2][1] .. calls[3][1] .. calls[4][1]"), "secondsecondlostcode");
  EXPECT_EQ(Eval<int>("calls[4][2]"), 42);
  EXPECT_EQ(log.Count(engine::LogType::Info, "OnServerErrorCode 42"), 1);

  // One unregistration removes one subscription; the action stays set.
  Run("calls = {} LuaNetworkManager.UnregisterConnectedToServer()");
  EXPECT_FALSE(LuaNetworkManager::GetConnectedToServerAction().IsEmpty());
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  // Two subscriptions less one leave a single call. The action has to stay set for that, or the
  // remaining subscription would have nothing to call.
  EXPECT_EQ(Calls(), 1);

  // ClearServerCustom drops the connection callbacks and the registry, never the error code.
  Run("calls = {} LuaNetworkManager.SetServerCustomCallBack(onMessage) LuaNetworkManager.RegisterServerCustom(500)");
  LuaNetworkManager::ClearServerCustom();
  EXPECT_TRUE(LuaNetworkManager::GetConnectedToServerAction().IsEmpty());
  EXPECT_TRUE(LuaNetworkManager::GetDisconnectedFromServerAction().IsEmpty());
  EXPECT_TRUE(LuaNetworkManager::GetAction().IsEmpty());
  EXPECT_TRUE(NetworkManager::GetCustomCallbackList(500).empty());
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  GameEventManager::RaiseEvent(GameEventTypes::DisconnectedFromServer);
  Deliver(Counting(500, 1, 1));
  // Raised after the clear together with the two connection events and a custom message, so the
  // one record that follows has to be the error code. The negative value also shows that the sign
  // is kept.
  RaiseErrorCode(-7);
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(Eval<int>("calls[1][2]"), -7);

  // A new connected registration after the clear is called once, not once per older registration.
  Run("calls = {} LuaNetworkManager.RegisterConnectedToServer(function() record('again') end)");
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  EXPECT_EQ(Calls(), 1);

  Run("calls = {} LuaNetworkManager.UnregisterServerErrorCode()");
  RaiseErrorCode(1);
  EXPECT_EQ(Calls(), 0);
  // The log line is written by the same subscription that calls the script, so it stops along with
  // it.
  EXPECT_FALSE(log.Contains("OnServerErrorCode 1"));
}

TEST_F(LuaNetworkManagerTest, TeardownEmptiesTheCachesAndClearsTheRegistrations) {
  Run(R"(LuaNetworkManager.NoBoxing = true
         LuaNetworkManager.SetServerCustomCallBack(onMessage)
         LuaNetworkManager.RegisterServerCustom(500)
         LuaNetworkManager.RegisterConnectedToServer(function() record("up") end)
         LuaNetworkManager.RegisterServerErrorCode(function(code) record("code", code) end))");
  Deliver(Counting(500, 2, 1));
  ASSERT_EQ(LuaNetworkManager::TableCaches().size(), 1u);

  // Destroys the object at once and not at the end of a frame, so the results can be checked on
  // the next line.
  engine::Object::DestroyImmediate(LuaNetworkManager::Instance()->GetGameObject());
  EXPECT_TRUE(LuaNetworkManager::TableCaches().empty());
  EXPECT_TRUE(NetworkManager::GetCustomCallbackList(500).empty());
  EXPECT_TRUE(LuaNetworkManager::GetAction().IsEmpty());
  Run("calls = {}");
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  RaiseErrorCode(5);
  // The connected event reaches no script, but the error-code callback still does: its
  // subscription outlives even the facade's component.
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(Eval<std::string>("calls[1][1]"), "code");

  // Its own destruction step leaves the singleton able to start again (not marked as quitting).
  EXPECT_FALSE(LuaNetworkManager::IsApplicationQuiting());
  // Asking for the instance again after the destruction must give a working one.
  ASSERT_NE(LuaNetworkManager::Instance(), nullptr);
  Run("LuaNetworkManager.SetServerCustomCallBack(onMessage) LuaNetworkManager.RegisterServerCustom(500)");
  // One entry and not two: the registration made before the teardown is gone.
  EXPECT_EQ(NetworkManager::GetCustomCallbackList(500).size(), 1u);
}

TEST_F(LuaNetworkManagerTest, AfterAHostResetNothingOfTheOldMachineIsUsed) {
  Run(R"(LuaNetworkManager.NoBoxing = true
         LuaNetworkManager.SetServerCustomCallBack(onMessage)
         LuaNetworkManager.RegisterServerCustom(500)
         LuaNetworkManager.RegisterConnectedToServer(function() record("up") end)
         LuaNetworkManager.RegisterServerErrorCode(function(code) record("code", code) end))");
  Deliver(Counting(500, 3, 1));
  ASSERT_EQ(LuaNetworkManager::TableCaches().size(), 1u);
  // Holding the environment lets the test look into the old machine after the host has replaced
  // it.
  const std::shared_ptr<kx::LuaEnvEx> oldEnv = LuaManager::GetLuaEnvShared();
  // A callback the old machine still holds keeps it open (abandoned, not closed), so its functions
  // and tables would still work if the facade used them.
  const kx::lua::LuaRef keepOpen = Env().GetGlobal<kx::lua::LuaRef>("record").Counted();

  // The host's reset: registrations are cleared, the machine is replaced.
  LuaNetworkManager::ClearServerCustom();
  LuaManager::Deinitialize();
  LuaManager::Initialize();
  // If the old machine were disposed, a use of its functions could not be observed and the checks
  // at the end would prove nothing.
  ASSERT_FALSE(oldEnv->IsDisposed());
  // The old environment is still held, so its address cannot have been given to the new one and
  // the comparison is reliable.
  ASSERT_NE(LuaManager::GetLuaEnv(), oldEnv.get());

  // The error-code action survived the clear but belongs to the old machine.
  EXPECT_TRUE(LuaNetworkManager::GetServerErrorCodeAction().IsEmpty());
  // Raised before the new scripts register anything. Were the old action still called, it would
  // add a second record to the old machine's list, which is counted at the end.
  RaiseErrorCode(3);
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);

  // The new machine's scripts register again; the message reaches a table of the new machine.
  StartRecording();
  Run("LuaNetworkManager.SetServerCustomCallBack(onMessage) LuaNetworkManager.RegisterServerCustom(500)");
  Deliver(Counting(500, 1, 77));
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(Eval<int>("calls[1][3][1]"), 77);
  // The reuse mode is still on. The old message had 4 items and this one has 2, so a cache entry
  // carried over would put filler at key 2.
  EXPECT_TRUE(Eval<bool>("calls[1][3][2] == nil")) << "a fresh table, no filler of the old one";
  ASSERT_EQ(LuaNetworkManager::TableCaches().size(), 1u);
  // The cached table must belong to the current machine; writing through a table of the old one
  // would change data these scripts never see.
  EXPECT_EQ(LuaNetworkManager::TableCaches()[0].luaTable.Core(), LuaManager::GetLuaEnv()->Core().get());

  // Nothing reached the old machine: its record list still holds only the first message.
  EXPECT_EQ(oldEnv->Load("return #calls", "old").Call<int>(), 1);
  // The first message carried 1, 2, 3. Had the new message been written into the old table, key 3
  // would hold filler instead.
  EXPECT_EQ(oldEnv->Load("return calls[1][3][3]", "old").Call<int>(), 3);
}

TEST_F(LuaNetworkManagerTest, TheReloginTimeOutRunsOnTheFacadesComponent) {
  kx::LoginLogic logic;
  logic.ReLogin();
  ASSERT_TRUE(logic.IsReloginPending());
  // The time-out is a coroutine on this component, so stopping all coroutines here also ends the
  // pending relogin. Code that calls this on the facade has to expect that.
  LuaNetworkManager::Instance()->StopAllCoroutines();
  EXPECT_FALSE(logic.IsReloginPending());
}

TEST_F(LuaNetworkManagerTest, ReachabilityIsTheEngineSetting) {
  using engine::Application;
  using engine::InternetReachability;
  // Read before the test sets anything, so 2 is the value in force at the start. The last row
  // below sets the same value again, which leaves the setting as it was found.
  EXPECT_EQ(Eval<int>("LuaNetworkManager.GetNetworkReachability()"), 2);
  for (auto [setting, expected] : {std::pair{InternetReachability::NotReachable, 0},
                                   std::pair{InternetReachability::CarrierDataNetwork, 1},
                                   std::pair{InternetReachability::LocalAreaNetwork, 2}}) {
    Application::SetInternetReachability(setting);
    EXPECT_EQ(Eval<int>("LuaNetworkManager.GetNetworkReachability()"), expected);
  }
}

// A listener whose accept queue is full: the kernel drops further connection requests, so a
// client's connect stays under way until it gives up.
class FullListener {
 public:
  FullListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // The chain stops at the first call that fails, so errno belongs to that call. getsockname
    // writes the chosen port back into addr, and the fillers below connect to that same address.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_fd, 0) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      // A constructor cannot use the fatal ASSERT macros, because they return from the function,
      // so the failure is only recorded here.
      ADD_FAILURE() << "listener: " << errno;
    }
    m_port = ntohs(addr.sin_port);
    // On Linux a backlog of 0 still holds one finished connection, so the first filler takes that
    // place and the second makes sure that no more are let in. They are non-blocking, since a
    // blocking connect to a full queue would hang the constructor.
    for (int i = 0; i < 2; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
      m_fillers.push_back(fd);
    }
  }
  ~FullListener() {
    // The fillers stay open until here, so the queue is occupied for the whole life of the
    // listener.
    for (int fd : m_fillers) ::close(fd);
    ::close(m_fd);
  }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::vector<int> m_fillers;
};

TEST_F(LuaNetworkManagerTest, ConnectedOnlyOnceTheSocketIsConnected) {
  EXPECT_FALSE(Eval<bool>("LuaNetworkManager.GetConnected()"));
  {
    FullListener listener;
    NetworkManager::Connect("127.0.0.1", listener.Port());
    kxtest::Settle();
    // Makes sure the attempt is really under way; otherwise the false answer below would say
    // nothing about the connecting state.
    ASSERT_EQ(NetworkManager::Socket()->State(), kx::GameSocketStates::Connecting);
    EXPECT_FALSE(Eval<bool>("LuaNetworkManager.GetConnected()"));
    Run("LuaNetworkManager.Disconnect()");
    // An attempt that has not finished is given up at once, with no frame needed in between.
    EXPECT_EQ(NetworkManager::Socket()->State(), kx::GameSocketStates::Disconnected);
  }

  kxtest::LoopbackServer server;
  // Registered after the first part, so the abandoned attempt is not counted and lost can reach
  // exactly 1 at the end.
  Run("lost = 0 LuaNetworkManager.RegisterDisconnectedFromServer(function() lost = lost + 1 end)");
  NetworkManager::Connect("127.0.0.1", server.Port());
  server.Accept();
  // The client notices the finished connection while frames run, so the query is repeated over
  // frames instead of being asked once.
  ASSERT_TRUE(kxtest::FramesUntil([] { return Eval<bool>("LuaNetworkManager.GetConnected()"); }));

  Run("LuaNetworkManager.SendGMCommand('additem 1001 5')");
  const auto [opcode, body] = server.ReadFrame();
  EXPECT_EQ(opcode, 6);
  pb::ClientCustomMsg sent;
  ASSERT_TRUE(sent.ParseFromArray(body.data(), static_cast<int>(body.size())));
  // The command travels as a custom message with two items, the id 1 and the whole text as one
  // string. The text is not split at its spaces.
  ASSERT_EQ(sent.customargs().args_size(), 2);
  EXPECT_EQ(sent.customargs().args(0).type(), pb::DWORD);
  EXPECT_EQ(sent.customargs().args(0).intval(), 1);
  EXPECT_EQ(sent.customargs().args(1).type(), pb::STRING);
  EXPECT_EQ(sent.customargs().args(1).stringval(), "additem 1001 5");

  Run("LuaNetworkManager.Disconnect()");
  // The lost event comes through the bus on a later frame, so the test waits for it before it asks
  // for the state.
  ASSERT_TRUE(kxtest::FramesUntil([] { return Eval<int>("lost") == 1; }));
  EXPECT_FALSE(Eval<bool>("LuaNetworkManager.GetConnected()"));
  EXPECT_TRUE(server.AtEnd());
}

}  // namespace
