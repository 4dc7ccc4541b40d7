/*
 * Raises decoded server messages on the event bus and checks what the network manager's handlers
 * do to the replica (scenes, objects, views and records) and hand to the Lua facade. Small
 * builders make the protobuf messages, and Receive wraps one in its event and returns after the
 * handlers have run, so expectations can follow directly. The fixture declares the attribute and
 * record tables and installs Lua callbacks that append to global tables, which the Eval helpers
 * read back. Failures are judged by the captured log, so it is cleared wherever a count must start
 * from zero. The last test goes over a real loopback connection instead and has to pump frames
 * until the message arrives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/GameEventManager.h"
#include "core/Value.h"
#include "net/NetworkManager.h"
#include "net/SceneManager.h"
#include "protocol/ProtocolMessages.h"
#include "replica/NetObject.h"
#include "replica/NetObjectManager.h"
#include "replica/NetObjectUtil.h"
#include "replica/NetScene.h"
#include "replica/NetView.h"
#include "replica/ReplicaTestSupport.h"
#include "script/LuaManager.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::NetObject;
using kx::NetObjectManager;
using kx::NetObjectRecordChangeTypes;
using kx::NetView;
using kx::NetworkManager;
using kx::Value;
using kxtest::replica::Attrs;
using kxtest::replica::IntData;
using kxtest::replica::PropRecorder;
using kxtest::replica::RecRecorder;
using kxtest::replica::TextData;

// Attribute indexes and record indexes of kxtest::replica::DeclareTestTables.
constexpr int kHP = 0;
constexpr int kName = 1;
constexpr int kBag = 0;  // DWORD, STRING

// Assigns the whole field, so despite the name a second call on the same message replaces the
// earlier entries instead of adding to them. Tests rely on this to reuse a message: after HP 33
// and then HP 44, only the 44 is sent.
void AddAttrs(google::protobuf::RepeatedPtrField<pb::SetAttrEntry>* out,
              std::vector<std::pair<int, pb::VarData>> entries) {
  *out = Attrs(std::move(entries));
}

// The defaults describe an object for scene 0 with HP 1, so a test that leaves out hp can still
// tell later whether a message changed it.
pb::AddSceneObjectMsg AddObject(std::int64_t id, std::int32_t cfg, std::int32_t domain = 0, std::int32_t hp = 1) {
  pb::AddSceneObjectMsg m;
  m.set_syncdatadomaintype(domain);
  m.set_objid(id);
  m.set_objcfgid(cfg);
  AddAttrs(m.mutable_objattrs(), {{kHP, IntData(hp)}});
  return m;
}

// The id given here is the player's, not the scene's: the attributes belong to the scene, while
// the id only names who the main player will be.
pb::EnterSceneMsg Enter(std::int32_t domain, std::int64_t player, std::int32_t sceneCfg, std::int32_t hp) {
  pb::EnterSceneMsg m;
  m.set_syncdatadomaintype(domain);
  m.set_objid(player);
  m.set_scenecfgid(sceneCfg);
  AddAttrs(m.mutable_objattrs(), {{kHP, IntData(hp)}});
  return m;
}

// Leaves the message's own domain unset. The id's meaning depends on the type: a plain object id
// for SceneObject, a combined view and slot id for CViewObject.
pb::SetObjectAttrMsg SetAttr(pb::ObjectIDTypes type, std::int64_t id, std::int32_t hp) {
  pb::SetObjectAttrMsg m;
  m.set_objidtype(type);
  m.mutable_setattrinfo()->set_objid(id);
  AddAttrs(m.mutable_setattrinfo()->mutable_objattrs(), {{kHP, IntData(hp)}});
  return m;
}

// The configuration id is fixed at a non-zero 77 so that a test can show that the created view
// does not take it over, since its ConfigID stays 0.
pb::CreateCViewMsg CreateView(std::int32_t id, std::int32_t cap, std::int32_t hp = 0) {
  pb::CreateCViewMsg m;
  m.set_cviewid(id);
  m.set_cap(cap);
  m.set_objcfgid(77);
  AddAttrs(m.mutable_objattrs(), {{kHP, IntData(hp)}});
  return m;
}

// HP is derived from the configuration id, so each added item can be recognised by two values that
// belong together: cfg 21 must arrive with HP 210.
pb::CViewAddMsg ViewAdd(std::int32_t view, std::int32_t slot, std::int32_t cfg) {
  pb::CViewAddMsg m;
  m.set_cviewid(view);
  m.set_objindex(slot);
  m.set_configid(cfg);
  AddAttrs(m.mutable_objattrs(), {{kHP, IntData(cfg * 10)}});
  return m;
}

// The defaults point at the Bag record of an object in scene 0. For the other kinds the id is read
// differently: a view id for CView, a combined view and slot id for CViewObject.
pb::RecOpTarget Target(std::int64_t id, int rec = kBag, std::int32_t domain = 0,
                       pb::ObjectIDTypes type = pb::SceneObject) {
  pb::RecOpTarget t;
  t.set_syncdatadomaintype(domain);
  t.set_objidtype(type);
  t.set_objid(id);
  t.set_recindex(rec);
  return t;
}

// The values are one flat list, row after row. Two Bag rows of two columns therefore take four
// values: 1, "a", 2, "b" gives row 0 as (1, "a") and row 1 as (2, "b"). The row count is set
// separately from the number of values, which lets the bounds test announce more rows than it
// supplies.
pb::RecAddRowMsg AddRows(const pb::RecOpTarget& target, std::int32_t row, std::int32_t count,
                         std::vector<pb::VarData> data) {
  pb::RecAddRowMsg m;
  *m.mutable_rec() = target;
  m.set_row(row);
  m.set_rowcount(count);
  for (auto& d : data) *m.mutable_data()->add_args() = d;
  return m;
}

// Each tuple is row, column, value. The cells keep the order given, which matters because the
// listener is told about them in that order and because a bad cell is placed after a good one on
// purpose.
pb::RecChangeMsg Change(const pb::RecOpTarget& target, std::vector<std::tuple<int, int, pb::VarData>> cells) {
  pb::RecChangeMsg m;
  *m.mutable_rec() = target;
  for (auto& [row, col, value] : cells) {
    auto* e = m.add_data();
    e->set_row(row);
    e->set_column(col);
    *e->mutable_attrvalue() = value;
  }
  return m;
}

// Shared fixture. The handlers work on process-wide singletons and static tables, so the set-up
// rebuilds that state for each test instead of relying on what an earlier one left.
class ServerMessageHandlersTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A fatal failure in the set-up makes the framework skip the test body, so the tests can use
    // these singletons without checking them again.
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetObjectManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    kxtest::replica::DeclareTestTables();
    // The scripts' side of the object facade, recording what the handlers hand over.
    kx::LuaManager::Initialize();
    // The callbacks must exist before a message is received, as they are the only record of what
    // was handed over. Each appends at #table + 1, which keeps the order of the calls; an update
    // is stored as a triple of view id, slot and object.
    Env().DoString(R"(
      entities, views, updates = {}, {}, {}
      LuaVoManager.CreateMainPlayerCallBack = function(id, cfg, o) entities[#entities + 1] = o end
      LuaVoManager.OnAddViewCallback = function(id, v) views[#views + 1] = v end
      LuaVoManager.OnViewUpdateValueCallback = function(id, slot, o) updates[#updates + 1] = {id, slot, o} end)");
    // Lines logged during the set-up must not count, since tests compare exact numbers of entries.
    log.Clear();
  }
  // Undoes the set-up in reverse: the Lua environment goes first, while the engine parts started
  // by the base fixture are still there.
  void TearDown() override {
    kx::LuaManager::Deinitialize();
    EngineTest::TearDown();
  }

  static kx::LuaEnvEx& Env() { return *kx::LuaManager::GetLuaEnv(); }
  // Compiles the expression as a chunk that returns it and converts the result to T, so
  // Eval<int>("#views") runs "return #views". The names are looked up as Lua globals, which is why
  // the recording tables are not local.
  template <class T>
  static T Eval(const std::string& expression) {
    return Env().Load("return " + expression, "eval").Call<T>();
  }
  // What the handlers handed to the facade, in order (0-based here).
  static int EntityCount() { return Eval<int>("#entities"); }
  // Takes a 0-based index and adds one for Lua, so Entity(0) reads entities[1]. Check EntityCount
  // first, as there is no range check here.
  static std::shared_ptr<NetObject> Entity(int i) {
    return Eval<std::shared_ptr<NetObject>>("entities[" + std::to_string(i + 1) + "]");
  }
  // Returns a fresh vector of shared pointers, in order of creation. Holding it keeps the views
  // alive even after the replica has dropped them.
  static std::vector<std::shared_ptr<NetView>> Views() {
    std::vector<std::shared_ptr<NetView>> out;
    for (int i = 1; i <= Eval<int>("#views"); ++i) {
      out.push_back(Eval<std::shared_ptr<NetView>>("views[" + std::to_string(i) + "]"));
    }
    return out;
  }
  static int UpdateCount() { return Eval<int>("#updates"); }
  // Gives view id, slot and object of one update call, in the order the Lua callback stored them.
  // The three parts are read by separate evaluations.
  static std::tuple<std::int32_t, std::int32_t, std::shared_ptr<NetObject>> Update(int i) {
    const std::string at = "updates[" + std::to_string(i + 1) + "]";
    return {Eval<std::int32_t>(at + "[1]"), Eval<std::int32_t>(at + "[2]"),
            Eval<std::shared_ptr<NetObject>>(at + "[3]")};
  }

  // The road of a decoded message: its bus event, dispatched at once on the main thread.
  template <class T>
  static void Receive(GameEventTypes type, const T& msg) {
    // The message is copied into a shared const object, so the caller may change and resend its
    // own message afterwards without touching what the handlers received.
    GameEventManager::RaiseEvent(type, {Value::FromObject(std::make_shared<const T>(msg))});
  }

  // The fallback of -1 stands for a missing HP. The tests send no HP of -1, so the two cases
  // cannot be confused.
  static std::int32_t HP(const std::shared_ptr<NetObject>& obj) { return obj->GetProperty<std::int32_t>("HP", -1); }

  // Counts exceptions as well as error lines, so a handler that throws inside the dispatch cannot
  // pass as a quiet one.
  int Errors() const { return log.Count(engine::LogType::Error) + log.Count(engine::LogType::Exception); }

  // The level switch's lines for a switch without a script action, in order.
  inline static const std::string kSwitchNull = "~~~~~~~~~~~~~~~~~~LoadSceneCoroutine  SwitchSceneAction = null ";
  // Keeps the lines that start with the prefix. The configuration id follows it, so comparing
  // whole strings also checks which level was asked for: a switch to 50 ends in "= null 50".
  std::vector<std::string> SwitchLines() const {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.message.starts_with(kSwitchNull)) out.push_back(e.message);
    }
    return out;
  }
};

// --- subscriptions ------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, SubscriptionsFollowTheFixedOrderAndEachReachesItsHandler) {
  using E = GameEventTypes;
  // Each event with the message its handler expects (an event without it makes the error line
  // naming that message, which shows the handler is subscribed to that very event).
  const std::pair<E, const char*> expected[] = {
      {E::EngineSetLoginString, "LoginTokenMsg"},
      {E::EngineDeclarePropertyTable, "DeclareAttrDictMsg"},
      {E::EngineDeclareRecordTable, "DeclareRecDictMsg"},
      {E::EngineEnterScene, "EnterSceneMsg"},
      {E::EngineLeaveScene, "LeaveSceneMsg"},
      {E::EngineAddSceneObject, "AddSceneObjectMsg"},
      {E::EngineSetSceneProperty, "SetSceneAttrMsg"},
      {E::EngineSetObjectProperty, "SetObjectAttrMsg"},
      {E::EngineCreateView, "CreateCViewMsg"},
      {E::EngineDeleteView, "DeleteCViewMsg"},
      {E::EngineSetViewPropery, "SetViewAttrMsg"},
      {E::EngineViewAdd, "CViewAddMsg"},
      {E::EngineViewRemove, "CViewRemoveMsg"},
      {E::EngineViewChange, "ObjInCViewPosChangeMsg"},
      {E::EngineRecordAddRow, "RecAddRowMsg"},
      {E::EngineRecordRemoveRow, "RecRmRowMsg"},
      {E::EngineRecordSetValue, "RecChangeMsg"},
      {E::EngineRecordClear, "ClearRecMsg"},
      {E::EngineServerCustom, "ServerCustomMsg"},
      {E::EngineBatchServerCustom, "ServerBatchCustomMsg"},
      {E::EngineSetMultiObjectProp, "SetMultiObjAttrsMsg"},
      {E::EngineAddMultiSceneObject, "AddMoreObjectMsg"},
      {E::EngineRemoveMultiSceneObject, "RemoveMoreObjectMsg"},
      {E::EngineIdle, "TimeChkMsg"},
  };
  // The list is compared by position, so moving a subscription fails the test just as a missing or
  // extra one does. The size is asserted first because the loop indexes both lists together.
  const auto subs = NetworkManager::Subscriptions();
  ASSERT_EQ(subs.size(), std::size(expected));
  for (std::size_t i = 0; i < subs.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(subs[i].eventType, expected[i].first);
    // Cleared per event, so the count of one below belongs to this event alone and a handler
    // subscribed twice would show up as two lines.
    log.Clear();
    GameEventManager::RaiseEvent(expected[i].first, {});
    EXPECT_EQ(log.Count(engine::LogType::Error, expected[i].second), 1);
  }

  // The events other parts handle (or nobody does) find no handler of the manager.
  log.Clear();
  // Raised with the same empty arguments: a subscribed handler would log its missing message, so a
  // quiet log shows that the manager does not listen to these.
  for (E type : {E::EngineLoginSuccess, E::EngineRemoveSceneObject, E::EngineRelocate, E::EngineServerErrorCode}) {
    GameEventManager::RaiseEvent(type, {});
  }
  EXPECT_EQ(Errors(), 0);
}

// --- declarations -------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, DeclarationsAreTakenForDomainZeroAndBelowOnly) {
  // The domain to send and whether the tables are expected to change. The pairs sit on both sides
  // of the limit: 1 is refused, 0 and -1 are accepted.
  struct Case {
    std::int32_t domain;
    bool taken;
  };
  for (const Case c : {Case{2, false}, Case{1, false}, Case{0, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.domain);
    // A case that is taken replaces the static tables, so they are put back before each case;
    // otherwise a refused declaration could not be told from leftovers of the previous one.
    kxtest::replica::DeclareTestTables();
    pb::DeclareAttrDictMsg attrs;
    attrs.set_syncdatadomaintype(c.domain);
    auto* a = attrs.add_attrtable();
    a->set_attrname("Only");
    a->set_attrtype(pb::FLOAT);
    pb::DeclareRecDictMsg recs;
    recs.set_syncdatadomaintype(c.domain);
    auto* r = recs.add_recdict();
    r->set_recname("Lone");
    r->set_reccolcnt(1);
    r->add_reccoltypes(pb::DWORD);
    Receive(GameEventTypes::EngineDeclarePropertyTable, attrs);
    Receive(GameEventTypes::EngineDeclareRecordTable, recs);

    const auto& propTable = NetObject::PropIndexingTable();
    const auto& recTable = NetObject::RecordTable();
    if (c.taken) {
      // Exactly one entry means the declaration replaces the table instead of adding to the test
      // tables' five attributes and four records.
      ASSERT_EQ(propTable.size(), 1u);
      EXPECT_EQ(propTable[0].attrname(), "Only");
      ASSERT_EQ(recTable.size(), 1u);
      EXPECT_EQ(recTable[0].recname(), "Lone");
    } else {
      // The size and first name of the test tables show that the refused message left them as they
      // were.
      ASSERT_EQ(propTable.size(), 5u);
      EXPECT_EQ(propTable[0].attrname(), "HP");
      ASSERT_EQ(recTable.size(), 4u);
      EXPECT_EQ(recTable[0].recname(), "Bag");
    }
  }
}

// --- scenes -------------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, EnteringSceneZeroSetsTheMainPlayerOnceAndRefillsTheScene) {
  std::vector<std::shared_ptr<kx::NetScene>> added;
  // The bus takes a plain function pointer, and a lambda that captures cannot become one. The
  // static pointer is the way from the callback to the local vector.
  static std::vector<std::shared_ptr<kx::NetScene>>* sink = nullptr;
  sink = &added;
  const kx::GameEventCallback onScene = +[](GameEventTypes, const kx::GameEventArgs& a) {
    sink->push_back(a.at(1).AsObject<kx::NetScene>());
  };
  GameEventManager::RegisterEvent(GameEventTypes::AddNetScene, onScene);

  Receive(GameEventTypes::EngineEnterScene, Enter(0, 1001, 50, 7));
  // A second entry with a different player, level and HP. The main player's id stays 1001 from the
  // first entry, while the scene's configuration id and HP become 60 and 8.
  Receive(GameEventTypes::EngineEnterScene, Enter(0, 2002, 60, 8));

  EXPECT_EQ(NetObjectManager::MainPlayerID(), 1001);
  const auto scene = NetObjectManager::GetNetScene(0);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->ConfigID(), 60);
  EXPECT_EQ(HP(scene), 8);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0], scene);  // refilled, not replaced
  EXPECT_EQ(added[1], scene);
  // Each entry starts the level switch with its configuration id (no script asks for it here).
  EXPECT_EQ(SwitchLines(), (std::vector<std::string>{kSwitchNull + "50", kSwitchNull + "60"}));
  // Must happen before the test ends: the callback writes through a pointer to a local vector that
  // is destroyed on return.
  GameEventManager::UnregisterEvent(GameEventTypes::AddNetScene, onScene);
}

TEST_F(ServerMessageHandlersTest, EnteringAnotherDomainOnlyStartsTheLevelSwitch) {
  // Scene slot 0 is already filled before any entry message, with configuration id 0 and no HP, so
  // this pointer can be compared afterwards.
  const auto scene = NetObjectManager::GetNetScene(0);
  Receive(GameEventTypes::EngineEnterScene, Enter(1, 1001, 50, 7));
  EXPECT_EQ(NetObjectManager::MainPlayerID(), 0);
  EXPECT_EQ(NetObjectManager::GetNetScene(0), scene);
  EXPECT_EQ(scene->ConfigID(), 0);
  EXPECT_FALSE(scene->HasProperty("HP"));
  // Slot 1 stays empty: a domain other than 0 creates no scene, though the level switch below
  // still runs.
  EXPECT_EQ(NetObjectManager::GetNetScene(1), nullptr);
  EXPECT_EQ(SwitchLines(), (std::vector<std::string>{kSwitchNull + "50"}));

  // With the scripts' actions set, the switch and the leave reach them.
  kx::LuaEnvEx& env = Env();
  env.DoString("seen = {}");
  // The loaded chunk is itself the action, and its "..." is whatever the switch passes on.
  // Entering level 51 therefore appends "switch 51".
  kx::SceneManager::SetSwitchSceneAction(env.Load("seen[#seen + 1] = 'switch ' .. ...", "switch"));
  kx::SceneManager::SetLeaveSceneAction(env.Load("seen[#seen + 1] = 'leave'", "leave"));
  Receive(GameEventTypes::EngineEnterScene, Enter(1, 1001, 51, 7));
  Receive(GameEventTypes::EngineLeaveScene, pb::LeaveSceneMsg());
  // Joining the list checks the order and number of calls in one comparison: one switch, then one
  // leave.
  EXPECT_EQ(env.DoString("return table.concat(seen, ',')").at(0).Get<std::string>(), "switch 51,leave");
}

TEST_F(ServerMessageHandlersTest, SceneAttributesReachOnlyAFilledSlot) {
  pb::SetSceneAttrMsg m;
  AddAttrs(m.mutable_objattrs(), {{kHP, IntData(33)}});
  Receive(GameEventTypes::EngineSetSceneProperty, m);
  EXPECT_EQ(HP(NetObjectManager::GetNetScene(0)), 33);

  // An empty slot and an index outside the slots are no scene: nothing changes, nothing is logged.
  for (std::int32_t domain : {7, NetObjectManager::SCENE_SLOT_COUNT, -1}) {
    // Slot 7 is within the range but empty, SCENE_SLOT_COUNT is the first index past the end, and
    // -1 lies below the start.
    m.set_syncdatadomaintype(domain);
    // A new value of 44 is sent so that a message wrongly applied to scene 0 would show, as its HP
    // is still 33 from before.
    AddAttrs(m.mutable_objattrs(), {{kHP, IntData(44)}});
    Receive(GameEventTypes::EngineSetSceneProperty, m);
  }
  EXPECT_EQ(HP(NetObjectManager::GetNetScene(0)), 33);
  // The whole log must be empty, not just free of errors. Unlike the record and batch messages, an
  // index outside the slots is passed over silently here.
  EXPECT_EQ(log.Entries().size(), 0u);
}

// --- scene objects ------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, ObjectsJoinSceneZeroUntilTheMainPlayersOwnArrives) {
  std::vector<std::pair<std::int32_t, std::int64_t>> raised;
  // Static for the same reason as in the scene test: the callback has to be free of captures to
  // serve as a function pointer.
  static std::vector<std::pair<std::int32_t, std::int64_t>>* sink = nullptr;
  sink = &raised;
  const kx::GameEventCallback onAdd = +[](GameEventTypes, const kx::GameEventArgs& a) {
    sink->emplace_back(a.at(0).Get<std::int32_t>(), a.at(1).Get<std::int64_t>());
  };
  GameEventManager::RegisterEvent(GameEventTypes::AddSceneObject, onAdd);
  // The main player's id must be known before objects arrive, because it decides which of them is
  // the main player and so when the scene stops taking new ones.
  Receive(GameEventTypes::EngineEnterScene, Enter(0, 1001, 50, 0));

  pb::AddSceneObjectMsg placed = AddObject(500, 5, 0, 9);
  placed.mutable_objpos()->set_x(1.5f);
  placed.mutable_objpos()->set_y(-2.0f);
  placed.mutable_objpos()->set_z(3.25f);
  Receive(GameEventTypes::EngineAddSceneObject, placed);
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(1001, 1, 0, 100));  // the main player's own

  ASSERT_EQ(EntityCount(), 2);
  // The scripts get the very object the replica holds, not a copy, so changes made later by
  // messages are visible to them.
  EXPECT_EQ(Entity(0), NetObjectManager::GetSceneObject(500));
  EXPECT_EQ(HP(Entity(0)), 9);
  EXPECT_EQ(Entity(0)->ConfigID(), 5);
  // The object whose id equals the entered player's 1001 becomes the main player, and its arrival
  // is what closes the scene to further additions.
  EXPECT_EQ(NetObjectManager::MainPlayer(), Entity(1));
  EXPECT_EQ(HP(NetObjectManager::MainPlayer()), 100);
  EXPECT_EQ(raised, (std::vector<std::pair<std::int32_t, std::int64_t>>{{0, 500}, {0, 1001}}));

  // From now on neither form changes anything: not a new object, nor a repeat of a present one.
  const auto player = NetObjectManager::MainPlayer();
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(600, 6));
  // HP 1 differs from the player's 100, so the later check would notice if the repeat refreshed
  // the present object instead of being dropped.
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(1001, 1, 0, 1));
  pb::AddMoreObjectMsg batch;
  *batch.add_addsceneobjmsgs() = AddObject(700, 7);
  Receive(GameEventTypes::EngineAddMultiSceneObject, batch);

  // Only 500 and 1001 remain: 600, sent alone, and 700, sent in a batch, were both refused.
  EXPECT_EQ(kx::NetScene::SceneObjects().size(), 2u);
  EXPECT_EQ(NetObjectManager::MainPlayer(), player);
  EXPECT_EQ(HP(player), 100);
  EXPECT_EQ(EntityCount(), 2);
  EXPECT_EQ(raised.size(), 2u);
  // Ends the callback's use of the local vector before that vector goes away.
  GameEventManager::UnregisterEvent(GameEventTypes::AddSceneObject, onAdd);
}

TEST_F(ServerMessageHandlersTest, OnlyDomainZeroAddsObjectsAndABatchGivesItsDomainToEveryEntry) {
  // The same message with domain 0 would join, so the domain alone keeps this object out.
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(300, 3, 3));
  EXPECT_EQ(NetObjectManager::GetSceneObject(300), nullptr);

  pb::AddMoreObjectMsg batch;  // domain 0: entries join whatever they carry
  *batch.add_addsceneobjmsgs() = AddObject(301, 1, 3);
  *batch.add_addsceneobjmsgs() = AddObject(302, 2, 0);
  Receive(GameEventTypes::EngineAddMultiSceneObject, batch);
  pb::AddMoreObjectMsg other = batch;  // domain 3: nothing joins
  other.set_syncdatadomaintype(3);
  // New ids are needed because 301 and 302 have already joined; with the old ids a refusal could
  // not be seen. Entry 304 carries domain 0 itself and still stays out, as the batch's domain
  // decides.
  other.mutable_addsceneobjmsgs(0)->set_objid(303);
  other.mutable_addsceneobjmsgs(1)->set_objid(304);
  Receive(GameEventTypes::EngineAddMultiSceneObject, other);

  EXPECT_NE(NetObjectManager::GetSceneObject(301), nullptr);
  EXPECT_NE(NetObjectManager::GetSceneObject(302), nullptr);
  EXPECT_EQ(NetObjectManager::GetSceneObject(303), nullptr);
  EXPECT_EQ(NetObjectManager::GetSceneObject(304), nullptr);
  ASSERT_EQ(EntityCount(), 2);
  // Entries reach the scripts in the order they have in the batch.
  EXPECT_EQ(Entity(0)->ID(), 301);
  EXPECT_EQ(Entity(1)->ID(), 302);
}

TEST_F(ServerMessageHandlersTest, RemovalMessagesLeaveEveryObjectInPlace) {
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(400, 4));
  pb::RemoveSceneObjectMsg one;
  one.set_objid(400);
  // The manager has no subscription for this single form, while it does handle the batch form sent
  // below. Neither takes the object out of the scene.
  Receive(GameEventTypes::EngineRemoveSceneObject, one);
  pb::RemoveMoreObjectMsg more;
  *more.add_removesceneobjmsgs() = one;
  Receive(GameEventTypes::EngineRemoveMultiSceneObject, more);
  EXPECT_NE(NetObjectManager::GetSceneObject(400), nullptr);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ServerMessageHandlersTest, ObjectAttributesReachTheObjectAndAnUnknownOneIsSkipped) {
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(500, 5, 0, 1));
  const auto obj = NetObjectManager::GetSceneObject(500);
  PropRecorder rec;
  obj->RegisterPropertyChange(rec.Callback());

  pb::SetObjectAttrMsg m = SetAttr(pb::SceneObject, 500, 42);
  m.set_syncdatadomaintype(9);  // not used: the active scene is
  // Replaces the single entry made by SetAttr with two, HP first. The listener is expected to be
  // called once per attribute, in this order.
  AddAttrs(m.mutable_setattrinfo()->mutable_objattrs(), {{kHP, IntData(42)}, {kName, TextData("Ann")}});
  Receive(GameEventTypes::EngineSetObjectProperty, m);
  EXPECT_EQ(HP(obj), 42);
  EXPECT_EQ(obj->GetProperty<std::string>("Name", ""), "Ann");
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0].name, "HP");
  EXPECT_EQ(rec.calls[1].name, "Name");

  // No such object: skipped, the replica unchanged, and a later message for a real one applies.
  Receive(GameEventTypes::EngineSetObjectProperty, SetAttr(pb::SceneObject, 999, 5));
  // The same unknown id as a view slot takes the other way of finding an object and must end just
  // as quietly.
  Receive(GameEventTypes::EngineSetObjectProperty, SetAttr(pb::CViewObject, 999, 5));
  EXPECT_EQ(NetObjectManager::GetSceneObject(999), nullptr);
  EXPECT_EQ(Errors(), 0);
  Receive(GameEventTypes::EngineSetObjectProperty, SetAttr(pb::SceneObject, 500, 43));
  EXPECT_EQ(HP(obj), 43);
  // Attributes of scene objects do not call the view update; that callback belongs to objects held
  // in a view.
  EXPECT_EQ(UpdateCount(), 0);
  obj->UnregisterPropertyChange(rec.Callback());
}

TEST_F(ServerMessageHandlersTest, AttributesOfAnObjectInAViewCallTheViewUpdateOnlyInTheSingleForm) {
  Receive(GameEventTypes::EngineCreateView, CreateView(6, 10));
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, 3, 12));
  const auto view = NetObjectManager::GetView(6);
  const auto item = view->GetViewObject(3);
  ASSERT_NE(item, nullptr);
  // View id and slot travel as one combined number in the message's object id, so the handler has
  // to split it again to find the item.
  const std::int64_t slotId = kx::NetObjectUtil::MakeViewObjectId(6, 3);

  Receive(GameEventTypes::EngineSetObjectProperty, SetAttr(pb::CViewObject, slotId, 55));
  EXPECT_EQ(HP(item), 55);
  ASSERT_EQ(UpdateCount(), 1);
  // The callback receives the split values, view 6 and slot 3, together with the same object the
  // view holds.
  EXPECT_EQ(Update(0), std::make_tuple(std::int32_t{6}, 3, item));

  pb::SetMultiObjAttrsMsg batch;
  *batch.add_setobjectattrmsgs() = SetAttr(pb::CViewObject, slotId, 66);
  Receive(GameEventTypes::EngineSetMultiObjectProp, batch);
  EXPECT_EQ(HP(item), 66);
  // The batch changed HP to 66, yet the count stays at the one call made by the single message.
  EXPECT_EQ(UpdateCount(), 1);
}

TEST_F(ServerMessageHandlersTest, ABatchOfAttributesUsesItsDomainAsTheSceneAndSkipsUnknownObjects) {
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(501, 1));
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(502, 2));
  // The domain is left at its default of 0, which is the scene where both objects live. For a
  // batch this value chooses the scene, unlike the single form, which ignores it.
  pb::SetMultiObjAttrsMsg batch;
  *batch.add_setobjectattrmsgs() = SetAttr(pb::SceneObject, 501, 10);
  *batch.add_setobjectattrmsgs() = SetAttr(pb::SceneObject, 888, 10);  // unknown: skipped
  *batch.add_setobjectattrmsgs() = SetAttr(pb::SceneObject, 502, 20);
  *batch.add_setobjectattrmsgs() = SetAttr(pb::Scene, 0, 30);
  // The unknown 888 stands between two known ids, so HP 20 on object 502 proves that skipping it
  // does not end the batch.
  Receive(GameEventTypes::EngineSetMultiObjectProp, batch);
  EXPECT_EQ(HP(NetObjectManager::GetSceneObject(501)), 10);
  EXPECT_EQ(HP(NetObjectManager::GetSceneObject(502)), 20);
  EXPECT_EQ(HP(NetObjectManager::GetNetScene(0)), 30);
  EXPECT_EQ(Errors(), 0);
}

// --- container views ----------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, ViewsAreCreatedFilledChangedAndDeleted) {
  Receive(GameEventTypes::EngineCreateView, CreateView(6, 4, 11));
  const auto view = NetObjectManager::GetView(6);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Capacity(), 4);
  EXPECT_EQ(view->ConfigID(), 0);  // the message's configuration id is not used
  EXPECT_EQ(HP(view), 11);
  EXPECT_EQ(Views(), (std::vector<std::shared_ptr<NetView>>{view}));

  // Type, first slot and second slot of each change. The second is -1 where a change concerns a
  // single slot.
  std::vector<std::tuple<kx::NetViewChangeTypes, int, int>> changes;
  view->RegisterViewChange(kx::NetViewChangeCallback::FromFunction(
      [&](NetView&, kx::NetViewChangeTypes t, std::int32_t a, std::int32_t b, const std::shared_ptr<NetObject>&) {
        changes.emplace_back(t, a, b);
      }));
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, 1, 21));
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, 2, 22));
  // The change list below has no entry for this one, and no view 9 is created on the way.
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(9, 1, 23));  // no view 9: ignored
  const auto first = view->GetViewObject(1);
  ASSERT_NE(first, nullptr);
  // An object in a view does not get an id of its own, so items of one view cannot be told apart
  // by ID and have to be addressed by slot.
  EXPECT_EQ(first->ID(), 6);  // the view's own id
  EXPECT_EQ(first->ConfigID(), 21);
  EXPECT_EQ(HP(first), 210);
  EXPECT_EQ(NetObjectManager::GetView(9), nullptr);

  pb::ObjInCViewPosChangeMsg move;
  move.set_cviewid(6);
  move.set_oldobjindex(1);
  // Slot 4 is valid in a view with a capacity of 4, so slots can be numbered up to and including
  // the capacity.
  move.set_newobjindex(4);
  Receive(GameEventTypes::EngineViewChange, move);
  // The move keeps the object itself: the pointer taken from slot 1 is now found in slot 4, and
  // slot 1 is empty.
  EXPECT_EQ(view->GetViewObject(4), first);
  EXPECT_EQ(view->GetViewObject(1), nullptr);

  pb::CViewRemoveMsg remove;
  remove.set_cviewid(6);
  remove.set_objindex(2);
  Receive(GameEventTypes::EngineViewRemove, remove);
  EXPECT_EQ(view->GetViewObject(2), nullptr);
  using T = kx::NetViewChangeTypes;
  EXPECT_EQ(changes, (std::vector<std::tuple<T, int, int>>{{T::Add, 1, -1}, {T::Add, 2, -1}, {T::Move, 1, 4},
                                                           {T::Remove, 2, -1}}));

  pb::SetViewAttrMsg attrs;
  attrs.set_cviewid(6);
  AddAttrs(attrs.mutable_objattrs(), {{kHP, IntData(12)}});
  Receive(GameEventTypes::EngineSetViewPropery, attrs);
  EXPECT_EQ(HP(view), 12);

  // A new view of the same id replaces the old one; deleting tells the scripts nothing.
  Receive(GameEventTypes::EngineCreateView, CreateView(6, 8));
  const auto replaced = NetObjectManager::GetView(6);
  // The old view is still held by this test, so the new one cannot have the same address by
  // chance.
  EXPECT_NE(replaced, view);
  EXPECT_EQ(replaced->Capacity(), 8);
  pb::DeleteCViewMsg del;
  del.set_cviewid(6);
  Receive(GameEventTypes::EngineDeleteView, del);
  EXPECT_EQ(NetObjectManager::GetView(6), nullptr);
  // One call per creation makes two; the deletion added none.
  EXPECT_EQ(Views().size(), 2u);

  // Messages for the deleted view change nothing.
  Receive(GameEventTypes::EngineSetViewPropery, attrs);
  Receive(GameEventTypes::EngineViewRemove, remove);
  Receive(GameEventTypes::EngineViewChange, move);
  EXPECT_EQ(Errors(), 0);
}

// --- records ------------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, RecordMessagesReachTheTargetsRecordWithItsListener) {
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(500, 5));
  // Held for the whole test so that the listener and the checks refer to the same replica object
  // through each message.
  const auto obj = NetObjectManager::GetSceneObject(500);
  RecRecorder rec;
  obj->RegisterRecordChange("Bag", rec.Callback());

  Receive(GameEventTypes::EngineRecordAddRow,
          AddRows(Target(500), 0, 2, {IntData(1), TextData("a"), IntData(2), TextData("b")}));
  ASSERT_EQ(obj->GetRecordRowNum("Bag"), 2);
  EXPECT_EQ(obj->GetRecordValue("Bag", 1, 1)->Get<std::string>(), "b");

  Receive(GameEventTypes::EngineRecordSetValue,
          Change(Target(500), {{0, 0, IntData(10)}, {1, 0, IntData(20)}, {1, 1, TextData("z")}}));
  // Row 0 now holds 10 and row 1 holds (20, "z"). The two rows are given different values so that
  // the removal below can show which one is left.
  EXPECT_EQ(obj->GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 10);
  EXPECT_EQ(obj->GetRecordValue("Bag", 1, 1)->Get<std::string>(), "z");

  pb::RecRmRowMsg rm;
  *rm.mutable_rec() = Target(500);
  rm.set_row(0);
  Receive(GameEventTypes::EngineRecordRemoveRow, rm);
  ASSERT_EQ(obj->GetRecordRowNum("Bag"), 1);
  // Removing row 0 moves the later row up: 20, which was in row 1, is now read from row 0. Row
  // numbers in later messages must count from the shortened record.
  EXPECT_EQ(obj->GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 20);

  pb::ClearRecMsg clear;
  *clear.mutable_rec() = Target(500);
  Receive(GameEventTypes::EngineRecordClear, clear);
  EXPECT_EQ(obj->GetRecordRowNum("Bag"), 0);

  using C = NetObjectRecordChangeTypes;
  // Three cells make three sets, the end marker only after the last.
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<C, int, int>>{{C::AddRow, 0, -1},
                                                               {C::AddRow, 1, -1},
                                                               {C::SetValue, 0, 0},
                                                               {C::SetValue, 1, 0},
                                                               {C::SetValue, 1, 1},
                                                               {C::SetValueEnd, 1, -1},
                                                               {C::RemoveRow, 0, -1},
                                                               {C::Clear, -1, -1}}));
  // Unregistered while the recorder still exists, since the object would otherwise keep a callback
  // into a local that is about to go.
  obj->UnregisterRecordChange("Bag", rec.Callback());
}

TEST_F(ServerMessageHandlersTest, RecordTargetsResolveByKindAndUnknownOnesAreSkipped) {
  // The view and its item in slot 2 must exist before the table below is built, because the
  // expected objects are looked up while it is being filled.
  Receive(GameEventTypes::EngineCreateView, CreateView(6, 4));
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, 2, 1));
  const auto rowOf = [](std::int32_t v) { return std::vector<pb::VarData>{IntData(v), TextData("x")}; };

  // A target and the object expected to receive its row, or null where the message should simply
  // be skipped.
  struct Case {
    const char* name;
    pb::RecOpTarget target;
    std::shared_ptr<NetObject> expected;  // null: nobody holds it
  };
  // The skipped targets are all well formed. An id that nobody has, a scene slot in range but
  // empty, a view never created and an empty slot of an existing view count as ordinary misses,
  // not as errors.
  const Case cases[] = {
      {"scene", Target(0, kBag, 0, pb::Scene), NetObjectManager::GetNetScene(0)},
      {"view", Target(6, kBag, 0, pb::CView), NetObjectManager::GetView(6)},
      {"view slot", Target(kx::NetObjectUtil::MakeViewObjectId(6, 2), kBag, 0, pb::CViewObject),
       NetObjectManager::GetView(6)->GetViewObject(2)},
      {"unknown object", Target(12345), nullptr},
      {"empty scene slot", Target(1, kBag, 5, pb::SceneObject), nullptr},
      {"unknown view", Target(7, kBag, 0, pb::CView), nullptr},
      {"empty view slot", Target(kx::NetObjectUtil::MakeViewObjectId(6, 3), kBag, 0, pb::CViewObject), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receive(GameEventTypes::EngineRecordAddRow, AddRows(c.target, 0, 1, rowOf(7)));
    if (c.expected) {
      ASSERT_EQ(c.expected->GetRecordRowNum("Bag"), 1);
      EXPECT_EQ(c.expected->GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 7);
      // Clearing sends a second kind of record message through the same target, so both have to
      // resolve it to the same object.
      pb::ClearRecMsg clear;
      *clear.mutable_rec() = c.target;
      Receive(GameEventTypes::EngineRecordClear, clear);
      EXPECT_EQ(c.expected->GetRecordRowNum("Bag"), 0);
    }
    EXPECT_EQ(Errors(), 0);
  }
}

// --- bounds -------------------------------------------------------------------------------------

TEST_F(ServerMessageHandlersTest, AValueBeyondItsBoundDropsTheMessageWithAnErrorAndTheReplicaStaysSound) {
  // The starting state that each case must leave untouched: object 500 with HP 1 and one Bag row
  // (1, "a"), and view 6 with four slots and nothing in them.
  Receive(GameEventTypes::EngineAddSceneObject, AddObject(500, 5));
  const auto obj = NetObjectManager::GetSceneObject(500);
  Receive(GameEventTypes::EngineRecordAddRow, AddRows(Target(500), 0, 1, {IntData(1), TextData("a")}));
  Receive(GameEventTypes::EngineCreateView, CreateView(6, 4, 1));
  const auto view = NetObjectManager::GetView(6);

  // A label for the trace and the action that sends one bad message. The sends are stored as
  // functions so that they run inside the loop, after the log has been cleared.
  struct Case {
    const char* name;
    std::function<void()> send;
  };
  const std::int32_t maxRows = NetObject::MAX_RECORD_ROWS;
  const Case cases[] = {
      {"view capacity", [] { Receive(GameEventTypes::EngineCreateView, CreateView(6, NetView::MAX_VIEW_SLOTS + 1)); }},
      {"negative view capacity", [] { Receive(GameEventTypes::EngineCreateView, CreateView(6, -1)); }},
      {"added view slot", [] { Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, NetView::MAX_VIEW_SLOTS + 1, 1)); }},
      {"negative added view slot", [] { Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, -1, 1)); }},
      {"moved view slot",
       [] {
         // The old slot is within the bound and the new one is just past it, so the target slot
         // alone causes the refusal.
         pb::ObjInCViewPosChangeMsg move;
         move.set_cviewid(6);
         move.set_oldobjindex(1);
         move.set_newobjindex(NetView::MAX_VIEW_SLOTS + 1);
         Receive(GameEventTypes::EngineViewChange, move);
       }},
      {"row count",
       [&] { Receive(GameEventTypes::EngineRecordAddRow, AddRows(Target(500), 1, maxRows, {IntData(2)})); }},
      {"row index", [&] { Receive(GameEventTypes::EngineRecordAddRow, AddRows(Target(500), maxRows, 1, {})); }},
      {"changed row, after a good one",
       [&] {
         // The first cell is good and would write 99 into row 0. The loop expects 1 there, so the
         // cells have to be checked as a whole before the first is written.
         Receive(GameEventTypes::EngineRecordSetValue,
                 Change(Target(500), {{0, 0, IntData(99)}, {maxRows, 0, IntData(99)}}));
       }},
      {"changed column, after a good one",
       [&] {
         // Bag has columns 0 and 1, which makes column 2 the first one outside.
         Receive(GameEventTypes::EngineRecordSetValue, Change(Target(500), {{0, 0, IntData(99)}, {0, 2, IntData(99)}}));
       }},
      {"changed cell of no declared type, after a good one",
       [&] {
         Receive(GameEventTypes::EngineRecordSetValue,
                 Change(Target(500, 1), {{0, 0, IntData(99)}, {0, 1, IntData(99)}}));
       }},
      {"record change without its Rec",
       [] {
         // Built with a good cell first and then stripped of its target, so the absent field is
         // the only thing wrong with it.
         pb::RecChangeMsg change = Change(Target(500), {{0, 0, IntData(99)}});
         change.clear_rec();
         Receive(GameEventTypes::EngineRecordSetValue, change);
       }},
      {"row removal without its Rec",
       [] {
         pb::RecRmRowMsg remove;
         remove.set_row(0);
         Receive(GameEventTypes::EngineRecordRemoveRow, remove);
       }},
      {"attributes without their SetAttrInfo",
       [] {
         // Only the kind is set. Reading the absent part would give protobuf's default values, id
         // 0 and no attributes, so its presence has to be checked explicitly.
         pb::SetObjectAttrMsg attrs;
         attrs.set_objidtype(pb::SceneObject);
         Receive(GameEventTypes::EngineSetObjectProperty, attrs);
       }},
      {"a batch entry without its SetAttrInfo, after a good one",
       [] {
         // The good entry would set HP to 99. It must not be applied when a later entry is
         // incomplete, so one bad entry drops the complete batch, whereas an unknown object only
         // drops itself.
         pb::SetMultiObjAttrsMsg batch;
         *batch.add_setobjectattrmsgs() = SetAttr(pb::SceneObject, 500, 99);
         batch.add_setobjectattrmsgs()->set_objidtype(pb::SceneObject);
         Receive(GameEventTypes::EngineSetMultiObjectProp, batch);
       }},
      {"record scene index",
       [] { Receive(GameEventTypes::EngineRecordAddRow, AddRows(Target(500, kBag, 255), 0, 1, {})); }},
      {"negative record scene index",
       [] {
         // Here an index outside the scene slots is an error with a log line, unlike an index in
         // range whose slot is empty, which is skipped without one.
         pb::ClearRecMsg clear;
         *clear.mutable_rec() = Target(500, kBag, -1);
         Receive(GameEventTypes::EngineRecordClear, clear);
       }},
      {"batch scene index",
       [] {
         // The batch's domain serves as its scene index, so 1000 is out of range for the batch and
         // its otherwise good entry is dropped with it.
         pb::SetMultiObjAttrsMsg batch;
         batch.set_syncdatadomaintype(1000);
         *batch.add_setobjectattrmsgs() = SetAttr(pb::SceneObject, 500, 99);
         Receive(GameEventTypes::EngineSetMultiObjectProp, batch);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    c.send();
    // Exactly one line per message: a refusal must be reported, but not once per cell or entry.
    EXPECT_EQ(log.Count(engine::LogType::Error), 1);
    // The same pointer as before, so a refused creation with the id of an existing view does not
    // remove or replace that view.
    EXPECT_EQ(NetObjectManager::GetView(6), view);
    EXPECT_EQ(view->Capacity(), 4);
    EXPECT_EQ(view->CountViewObject(), 0);
    EXPECT_EQ(obj->GetRecordRowNum("Bag"), 1);
    EXPECT_EQ(obj->GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 1);
    // A refused change must not leave an empty record behind on the object either.
    EXPECT_EQ(obj->Records().count("Short"), 0u);
    EXPECT_EQ(HP(obj), 1);
  }

  // Sound afterwards: the next good messages apply.
  log.Clear();
  // The same cell that the refused messages aimed at now takes a value, which shows that the
  // record is still usable.
  Receive(GameEventTypes::EngineRecordSetValue, Change(Target(500), {{0, 0, IntData(5)}}));
  Receive(GameEventTypes::EngineViewAdd, ViewAdd(6, 4, 3));
  EXPECT_EQ(obj->GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 5);
  EXPECT_NE(view->GetViewObject(4), nullptr);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ServerMessageHandlersTest, ViewsBeyondTheReplicasTotalAreDroppedWithAnErrorLine) {
  Env().DoString("LuaVoManager.OnAddViewCallback = nil");  // the scripts keep no view alive here
  std::int32_t id = 100;
  // Fills the total with views of the largest size and stops when one more would pass the limit.
  // The sum is tested before each creation, so reaching the limit exactly is still allowed.
  while (NetView::TotalViewSlots() + NetView::MAX_VIEW_SLOTS <= NetView::MAX_TOTAL_VIEW_SLOTS) {
    Receive(GameEventTypes::EngineCreateView, CreateView(id++, NetView::MAX_VIEW_SLOTS));
  }
  ASSERT_EQ(Errors(), 0);
  const std::size_t views = NetObjectManager::Views().size();
  // The id is not advanced, so this same request can be repeated below once there is room for it.
  Receive(GameEventTypes::EngineCreateView, CreateView(id, NetView::MAX_VIEW_SLOTS));
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(NetObjectManager::GetView(id), nullptr);
  // The refused view is neither stored nor paid for by dropping another one.
  EXPECT_EQ(NetObjectManager::Views().size(), views);

  // A deleted view gives its slots back.
  log.Clear();
  pb::DeleteCViewMsg del;
  // 100 is the first id used by the loop above, so this frees the slots of one full-size view.
  del.set_cviewid(100);
  Receive(GameEventTypes::EngineDeleteView, del);
  kxtest::Frame();  // the view-creation tasks of the views made above let go of them
  // The request refused before now passes, which needs the slots to be counted back when the old
  // view is really gone and not just removed from the list.
  Receive(GameEventTypes::EngineCreateView, CreateView(id, NetView::MAX_VIEW_SLOTS));
  EXPECT_EQ(Errors(), 0);
  EXPECT_NE(NetObjectManager::GetView(id), nullptr);
}

// --- the time check -----------------------------------------------------------------------------

class TimeCheckTest : public ServerMessageHandlersTest {
 protected:
  // Needs a live connection, because an answer can only be observed as bytes at the server's end.
  void SetUp() override {
    ServerMessageHandlersTest::SetUp();
    // Registered before connecting so that the event cannot be missed.
    GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, &TimeCheckTest::OnConnected);
    // The counter is static and keeps its value between tests, so it has to start from zero before
    // each connection.
    connected = 0;
    NetworkManager::Connect("127.0.0.1", server.Port());
    server.Accept();
    // The connection completes over several frames, so the set-up pumps them until the event has
    // come. Without this wait a test could send before the client is ready.
    ASSERT_TRUE(kxtest::FramesUntil([] { return connected == 1; }));
  }
  // Static, as is its counter, because the bus takes a plain function pointer with no object
  // attached.
  static void OnConnected(GameEventTypes, const kx::GameEventArgs&) { ++connected; }
  static inline int connected = 0;
  kxtest::LoopbackServer server;
};

TEST_F(TimeCheckTest, TheServersTimeCheckIsAnsweredByExactlyOneFrame) {
  // Decoded from the wire, through the bus's queue; the manager's handler runs before this one.
  static int seen = 0;
  // The static is initialised only once per process, so a repeated run of this test would
  // otherwise start with an old count.
  seen = 0;
  const kx::GameEventCallback onIdle = +[](GameEventTypes, const kx::GameEventArgs&) { ++seen; };
  GameEventManager::RegisterEvent(GameEventTypes::EngineIdle, onIdle);
  server.Write(kxtest::FrameOf(pb::STOC_TIME_CHK, kxtest::Encode(pb::TimeChkMsg())));
  // Since the manager's handler runs first, this count reaching one means that the answer has
  // already been handed over for sending.
  ASSERT_TRUE(kxtest::FramesUntil([] { return seen == 1; }));
  GameEventManager::UnregisterEvent(GameEventTypes::EngineIdle, onIdle);
  // Reads just the five bytes of one answer, so anything sent beyond it stays in the stream for
  // the next read.
  EXPECT_EQ(server.Read(5), (kxtest::Bytes{0x01, 0x00, 0x00, 0x00, 0x08}));
  // The next frame is the one sent after it: no second answer came between.
  NetworkManager::SendReady();
  // This frame differs from the answer in its last byte, 0x05 against 0x08. Had a second answer
  // been sent, it would be read here and the comparison would fail, which avoids waiting for
  // something not to arrive.
  EXPECT_EQ(server.Read(5), (kxtest::Bytes{0x01, 0x00, 0x00, 0x00, 0x05}));
}

}  // namespace
