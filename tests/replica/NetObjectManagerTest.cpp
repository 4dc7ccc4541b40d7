/*
 * Drives NetObjectManager through its static calls and the NetScene behind them, then checks the
 * tables, the events raised and the messages logged. The main fixture registers one recorder for
 * four scene and object event types, so tests can compare what was announced with what the tables
 * hold. A derived fixture makes object 7 the main player, feeds hand-built virtual record messages
 * to the manager's handlers and watches client record R through a listener. Exact ids and counts
 * are expected, so each test depends on its fixture starting from fresh state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "replica/NetObjectManager.h"
#include "replica/NetObjectUtil.h"
#include "ReplicaTestSupport.h"
#include "support/TestSupport.h"

namespace kx {
namespace {

using namespace kxtest::replica;
using RT = NetObjectRecordChangeTypes;

struct BusEvent {
  GameEventTypes type;
  GameEventArgs args;
};

struct BusRecorder {
  std::vector<BusEvent> events;
  void operator()(GameEventTypes type, const GameEventArgs& args) { events.push_back({type, args}); }
  // (type, scene index, object id) of the object events.
  std::vector<std::tuple<GameEventTypes, int, std::int64_t>> ObjectEvents() const {
    std::vector<std::tuple<GameEventTypes, int, std::int64_t>> out;
    for (const auto& e : events) {
      // The filter must come before the reads below: scene events carry a NetScene as their second
      // argument, not a 64-bit id.
      if (e.type == GameEventTypes::AddSceneObject || e.type == GameEventTypes::RemoveSceneObject) {
        out.emplace_back(e.type, e.args[0].Get<std::int32_t>(), e.args[1].Get<std::int64_t>());
      }
    }
    return out;
  }
  int CountOf(GameEventTypes type) const {
    int n = 0;
    for (const auto& e : events) n += e.type == type;
    return n;
  }
};

class NetObjectManagerTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DeclareTestTables();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetObjectManager::Instance(), nullptr);
    for (auto type : {GameEventTypes::AddNetScene, GameEventTypes::RemoveNetScene, GameEventTypes::AddSceneObject,
                      GameEventTypes::RemoveSceneObject}) {
      // The callback is made from the recorder's address, so the events land in the fixture's own
      // bus and tests can read or clear bus.events between steps.
      GameEventManager::RegisterEvent(type, GameEventCallback::FromFunctor(&bus));
    }
  }

  static std::shared_ptr<NetObject> Player(std::int64_t id) { return std::make_shared<NetObject>(id, 100); }

  BusRecorder bus;
};

TEST_F(NetObjectManagerTest, ViewObjectIdsResolveToSlots) {
  auto view = std::make_shared<NetView>(6, 4);
  auto inSlot3 = std::make_shared<NetObject>(std::int64_t{6}, 1);
  view->AddViewObject(3, inSlot3);
  NetObjectManager::AddView(view);
  // A view with id -1 is needed to show that the low half of an object id is read as a signed
  // number.
  auto minusOne = std::make_shared<NetView>(-1, 2);
  auto inMinusOne = std::make_shared<NetObject>(std::int64_t{-1}, 1);
  minusOne->AddViewObject(1, inMinusOne);
  NetObjectManager::AddView(minusOne);

  // A view object id holds the slot in its high 32 bits and the view id in its low 32. Slot 3 of
  // view 6 is 3 * 4294967296 + 6 = 12884901894. A low half of 0xFFFFFFFF names view -1.
  struct Case {
    std::uint64_t id;
    std::shared_ptr<NetObject> expected;
  };
  const Case cases[] = {
      {(3ull << 32) | 6, inSlot3},
      {(0ull << 32) | 6, nullptr},           // slot 0 is never used
      {(5ull << 32) | 6, nullptr},           // above the capacity
      {(0xFFFFFFFFull << 32) | 6, nullptr},  // a slot that reads negative as a signed number
      {(3ull << 32) | 7, nullptr},           // no such view
      {(1ull << 32) | 0xFFFFFFFFull, inMinusOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(NetObjectManager::GetNetObject(KXEngineProtocol::CViewObject, static_cast<std::int64_t>(c.id)),
              c.expected);
  }
  EXPECT_EQ(NetObjectUtil::ViewIdOfViewObjectId(static_cast<std::int64_t>(0x00000003FFFFFFFFull)), -1);
  EXPECT_EQ(NetObjectUtil::MakeViewObjectId(6, 3), static_cast<std::int64_t>((3ull << 32) | 6));
  // The view kinds ignore the scene index, even one outside the slots.
  EXPECT_EQ(NetObjectManager::GetNetObject(300, KXEngineProtocol::CViewObject,
                                           NetObjectUtil::MakeViewObjectId(6, 3)),
            inSlot3);
  EXPECT_EQ(NetObjectManager::GetNetObject(300, KXEngineProtocol::CView, 6), view);
  // Here the view and the slot are passed apart, so 3 is a plain slot and not a packed id. A view
  // that was not added gives null.
  EXPECT_EQ(NetObjectManager::GetNetObject(E_VIEW_ID_DEF::VIEW_ID_EQUIP_BAG, 3), inSlot3);
  EXPECT_EQ(NetObjectManager::GetNetObject(E_VIEW_ID_DEF::VIEW_ID_EQUIP, 3), nullptr);
  EXPECT_EQ(NetObjectManager::GetNetObject(KXEngineProtocol::Scene, 0), NetObjectManager::GetNetScene(0));
  EXPECT_EQ(NetObjectManager::GetNetObject(static_cast<KXEngineProtocol::ObjectIDTypes>(9), 6), nullptr);

  EXPECT_EQ(NetObjectUtil::GetViewObjectIndex(inSlot3.get()), 3);
  NetObject stranger(std::int64_t{42});
  // No slot is reported as -1 rather than 0.
  EXPECT_EQ(NetObjectUtil::GetViewObjectIndex(&stranger), -1);
}

TEST_F(NetObjectManagerTest, ClientMadeIds) {
  auto first = NetObjectManager::CreateClientObject(55);
  // Client ids count up from 0x80000001, sign-extended to 64 bits: first -2147483647, then
  // -2147483646. The exact numbers hold only if no client object was made before in this state.
  EXPECT_EQ(first->ID(), -2147483647);
  EXPECT_EQ(static_cast<std::uint64_t>(first->ID()), 0xFFFFFFFF80000001ull);
  EXPECT_EQ(first->ConfigID(), 55);
  EXPECT_EQ(NetObjectManager::CreateClientObject(1)->ID(), -2147483646);
  EXPECT_EQ(NetObjectManager::GetSceneObject(first->ID()), nullptr) << "put in no table";

  // The cases follow bit 31, not the sign: 0x80000000 is positive as a 64-bit number yet counts as
  // client-made, while 1 << 32 has that bit clear.
  const std::pair<std::int64_t, bool> ids[] = {
      {first->ID(), true}, {5, false}, {0, false}, {0x80000000ll, true}, {std::int64_t{1} << 32, false}};
  for (auto [id, client] : ids) EXPECT_EQ(NetObjectManager::IsClientObject(id), client) << id;
}

TEST_F(NetObjectManagerTest, OnlySceneZeroIsEnteredAndItIsKept) {
  auto scene = NetObjectManager::GetNetScene(0);
  ASSERT_TRUE(scene);
  // An index other than 0 is dropped quietly: no scene, no event and no exception.
  NetObjectManager::AddScene(1, 5, Attrs({{0, IntData(1)}}));
  EXPECT_TRUE(bus.events.empty());
  EXPECT_EQ(NetObjectManager::GetNetScene(1), nullptr);

  NetObjectManager::AddSceneObject(0, Player(31));
  NetObjectManager::AddScene(0, 5, Attrs({{0, IntData(1)}, {1, TextData("field")}}));
  // Carries only attribute 0, so HP changes from 1 to 2 while Name must survive from the call
  // before.
  NetObjectManager::AddScene(0, 6, Attrs({{0, IntData(2)}}));
  EXPECT_EQ(NetObjectManager::GetNetScene(0), scene);
  EXPECT_EQ(scene->ConfigID(), 6);
  EXPECT_EQ(*scene->GetProperty("HP"), Value(std::int32_t{2}));
  EXPECT_EQ(*scene->GetProperty("Name"), Value("field")) << "attributes merge";
  ASSERT_EQ(bus.CountOf(GameEventTypes::AddNetScene), 2);
  // This reference points into bus.events, so it has to be used before another event is recorded,
  // which could move the vector's storage.
  const auto& added = bus.events.back().args;
  EXPECT_EQ(added[0], Value(std::int32_t{0}));
  EXPECT_EQ(added[1].AsObject<NetScene>(), scene);
  EXPECT_TRUE(NetObjectManager::GetSceneObject(31)) << "scene objects stay";

  NetObjectManager::RemoveScene(0);
  EXPECT_EQ(NetObjectManager::GetNetScene(0), scene);
  EXPECT_EQ(bus.CountOf(GameEventTypes::RemoveNetScene), 0);
  NetObjectManager::RemoveScene(4);  // an empty slot
  // Slot 4 is inside the range and merely empty, so it passes; 255 lies outside and throws.
  EXPECT_THROW(NetObjectManager::RemoveScene(255), IndexOutOfRangeException);
}

TEST_F(NetObjectManagerTest, SceneSlotsOutsideAndEmpty) {
  NetObjectManager::AddSceneObject(0, Player(8));
  EXPECT_EQ(NetObjectManager::GetSceneObject(3, 8), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "3"), 1);
  NetObjectManager::AddSceneObject(3, Player(9));
  // Object 8 lives in scene 0. Naming the empty slot 3 must not remove it, which the lookup of 8
  // below confirms.
  NetObjectManager::RemoveSceneObject(3, std::int64_t{8});
  NetObjectManager::SetSceneProperties(3, Attrs({{0, IntData(1)}}));
  // The lookup above logged the first warning; the add, the remove and the property call on empty
  // slot 3 bring the total to four.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 4);
  EXPECT_TRUE(NetObjectManager::GetSceneObject(8));
  EXPECT_FALSE(NetObjectManager::GetSceneObject(9));

  for (int index : {-1, 255, 300}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(NetObjectManager::GetSceneObject(index, 8), IndexOutOfRangeException);
    EXPECT_THROW(NetObjectManager::AddSceneObject(index, Player(9)), IndexOutOfRangeException);
    EXPECT_THROW(NetObjectManager::RemoveSceneObject(index, std::int64_t{8}), IndexOutOfRangeException);
    EXPECT_THROW(NetObjectManager::GetNetScene(index), IndexOutOfRangeException);
    EXPECT_THROW(NetObjectManager::SetSceneProperties(index, Attrs({})), IndexOutOfRangeException);
    EXPECT_THROW(NetObjectManager::GetNetObject(index, KXEngineProtocol::SceneObject, 8), IndexOutOfRangeException);
    // Unlike the calls above, AddScene ignores these indexes instead of throwing.
    EXPECT_NO_THROW(NetObjectManager::AddScene(index, 1, Attrs({})));
  }
  NetObjectManager::SetSceneProperties(0, Attrs({{0, IntData(4)}}));
  EXPECT_EQ(*NetObjectManager::ActiveScene()->GetProperty("HP"), Value(std::int32_t{4}));
}

TEST_F(NetObjectManagerTest, SceneObjectsRaiseEventsAroundTheTable) {
  auto scene = NetObjectManager::ActiveScene();
  std::vector<bool> presentWhenRaised;
  // Looks the id up in the scene while the event is being delivered, which shows whether the table
  // changes before or after the raise. The last answer is false simply because 77 was never in the
  // table.
  auto probe = [&](GameEventTypes, const GameEventArgs& args) {
    presentWhenRaised.push_back(scene->GetSceneObject(args[1].Get<std::int64_t>()) != nullptr);
  };
  GameEventManager::RegisterEvent(GameEventTypes::AddSceneObject, GameEventCallback::FromFunctor(&probe));
  GameEventManager::RegisterEvent(GameEventTypes::RemoveSceneObject, GameEventCallback::FromFunctor(&probe));

  auto a = Player(5);
  auto b = Player(5);
  scene->AddSceneObject(a);
  scene->AddSceneObject(b);
  EXPECT_EQ(scene->GetSceneObject(5), b) << "the same id replaces";
  scene->RemoveSceneObject(5);
  scene->RemoveSceneObject(77);  // raised also for an unknown id
  EXPECT_EQ(bus.ObjectEvents(), (std::vector<std::tuple<GameEventTypes, int, std::int64_t>>{
                                    {GameEventTypes::AddSceneObject, 0, 5},
                                    {GameEventTypes::AddSceneObject, 0, 5},
                                    {GameEventTypes::RemoveSceneObject, 0, 5},
                                    {GameEventTypes::RemoveSceneObject, 0, 77}}));
  // Added before the event, removed after it.
  EXPECT_EQ(presentWhenRaised, (std::vector<bool>{true, true, true, false}));

  scene->AddSceneObject(a);
  // The recorder is emptied after the add, with one object still in the table, so an empty list
  // afterwards proves that clearing the table raises nothing.
  bus.events.clear();
  NetScene::ClearSceneObjects();
  EXPECT_TRUE(NetScene::SceneObjects().empty());
  EXPECT_TRUE(bus.events.empty());

  // While event firing is off the events wait in the bus's queue.
  GameEventManager::SetEnableEventFiring(false);
  scene->AddSceneObject(a);
  EXPECT_TRUE(bus.events.empty());
  GameEventManager::SetEnableEventFiring(true);
  // The count is taken only after a frame has run, giving the queue a chance to deliver. It must
  // be exactly 1, as the recorder was last emptied before the queued add.
  kxtest::Frame();
  EXPECT_EQ(bus.CountOf(GameEventTypes::AddSceneObject), 1);
}

TEST_F(NetObjectManagerTest, MainPlayerRules) {
  NetObjectManager::SetMainPlayerID(7);
  // Ignored because an id is already set. A new id is accepted further down, once ClearMainPlayer
  // has put it back to 0.
  NetObjectManager::SetMainPlayerID(9);
  EXPECT_EQ(NetObjectManager::MainPlayerID(), 7);
  EXPECT_EQ(NetObjectManager::MainPlayer(), nullptr) << "its object has not arrived";

  auto player = Player(7);
  NetObjectManager::AddSceneObject(0, player);
  EXPECT_TRUE(NetObjectManager::IsMainPlayer(player.get()));
  EXPECT_TRUE(NetObjectUtil::IsMainPlayer(player.get()));
  EXPECT_FALSE(NetObjectManager::IsMainPlayer(nullptr));
  // This successful read caches the object, and the next two steps depend on that. The null answer
  // before the object arrived was not kept.
  EXPECT_EQ(NetObjectManager::MainPlayer(), player);
  // Kept once found, even when the table no longer holds it.
  NetScene::ClearSceneObjects();
  EXPECT_EQ(NetObjectManager::MainPlayer(), player);

  // Clearing a cached main player removes it from scene 0 with an event.
  NetObjectManager::AddSceneObject(0, player);
  bus.events.clear();
  NetObjectManager::ClearMainPlayer();
  EXPECT_EQ(bus.ObjectEvents(), (std::vector<std::tuple<GameEventTypes, int, std::int64_t>>{
                                    {GameEventTypes::RemoveSceneObject, 0, 7}}));
  EXPECT_EQ(NetObjectManager::GetSceneObject(7), nullptr);
  EXPECT_EQ(NetObjectManager::MainPlayerID(), 0);
  EXPECT_FALSE(NetObjectManager::IsMainPlayer(player.get()));

  // Without a cache (never read) its object stays in the table.
  NetObjectManager::SetMainPlayerID(9);
  // Only the id is read here. A call to MainPlayer() would fill the cache, and ClearMainPlayer
  // would then remove the object and raise an event.
  EXPECT_EQ(NetObjectManager::MainPlayerID(), 9);
  auto second = Player(9);
  NetObjectManager::AddSceneObject(0, second);
  bus.events.clear();
  NetObjectManager::ClearMainPlayer();
  EXPECT_TRUE(bus.events.empty());
  EXPECT_EQ(NetObjectManager::GetSceneObject(9), second);

  // An object with id 0 is never the main player.
  NetObject zero;
  // The main player id is 0 again at this point, so comparing ids alone would wrongly match this
  // object.
  EXPECT_FALSE(NetObjectManager::IsMainPlayer(&zero));
}

TEST_F(NetObjectManagerTest, ReconnectionEmptiesViewsButKeepsTheMainPlayer) {
  NetObjectManager::AddView(std::make_shared<NetView>(6, 2));
  auto replaced = std::make_shared<NetView>(6, 3);
  // A second view with id 6 takes the place of the first; views are not merged.
  NetObjectManager::AddView(replaced);
  EXPECT_EQ(NetObjectManager::GetView(6), replaced);
  NetObjectManager::AddView(std::make_shared<NetView>(1, 3));
  NetObjectManager::RemoveView(1);
  EXPECT_EQ(NetObjectManager::GetView(E_VIEW_ID_DEF::VIEW_ID_EQUIP), nullptr);

  NetObjectManager::SetMainPlayerID(7);
  NetObjectManager::AddSceneObject(0, Player(7));
  // View 6 is still held at this point, so the empty Views() below is the work of this event. The
  // main player's id and object must outlast it.
  GameEventManager::RaiseEvent(GameEventTypes::ConnectedToServer);
  EXPECT_TRUE(NetObjectManager::Views().empty());
  EXPECT_EQ(NetObjectManager::MainPlayerID(), 7);
  EXPECT_TRUE(NetObjectManager::MainPlayer());
  EXPECT_TRUE(NetObjectManager::Client());
  EXPECT_EQ(NetObjectManager::Client()->ID(), 0);
}

// No manager started: the class-level state exists with its slots still empty.
class NetObjectManagerStateTest : public kxtest::EngineTest {};

TEST_F(NetObjectManagerStateTest, ExistsBeforeTheManagerStarts) {
  EXPECT_EQ(NetObjectManager::ActiveScene(), nullptr);
  // Counted straight after the single ActiveScene() call, before the other reads have a chance to
  // log.
  EXPECT_EQ(log.Count(engine::LogType::Error, "NetObjectManager has an invalid active scene index"), 1);
  EXPECT_EQ(NetObjectManager::MainPlayer(), nullptr);
  EXPECT_EQ(NetObjectManager::Client(), nullptr);
  // The active index is 0 even now, so the null scene above comes from an empty slot and not from
  // an unset index.
  EXPECT_EQ(NetObjectManager::ActiveSceneIndex(), 0);
}

// ---- virtual records ----

class VirtualRecordTest : public NetObjectManagerTest {
 protected:
  void SetUp() override {
    NetObjectManagerTest::SetUp();
    // The virtual record handlers work on the main player, so both the id and an object with that
    // id in scene 0 must be in place before a message is sent.
    NetObjectManager::SetMainPlayerID(7);
    player = Player(7);
    NetObjectManager::AddSceneObject(0, player);
    player->RegisterRecordChange("R", rec.Callback());
  }

  // name, start row, column count, then the cells.
  static QuickList<Value> Message(const char* name, std::int32_t start, std::int32_t columns, int cells) {
    QuickList<Value> list;
    list.Add(Value(name));
    list.Add(Value(start));
    list.Add(Value(columns));
    // Values count up from 100, so each one tells its place in the message: with two columns, 102
    // is the first cell of the second row.
    for (int i = 0; i < cells; ++i) list.Add(Value(std::int32_t{100 + i}));
    return list;
  }
  void ClientRows(int n) {
    // Writing column 1 makes each row two cells wide, which the two-column messages need because a
    // row shorter than the incoming one cannot be overwritten.
    for (int i = 0; i < n; ++i) player->SetRecordValue("R", i, 1, Box(Value(std::int32_t{i})));
    // Uses up the change mark left by these writes or by an earlier ClearRecord. Otherwise a
    // Finish that only overwrites would also report ClientRefresh.
    player->OnClientRecordRefreshed("R");
    rec.calls.clear();
  }
  void Add(QuickList<Value> list) {
    NetObjectManager::Instance()->OnVirtualRecordAdd(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_ADD,
                                                     list);
  }
  void Finish(QuickList<Value> list) {
    NetObjectManager::Instance()->OnVirtualRecordFinish(
        SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH, list);
  }

  std::shared_ptr<NetObject> player;
  RecRecorder rec;
};

using Shape = std::vector<std::tuple<RT, int, int>>;

TEST_F(VirtualRecordTest, AddOverwritesInsideAndAppendsBeyond) {
  struct Case {
    const char* what;
    int held;
    int start;
    int columns;
    int cells;
    // Type, row and column of each expected call. Column -1 means a whole row, and row -1 as well
    // means the whole record.
    Shape expected;
    int rowsAfter;
  };
  // The number of rows is cells / columns rounded down, so 7 cells in 2 columns make 3 rows; zero
  // columns make none. Rows below the held count are overwritten and the others go to the end:
  // start 5 with one row held adds rows 1 and 2.
  const Case cases[] = {
      {"one row held, three sent", 1, 0, 2, 6, {{RT::SetValue, 0, -1}, {RT::AddRow, 1, -1}, {RT::AddRow, 2, -1}}, 3},
      {"a partial row is ignored", 0, 0, 2, 7, {{RT::AddRow, 0, -1}, {RT::AddRow, 1, -1}, {RT::AddRow, 2, -1}}, 3},
      {"start beyond the end appends without gaps", 1, 5, 1, 2, {{RT::AddRow, 1, -1}, {RT::AddRow, 2, -1}}, 3},
      {"no columns, no rows", 1, 0, 0, 4, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one player, so the record left by the previous case goes first. The listener
    // call this causes is dropped by ClientRows.
    player->ClearRecord("R");
    ClientRows(c.held);
    Add(Message("R", c.start, c.columns, c.cells));
    EXPECT_EQ(rec.Shape(), c.expected);
    EXPECT_EQ(player->GetRecordRowNum("R"), c.rowsAfter);
  }
  // The values land row after row.
  player->ClearRecord("R");
  Add(Message("R", 0, 2, 4));
  EXPECT_EQ(*player->GetRecordValue("R", 1, 0), Value(std::int32_t{102}));
  EXPECT_EQ(*player->GetRecordValue("R", 1, 1), Value(std::int32_t{103}));
}

TEST_F(VirtualRecordTest, FinishTruncatesAndRefreshesOnlyAfterAChange) {
  struct Case {
    const char* what;
    int held;
    int start;
    int columns;
    int cells;
    Shape expected;
    int rowsAfter;
  };
  // Finish writes the rows as Add does, then removes what lies past the last one sent. With 3 held
  // and one row sent at 0, the end is row 1. RemoveRow names row 1 twice because the last row
  // moves down after the first removal.
  const Case cases[] = {
      {"overwrite one, remove two",
       3, 0, 2, 2,
       {{RT::SetValue, 0, -1}, {RT::RemoveRow, 1, -1}, {RT::RemoveRow, 1, -1}, {RT::ClientRefresh, -1, -1}}, 1},
      {"only overwrites: no refresh", 2, 0, 1, 2, {{RT::SetValue, 0, -1}, {RT::SetValue, 1, -1}}, 2},
      {"no columns truncates at the start row",
       3, 1, 0, 0, {{RT::RemoveRow, 1, -1}, {RT::RemoveRow, 1, -1}, {RT::ClientRefresh, -1, -1}}, 1},
      {"appends refresh", 0, 0, 1, 1, {{RT::AddRow, 0, -1}, {RT::ClientRefresh, -1, -1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player->ClearRecord("R");
    ClientRows(c.held);
    Finish(Message("R", c.start, c.columns, c.cells));
    EXPECT_EQ(rec.Shape(), c.expected);
    EXPECT_EQ(player->GetRecordRowNum("R"), c.rowsAfter);
  }
}

TEST_F(VirtualRecordTest, ServerRecordRowsAreNotOverwritten) {
  // Writing row 1 grows the server record to two rows, with row 0 left as a gap.
  player->SetRecordValueFromServer("Bag", 1, 0, Box(Value(std::int32_t{5})), false);  // two server rows
  Add(Message("Bag", 0, 1, 3));
  // Rows 0 and 1 fall inside the server record's count: no client record to overwrite.
  const auto& client = player->ClientRecords().at("Bag");
  ASSERT_EQ(client.size(), 1u);
  // The values 100 and 101 were meant for rows 0 and 1 and are dropped. 102, the third row sent,
  // becomes row 0 of a new client record.
  EXPECT_EQ(*(*client[0])[0], Value(std::int32_t{102}));
}

TEST_F(VirtualRecordTest, ClearAndMissingMainPlayer) {
  ClientRows(2);
  player->SetRecordValueFromServer("R", 0, 0, Box(Value(std::int32_t{5})), false);  // a server record R too
  QuickList<Value> clear;
  clear.Add(Value("R"));
  NetObjectManager::Instance()->OnVirtualRecordClear(
      SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_CLEAR, clear);
  // The SetValue comes from the server write above, made after ClientRows emptied the recorder.
  // The message itself causes only the Clear.
  EXPECT_EQ(rec.Shape(), (Shape{{RT::SetValue, 0, 0}, {RT::Clear, -1, -1}}));
  EXPECT_EQ(player->ClientRecords().count("R"), 0u);
  EXPECT_EQ(player->Records().count("R"), 1u) << "the client record only";

  NetObjectManager::ClearMainPlayer();
  rec.calls.clear();
  // With no main player the message is dropped without an exception. The fixture still holds the
  // old player and its listener, which show that nothing reached it.
  Add(Message("R", 0, 1, 2));
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(player->ClientRecords().count("R"), 0u);
}

TEST_F(VirtualRecordTest, BoundsAndBadHeadersChangeNothing) {
  ClientRows(1);
  struct Case {
    const char* what;
    QuickList<Value> list;
  };
  std::vector<Case> cases;
  cases.push_back({"negative start", Message("R", -1, 1, 2)});
  cases.push_back({"start beyond the bound", Message("R", NetObject::MAX_RECORD_ROWS + 1, 1, 2)});
  cases.push_back({"negative columns", Message("R", 0, -1, 2)});
  cases.push_back({"columns beyond the bound", Message("R", 0, NetObject::MAX_RECORD_COLUMNS + 1, 2)});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Finish could also truncate and refresh, so no calls and an unchanged row count show that the
    // header is checked before the record is touched.
    EXPECT_THROW(Finish(std::move(c.list)), ArgumentOutOfRangeException);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(player->GetRecordRowNum("R"), 1);
  }
  // A header value of the wrong type is the cursor's error.
  QuickList<Value> wrong;
  wrong.Add(Value("R"));
  // Zero is a valid start row; the value is refused for its 64-bit type, since header numbers must
  // be exactly 32-bit.
  wrong.Add(Value(std::int64_t{0}));
  wrong.Add(Value(std::int32_t{1}));
  EXPECT_THROW(Add(std::move(wrong)), InvalidCastException);

  // A client record already at the bound takes no appended row.
  for (int i = 1; i < NetObject::MAX_RECORD_ROWS; ++i) player->SetRecordValue("R", i, 0, nullptr);
  rec.calls.clear();
  // The first row would overwrite the last one held and the second would exceed the bound. The
  // listener hears nothing of the first either, so the total is checked before any row is written.
  EXPECT_THROW(Add(Message("R", NetObject::MAX_RECORD_ROWS - 1, 1, 2)), ArgumentOutOfRangeException);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(player->GetRecordRowNum("R"), NetObject::MAX_RECORD_ROWS);
}

}  // namespace
}  // namespace kx
