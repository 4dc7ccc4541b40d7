// The script object facade driven from Lua: the main player hand-over with the record registrations
// that wait for it, attribute and record listeners reaching script functions with their arguments,
// container views (creation now or at the end of the frame, slot forwarding, enumeration), the
// record readers' answers without a main player, and the reset rule: after a host reset no cached
// script function is used, and a listener left on an object never calls into the old machine.

#include <cstdint>
#include <memory>
#include <string>

#include "../replica/ReplicaTestSupport.h"
#include "HostTestSupport.h"
#include "core/GameEventManager.h"
#include "engine/core/GameObject.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "replica/LuaVoManager.h"
#include "replica/NetObjectManager.h"
#include "replica/NetObjectUtil.h"
#include "replica/NetView.h"
#include "script/binding/LuaRef.h"

namespace {

using hosttest::HostTest;
using kx::Box;
using kx::LuaManager;
using kx::LuaVoManager;
using kx::NetObject;
using kx::NetObjectManager;
using kx::NetView;
using kx::Value;

// Works the facade from both sides: C++ changes objects, records and views, while Lua functions
// append what they receive to the global `calls`, which the tests read back through Eval. The
// facade's callbacks and the main player are static state that would outlast a test, so they are
// cleared both before and after each one. `calls` and `record` live in the Lua machine, so they
// can be defined only once the host has started and must be defined again after a host reset.
class LuaVoManagerTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    StartHost();
    kxtest::replica::DeclareTestTables();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
    // without the manager.
    ASSERT_NE(NetObjectManager::Instance(), nullptr);
    NetObjectManager::ClearMainPlayer();
    Forget();
    StartRecording();
  }
  void TearDown() override {
    // Script functions are let go while the host still stands, before the base class takes it
    // down.
    Forget();
    NetObjectManager::ClearMainPlayer();
    HostTest::TearDown();
  }
  // Destory empties the waiting registrations but leaves the callbacks set, so each callback is
  // cleared by its own setter as well.
  static void Forget() {
    LuaVoManager::SetCreateMainPlayerCallBack({});
    LuaVoManager::SetOnViewAddValueCallback({});
    LuaVoManager::SetOnViewRemoveValueCallback({});
    LuaVoManager::SetOnViewUpdateValueCallback({});
    LuaVoManager::SetOnAddViewCallback({});
    LuaVoManager::Destory();
  }

  // Hands a C++ object to the scripts as the global `name`.
  template <class T>
  static void Give(const std::string& name, const std::shared_ptr<T>& object) {
    // The object arrives as the chunk's vararg and is assigned from there, so it needs no form as
    // Lua source. `name` is pasted into the chunk and must be something Lua can assign to.
    Env().Load(name + " = ...", "give").Call<void>(object);
  }
  // Sets up the manager's side alone, with config id 100. Scripts hear nothing of the player until
  // a test calls LuaVoManager::CreateEntity, which is a separate step.
  static std::shared_ptr<NetObject> MainPlayer(std::int64_t id) {
    auto player = std::make_shared<NetObject>(id, 100);
    NetObjectManager::SetMainPlayerID(id);
    NetObjectManager::AddSceneObject(0, player);
    return player;
  }
  static int Calls() { return Eval<int>("#calls"); }
  // `record(...)` appends its arguments (table.pack) to `calls`.
  static void StartRecording() { Run("calls = {}  function record(...) calls[#calls + 1] = table.pack(...) end"); }
};

TEST_F(LuaVoManagerTest, MainPlayerHandOverMovesOnlyTheLatestWaitingRegistration) {
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack("Bag", function(...) record("a", ...) end)
    LuaVoManager.RegisterRecordChangeCallBack("Bag", function(...) record("b", ...) end))");
  // Both registrations name "Bag", and the second replaces the first, so one is waiting.
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 1u);
  // -1 means there is no main player to ask. An object that exists but has no rows answers 0.
  EXPECT_EQ(Eval<int>("LuaVoManager.GetRecordRowNum('Bag')"), -1);
  EXPECT_EQ(Eval<int>("select('#', LuaVoManager.GetRecordColumnNumAndRowNum('Bag'))"), 2);
  EXPECT_EQ(Eval<std::string>("table.concat({LuaVoManager.GetRecordColumnNumAndRowNum('Bag')}, ',')"), "-1,-1");
  EXPECT_TRUE(Eval<Value>("LuaVoManager.GetRecordValue('Bag', 0, 0)").IsNull());
  EXPECT_TRUE(Eval<Value>("LuaVoManager.GetMainPlayerProperty('HP')").IsNull());

  auto player = MainPlayer(7);
  // Without the hand-over callback nothing is called and the registration keeps waiting.
  LuaVoManager::CreateEntity(player, 1, 2, 3);
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 1u);
  EXPECT_FALSE(player->HasRecordListener("Bag"));

  Run("LuaVoManager.CreateMainPlayerCallBack = function(id, cfg, obj) record('main', id, cfg, obj.ID) end");
  // With the callback set, a second CreateEntity for the same player completes the hand-over: the
  // script function is called and the waiting "Bag" registration moves onto the player.
  LuaVoManager::CreateEntity(player, 0, 0, 0);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 4)"), "main,7,100,7");
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 0u);
  ASSERT_TRUE(player->HasRecordListener("Bag"));

  player->SetRecordValueFromServer("Bag", 0, 1, Box(Value(std::string("sword"))), false);
  // One call is the hand-over and the other is listener b; listener a was replaced while waiting
  // and stays silent.
  ASSERT_EQ(Calls(), 2);
  // (object, record name, change type, row, column, old value): only b was kept.
  EXPECT_EQ(Eval<std::string>("calls[2][1]"), "b");
  EXPECT_EQ(Eval<std::int64_t>("calls[2][2].ID"), 7);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 3, 6)"), "Bag,2,0,1");
  // The label "b" and six callback arguments make n == 7. The cell had no earlier value, so the
  // last argument is nil; only the packed n shows that it was passed at all.
  EXPECT_TRUE(Eval<bool>("calls[2].n == 7 and calls[2][7] == nil"));

  // With the main player the readers answer from it.
  EXPECT_EQ(Eval<std::string>("LuaVoManager.GetRecordValue('Bag', 0, 1)"), "sword");
  // The column count comes first, then the row count: two columns, and the one row that writing to
  // row 0 created.
  EXPECT_EQ(Eval<std::string>("table.concat({LuaVoManager.GetRecordColumnNumAndRowNum('Bag')}, ',')"), "2,1");
  EXPECT_EQ(Eval<std::int64_t>("LuaVoManager.GetMainPlayerID()"), 7);
  // Removing the entity from the facade does not take the main player out of the manager.
  LuaVoManager::RemoveEntity(7);
  EXPECT_EQ(NetObjectManager::MainPlayer(), player);
}

TEST_F(LuaVoManagerTest, DestoryEmptiesOnlyTheWaitingRegistrations) {
  Run(R"(
    LuaVoManager.CreateMainPlayerCallBack = record
    LuaVoManager.RegisterRecordChangeCallBack("Bag", record))");
  LuaVoManager::Destory();
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 0u);
  // Reading the field gives back the very function that was assigned, so comparing it with ==
  // works.
  EXPECT_TRUE(Eval<bool>("LuaVoManager.CreateMainPlayerCallBack == record"));
}

TEST_F(LuaVoManagerTest, RecordsOnAnExplicitObject) {
  // This object is in no scene and there is no main player: the functions ending in 2 work on
  // whatever object they are handed.
  auto obj = std::make_shared<NetObject>(std::int64_t{42}, 5);
  Give("obj", obj);
  EXPECT_EQ(Eval<int>("LuaVoManager.GetRecordRowNum2(obj, 'Bag')"), 0) << "no rows, no default";
  EXPECT_EQ(Eval<int>("LuaVoManager.GetRecordColumnNum2(obj, 'Bag')"), 2);
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack2(obj, "Mine", function(...) record(...) end)
    LuaVoManager.SetRecordValue2(obj, "Mine", 1, 0, "gem"))");
  EXPECT_EQ(Eval<std::string>("LuaVoManager.GetRecordValue2(obj, 'Mine', 1, 0)"), "gem");
  // Writing to row 1 of an empty record also brings row 0 into being, so the count is 2. Reading
  // row 5, beyond the end, gives null and raises no error.
  EXPECT_EQ(Eval<int>("LuaVoManager.GetRecordRowNum2(obj, 'Mine')"), 2);
  EXPECT_TRUE(Eval<Value>("LuaVoManager.GetRecordValue2(obj, 'Mine', 5, 0)").IsNull());
  // The number of notices sent while the record grows is left open; the last one must describe the
  // written cell, row 1 and column 0.
  ASSERT_GE(Calls(), 1);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[#calls], ',', 2, 5)"), "Mine,2,1,0");
  EXPECT_EQ(Eval<int>("LuaVoManager.GetID(obj)"), 42);
  EXPECT_EQ(Eval<int>("LuaVoManager.GetConfigID(obj)"), 5);
  // An absent object is the caller's error.
  EXPECT_NE(ErrorOf("LuaVoManager.GetRecordRowNum2(nil, 'Bag')"), "");
}

TEST_F(LuaVoManagerTest, NilClearsARecordListenerInEveryForm) {
  auto obj = std::make_shared<NetObject>(std::int64_t{42}, 5);
  Give("obj", obj);
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack2(obj, "Bag", record)
    LuaVoManager.RegisterRecordChangeCallBack2(obj, "Bag", nil))");
  // nil has to remove the listener. If it were kept as a registered function, the next record
  // change would try to call it.
  EXPECT_FALSE(obj->HasRecordListener("Bag"));
  // Every later change applies whole, the end notice included.
  obj->SetRecordValueFromServer("Bag", 0, 0, Box(Value(std::int32_t{1})), false);
  obj->SetRecordValueFromServer("Bag", 0, 1, Box(Value(std::string("axe"))), true);
  EXPECT_EQ(obj->GetRecordValue("Bag", 0, 1)->Get<std::string>(), "axe");
  EXPECT_EQ(Calls(), 0);

  // The waiting form, then the main-player form once the player is there.
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack("R", record)
    LuaVoManager.RegisterRecordChangeCallBack("R", nil))");
  // nil takes the waiting entry out altogether, so nothing is left to move onto a player later.
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 0u);
  auto player = MainPlayer(8);
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack("R", record)
    LuaVoManager.RegisterRecordChangeCallBack("R", nil))");
  EXPECT_FALSE(player->HasRecordListener("R"));
  player->SetRecordValueFromServer("R", 0, 0, Box(Value(std::int32_t{2})), true);
  EXPECT_EQ(Calls(), 0);
}

// A removed row comes with the notice; a virtual-record finish tells of each stale row it drops.
TEST_F(LuaVoManagerTest, EveryRemovedRowReachesTheScriptWithItsCells) {
  auto player = MainPlayer(7);
  // The main player already exists, so the listener attaches at once. Change type 1 is a removed
  // row, and `old` then holds that row's cells, counted from 0.
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack("Mine", function(o, name, change, row, col, old)
      if change == 1 then record(row, old.Count, old:get_Item(0), old:get_Item(1)) end
    end))");
  // Fills the rows (0, "r0") to (30, "r3"). These writes also reach the listener, but its filter
  // on change type 1 keeps them out of `calls`.
  for (int r = 0; r < 4; ++r) {
    player->SetRecordValue("Mine", r, 0, Box(Value(std::int32_t{r * 10})));
    player->SetRecordValue("Mine", r, 1, Box(Value("r" + std::to_string(r))));
  }
  // The finish keeps one row (overwritten) and removes the three behind it.
  kx::QuickList<Value> list;
  for (Value v : {Value("Mine"), Value(std::int32_t{0}), Value(std::int32_t{2}), Value(std::int32_t{5}), Value("five")}) {
    list.Add(v);
  }
  NetObjectManager::Instance()->OnVirtualRecordFinish(kx::SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH,
                                                     list);
  EXPECT_EQ(player->GetRecordRowNum("Mine"), 1);
  ASSERT_EQ(Calls(), 3);
  // All three notices say row 1, because each removal moves the following rows up: first 10/r1
  // stands at index 1, then 20/r2, then 30/r3. A script must identify the row by its cells, not by
  // its index.
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 4)"), "1,2,10,r1");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 1, 4)"), "1,2,20,r2");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[3], ',', 1, 4)"), "1,2,30,r3");

  // A server row too; an index outside the row is the script's error.
  Run(R"(
    LuaVoManager.RegisterRecordChangeCallBack("Bag", function(o, name, change, row, col, old)
      if change == 1 then kept = old; record(name, row, old.Count, old:get_Item(1)) end
    end))");
  player->AddRecordRow(0, 0, 1, kxtest::replica::Datas({kxtest::replica::IntData(1), kxtest::replica::TextData("axe")}));
  player->RemoveRecordRow(0, 0);
  ASSERT_EQ(Calls(), 4);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[4], ',', 1, 4)"), "Bag,0,2,axe");
  // The row has two cells, so 0 and 1 are valid and 2 is the first index out of range.
  EXPECT_NE(ErrorOf("return kept:get_Item(2)"), "");
}

TEST_F(LuaVoManagerTest, PropertyListenersReachScriptsAndUnregisterByFunction) {
  auto obj = std::make_shared<NetObject>(std::int64_t{3}, 1);
  Give("obj", obj);
  Run(R"(
    listener = function(o, name, old, new) record(o.ID, name, old, new) end
    LuaVoManager.RegisterPropertyChange(obj, listener)
    -- Without a main player the main-player forms do nothing.
    LuaVoManager.RegisterMainPlayerPropertyChange(listener)
    LuaVoManager.UnregisterMainPlayerPropertyChange(listener)
    LuaVoManager.RegisterPropertyChange(nil, listener)
    LuaVoManager.RegisterPropertyChange(obj, nil))");
  // Only the first registration counts. The main-player calls have no player to act on, and a nil
  // object or a nil function is passed over without an error.
  EXPECT_EQ(obj->PropertyListenerCount(), 1u);
  obj->SetProperty("HP", Value(std::int32_t{10}));
  obj->SetProperty("HP", Value(std::int32_t{25}));
  ASSERT_EQ(Calls(), 2);
  // The first write to HP reports 0 as the old value, not nil; the second reports the 10 written
  // before it.
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 4)"), "3,HP,0,10");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 1, 4)"), "3,HP,10,25");
  EXPECT_EQ(Eval<int>("LuaVoManager.GetProperty(obj, 'HP')"), 25);

  // Another function of the same body is another listener; the very function removes it.
  Run("LuaVoManager.UnregisterPropertyChange(obj, function(...) end)");
  EXPECT_EQ(obj->PropertyListenerCount(), 1u);
  Run("LuaVoManager.UnregisterPropertyChange(obj, listener)");
  EXPECT_EQ(obj->PropertyListenerCount(), 0u);
  obj->SetProperty("HP", Value(std::int32_t{1}));
  EXPECT_EQ(Calls(), 2);

  auto player = MainPlayer(8);
  Run("LuaVoManager.RegisterMainPlayerPropertyChange(listener)");
  player->SetProperty("Name", Value(std::string("Ann")));
  ASSERT_EQ(Calls(), 3);
  // Name had no value before, so its old value is nil. Joining nil with .. would raise an error,
  // hence the tostring.
  EXPECT_EQ(Eval<std::string>("calls[3][1] .. calls[3][2] .. tostring(calls[3][3]) .. calls[3][4]"), "8NamenilAnn");
  EXPECT_EQ(Eval<std::string>("LuaVoManager.GetMainPlayerProperty('Name')"), "Ann");
  Run("LuaVoManager.UnregisterMainPlayerPropertyChange(listener)");
  EXPECT_EQ(player->PropertyListenerCount(), 0u);
}

TEST_F(LuaVoManagerTest, ViewCreatedWithTheCallbackSetForwardsAddsAndRemovesButNotMoves) {
  // All the callbacks are in place before the view is added, which is what makes AddView report it
  // at once instead of at the end of the frame.
  Run(R"(
    LuaVoManager.OnAddViewCallback = function(id, view) record("view", id, view.Capacity) end
    LuaVoManager.OnViewAddValueCallback = function(id, slot, o) record("add", id, slot, o.ID) end
    LuaVoManager.OnViewRemoveValueCallback = function(id, slot, o) record("remove", id, slot, o.ID) end
    LuaVoManager.OnViewUpdateValueCallback = function(id, slot, o) record("update", id, slot, o.ID) end)");
  // The scripts get the low 32 bits of the view's id.
  const std::int64_t viewID = (std::int64_t{1} << 32) + 6;
  auto view = std::make_shared<NetView>(viewID, 4);
  LuaVoManager::AddView(view);
  ASSERT_EQ(Calls(), 1) << "called before AddView returns";
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 3)"), "view,6,4");

  auto item = std::make_shared<NetObject>(viewID, 9);
  view->AddViewObject(2, item);
  // Moving from slot 2 to 3 is not announced, so the removal names slot 3, which the script was
  // never told about. A script that keeps its own slot table cannot follow moves from these
  // callbacks alone.
  view->MoveViewObject(2, 3);
  view->RemoveViewObject(3);
  // Slot 3 is already empty here; the update still goes out with the item given in the call.
  LuaVoManager::ViewObjectUpdate(6, 3, item);
  ASSERT_EQ(Calls(), 4);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 1, 4)"), "add,6,2," + std::to_string(viewID));
  EXPECT_EQ(Eval<std::string>("table.concat(calls[3], ',', 1, 3)"), "remove,6,3");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[4], ',', 1, 3)"), "update,6,3");
}

TEST_F(LuaVoManagerTest, ViewCreatedWithoutTheCallbackIsReportedAtTheEndOfTheFrame) {
  auto view = std::make_shared<NetView>(std::int64_t{6}, 3);
  NetObjectManager::AddView(view);
  // No callback is set at this moment, so the report is put off. Setting one later in the same
  // frame is early enough to receive it.
  LuaVoManager::AddView(view);
  Run(R"(
    LuaVoManager.OnAddViewCallback = function(id, view) record("view", id) end
    LuaVoManager.OnViewAddValueCallback = function(id, slot, o) record("add", id, slot) end)");
  // Filled before the frame ends: not forwarded, the script can enumerate it.
  view->AddViewObject(1, std::make_shared<NetObject>(std::int64_t{6}, 1));
  EXPECT_EQ(Calls(), 0);
  kxtest::Frame();
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 2)"), "view,6");
  // Once the view has been reported, its adds are forwarded as they happen.
  view->AddViewObject(3, std::make_shared<NetObject>(std::int64_t{6}, 2));
  ASSERT_EQ(Calls(), 2);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 1, 3)"), "add,6,3");
}

TEST_F(LuaVoManagerTest, ViewReadsAndEnumeration) {
  auto view = std::make_shared<NetView>(std::int64_t{7}, 3);
  NetObjectManager::AddView(view);
  // The view is found although no main player has been set.
  Run("view = LuaVoManager.GetMainPlayerView(7)");
  EXPECT_TRUE(Eval<bool>("LuaVoManager.GetMainPlayerView(99) == nil"));
  // An empty view enumerates its occupied slots as one (0, nil).
  Run("LuaVoManager.EnumerateOcuppied(view, function(slot, o) record(slot, o) return true end)");
  // A callback for occupied slots must therefore cope with a nil object, even though the view
  // holds nothing.
  EXPECT_EQ(Eval<std::string>("tostring(calls[1][1]) .. tostring(calls[1][2])"), "0nil");
  Run("calls = {}");

  view->AddViewObject(2, std::make_shared<NetObject>(std::int64_t{7}, 11));
  view->AddViewObject(3, std::make_shared<NetObject>(std::int64_t{7}, 12));
  EXPECT_EQ(Eval<int>("LuaVoManager.GetViewCapacity(view)"), 3);
  EXPECT_EQ(Eval<int>("LuaVoManager.CountViewObject(view)"), 2);
  // Slots count from 1 up to the capacity of 3, so 0 and 4 lie just outside and give nil.
  EXPECT_TRUE(Eval<bool>("LuaVoManager.GetViewObject(view, 0) == nil and LuaVoManager.GetViewObject(view, 4) == nil"));
  EXPECT_EQ(Eval<int>("LuaVoManager.GetViewObject(view, 2).ConfigID"), 11);

  // Every slot, empty ones included, until the callback answers false.
  Run("LuaVoManager.EnumerateAll(view, function(slot, o) record(slot, o and o.ConfigID or 0) return slot < 2 end)");
  EXPECT_EQ(Eval<std::string>("calls[1][1] .. ':' .. calls[1][2] .. ' ' .. calls[2][1] .. ':' .. calls[2][2]"),
            "1:0 2:11");
  // Slot 1 answers 1 < 2 and goes on; slot 2 answers 2 < 2, which is false, and ends the walk.
  // Slot 3 is occupied but is not visited.
  EXPECT_EQ(Calls(), 2);
  EXPECT_NE(ErrorOf("LuaVoManager.GetViewCapacity(nil)"), "");
}

TEST_F(LuaVoManagerTest, ScriptErrorsReachTheCaller) {
  Run("LuaVoManager.CreateMainPlayerCallBack = function() error('no player for you') end");
  auto player = MainPlayer(5);
  // An error raised in the script callback passes through CreateEntity to its C++ caller as a
  // LuaException.
  EXPECT_THROW(LuaVoManager::CreateEntity(player, 0, 0, 0), kx::LuaException);
}

TEST_F(LuaVoManagerTest, AHostResetDropsEveryCachedScriptFunction) {
  auto obj = std::make_shared<NetObject>(std::int64_t{3}, 1);
  auto view = std::make_shared<NetView>(std::int64_t{6}, 2);
  Give("obj", obj);
  // Registers `hit` through a range of routes into the facade. `hits` is a global, so a stale call
  // into this machine would leave a count that can be read later.
  Run(R"(
    hits = 0
    local function hit() hits = hits + 1 end
    LuaVoManager.CreateMainPlayerCallBack = hit
    LuaVoManager.OnAddViewCallback = hit
    LuaVoManager.OnViewAddValueCallback = hit
    LuaVoManager.OnViewUpdateValueCallback = hit
    LuaVoManager.RegisterPropertyChange(obj, hit)
    LuaVoManager.RegisterRecordChangeCallBack2(obj, "Bag", hit)
    LuaVoManager.RegisterRecordChangeCallBack("R", hit)
    LuaVoManager.RegisterViewChange(nil))");
  LuaVoManager::RegisterViewChange(view);
  // A callback of the old machine still held elsewhere keeps it open: the facade must not use it.
  const kx::lua::LuaRef hitsOfOld = Env().Load("return hits", "hits").Counted();

  LuaManager::Deinitialize();
  LuaManager::Initialize();
  // Without a live old machine the zero read from it at the end would prove nothing.
  ASSERT_TRUE(hitsOfOld.IsAlive());
  EXPECT_EQ(LuaVoManager::WaitRegisterCount(), 0u);
  StartRecording();
  EXPECT_TRUE(Eval<bool>("LuaVoManager.CreateMainPlayerCallBack == nil and LuaVoManager.OnAddViewCallback == nil"));

  // From here on, each event matches something registered before the reset: the hand-over, the new
  // view, the slot add and update, the property and the record.
  auto player = MainPlayer(9);
  LuaVoManager::CreateEntity(player, 0, 0, 0);
  LuaVoManager::AddView(std::make_shared<NetView>(std::int64_t{8}, 1));
  // A view added without a callback waits for the end of the frame, so a frame has to run for that
  // delayed path to be tried too.
  kxtest::Frame();
  view->AddViewObject(1, std::make_shared<NetObject>(std::int64_t{6}, 1));
  LuaVoManager::ViewObjectUpdate(6, 1, obj);
  obj->SetProperty("HP", Value(std::int32_t{4}));
  obj->SetRecordValueFromServer("Bag", 0, 0, Box(Value(std::int32_t{1})), true);
  EXPECT_FALSE(player->HasRecordListener("R"));
  // Reads the counter inside the old machine: none of the events above reached `hit`.
  EXPECT_EQ(hitsOfOld.Call<int>(), 0);

  // The new machine's scripts set their callbacks again and are called as before.
  Give("obj", obj);
  Run("LuaVoManager.RegisterPropertyChange(obj, function(o, name) record(name) end)");
  obj->SetProperty("HP", Value(std::int32_t{5}));
  // A single call shows two things: the new listener works, and nothing was recorded in the new
  // machine by the earlier events.
  ASSERT_EQ(Calls(), 1);
  EXPECT_EQ(Eval<std::string>("calls[1][1]"), "HP");
}

}  // namespace

namespace {

// The handlers reach the facade's statics: scripts hear of every change even when nothing has made
// the facade's object (which the view-creation task alone needs, and AddView makes).
TEST_F(LuaVoManagerTest, TheServerMessageHandlersReachTheScriptsWhateverTheOrderOfCreation) {
  namespace pb = KXEngineProtocol;
  using kx::GameEventTypes;
  ASSERT_NE(kx::GameEventManager::Instance(), nullptr);
  ASSERT_NE(kx::NetworkManager::Instance(), nullptr);
  // Makes sure no facade object exists beforehand, so the calls below cannot owe their delivery to
  // it.
  ASSERT_EQ(engine::GameObject::Find("_LuaVoManager"), nullptr);
  Run(R"(
    LuaVoManager.CreateMainPlayerCallBack = function(id, cfg, o) record("main", id, cfg, o.ID) end
    LuaVoManager.OnAddViewCallback = function(id, view) record("view", id, view.Capacity) end
    LuaVoManager.OnViewAddValueCallback = function(id, slot, o) record("add", id, slot, o.ConfigID) end
    LuaVoManager.OnViewUpdateValueCallback = function(id, slot, o) record("update", id, slot, o.ConfigID) end)");
  // Stands in for the network: copies the message into a shared const object and raises its event.
  // decay_t strips the const reference from the parameter's type, because make_shared needs the
  // plain message type.
  auto receive = [](GameEventTypes type, const auto& msg) {
    using M = std::decay_t<decltype(msg)>;
    kx::GameEventManager::RaiseEvent(type, {Value::FromObject(std::make_shared<const M>(msg))});
  };
  // The id has to be known first, so that the object with id 7 in the next message is taken as the
  // main player and handed over.
  NetObjectManager::SetMainPlayerID(7);
  pb::AddSceneObjectMsg add;
  add.set_objid(7);
  add.set_objcfgid(100);
  receive(GameEventTypes::EngineAddSceneObject, add);
  pb::CreateCViewMsg create;
  create.set_cviewid(6);
  create.set_cap(4);
  receive(GameEventTypes::EngineCreateView, create);
  pb::CViewAddMsg slot;
  slot.set_cviewid(6);
  slot.set_objindex(2);
  slot.set_configid(9);
  receive(GameEventTypes::EngineViewAdd, slot);
  pb::SetObjectAttrMsg attrs;
  attrs.set_objidtype(pb::CViewObject);
  // The object id packs the view and the slot together, here view 6 and slot 2. The attribute
  // change then reaches the script as an update carrying those two numbers.
  attrs.mutable_setattrinfo()->set_objid(kx::NetObjectUtil::MakeViewObjectId(6, 2));
  *attrs.mutable_setattrinfo()->mutable_objattrs() = kxtest::replica::Attrs({{0, kxtest::replica::IntData(5)}});
  receive(GameEventTypes::EngineSetObjectProperty, attrs);

  // Four messages give four calls in the order sent, with no frame run in between.
  ASSERT_EQ(Calls(), 4);
  EXPECT_EQ(Eval<std::string>("table.concat(calls[1], ',', 1, 4)"), "main,7,100,7");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[2], ',', 1, 3)"), "view,6,4");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[3], ',', 1, 4)"), "add,6,2,9");
  EXPECT_EQ(Eval<std::string>("table.concat(calls[4], ',', 1, 4)"), "update,6,2,9");
}

}  // namespace
