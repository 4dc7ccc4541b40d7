#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "replica/NetObject.h"
#include "replica/ServerEngineDataManager.h"
#include "ReplicaTestSupport.h"
#include "support/TestSupport.h"

namespace kx {
namespace {

using namespace kxtest::replica;
using RT = NetObjectRecordChangeTypes;

class NetObjectTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DeclareTestTables();
  }
};

// ---- attributes ----

TEST_F(NetObjectTest, ServerValuesAlwaysCallListenersButTheStoredBoxAgainCallsNothing) {
  NetObject obj(std::int64_t{1}, 3);
  PropRecorder rec;
  obj.RegisterPropertyChange(rec.Callback());

  obj.SetProperites(Attrs({{0, IntData(5)}, {1, TextData("hero")}}));
  ASSERT_EQ(rec.calls.size(), 2u);
  // The first value of a 32-bit attribute is announced with a 32-bit zero, a string with null.
  ASSERT_TRUE(rec.calls[0].oldVal);
  EXPECT_EQ(rec.calls[0].oldVal->Kind(), ValueKind::Int32);
  EXPECT_EQ(*rec.calls[0].oldVal, Value(std::int32_t{0}));
  EXPECT_EQ(rec.calls[1].name, "Name");
  EXPECT_EQ(rec.calls[1].oldVal, nullptr);
  // The listener gets the very box that is stored.
  EXPECT_EQ(rec.calls[0].newVal, obj.GetProperty("HP"));

  // The same value again from the server: a new box, so a change with equal but distinct values.
  obj.SetProperites(Attrs({{0, IntData(5)}}));
  ASSERT_EQ(rec.calls.size(), 3u);
  EXPECT_NE(rec.calls[2].oldVal, rec.calls[2].newVal);
  EXPECT_EQ(*rec.calls[2].oldVal, *rec.calls[2].newVal);
  EXPECT_EQ(rec.calls[2].oldVal, rec.calls[0].newVal);

  // Storing the stored box itself is no change.
  obj.SetProperty("HP", obj.GetProperty("HP"));
  EXPECT_EQ(rec.calls.size(), 3u);
}

TEST_F(NetObjectTest, FirstValueIsAnnouncedWithTheZeroOfItsType) {
  struct Case {
    Value value;
    Value expectedOld;  // null: no old value
  };
  const Case cases[] = {
      {Value(true), Value(false)},
      {Value(std::uint8_t{7}), Value(std::uint8_t{0})},
      {Value(std::int16_t{-3}), Value(std::int16_t{0})},
      {Value(std::uint64_t{9}), Value(std::uint64_t{0})},
      {Value(2.5f), Value(0.0f)},
      {Value(2.5), Value(0.0)},
      {Value(char16_t{'x'}), Value(char16_t{0})},
      {Value("text"), Value()},
      {Value::FromObject(std::make_shared<int>(1)), Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.ToString());
    NetObject obj;
    PropRecorder rec;
    obj.RegisterPropertyChange(rec.Callback());
    obj.SetProperty("k", c.value);
    ASSERT_EQ(rec.calls.size(), 1u);
    if (c.expectedOld.IsNull()) {
      EXPECT_EQ(rec.calls[0].oldVal, nullptr);
    } else {
      ASSERT_TRUE(rec.calls[0].oldVal);
      EXPECT_EQ(rec.calls[0].oldVal->Kind(), c.expectedOld.Kind());
      EXPECT_EQ(*rec.calls[0].oldVal, c.expectedOld);
    }
  }
}

TEST_F(NetObjectTest, NullValueIsRefusedAndChangesNothing) {
  NetObject obj;
  PropRecorder rec;
  obj.RegisterPropertyChange(rec.Callback());
  EXPECT_THROW(obj.SetProperty("k", BoxedValue()), ArgumentNullException);
  EXPECT_THROW(obj.SetProperty("k", std::make_shared<const Value>()), ArgumentNullException);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_TRUE(obj.PropTable().empty());
}

TEST_F(NetObjectTest, ListenersRegisteredDuringCallsAndEqualListeners) {
  NetObject obj;
  PropRecorder first, late;
  int lateAdds = 0;
  auto adder = NetObjectPropChangeCallback::FromFunction(
      [&](NetObject& o, const std::string&, const BoxedValue&, const BoxedValue&) {
        if (lateAdds++ == 0) o.RegisterPropertyChange(late.Callback());
      });
  obj.RegisterPropertyChange(adder);

  // A new key: only the listeners registered when the calls begin.
  obj.SetProperty("k", Value(1));
  EXPECT_TRUE(late.calls.empty());
  // A changed key: the length is read before each call, so the late listener runs as well.
  obj.RegisterPropertyChange(first.Callback());
  obj.RegisterPropertyChange(first.Callback());
  obj.SetProperty("k", Value(2));
  EXPECT_EQ(first.calls.size(), 2u) << "registered twice, called twice";
  EXPECT_EQ(late.calls.size(), 1u);

  // Unregister removes one equal registration; unknown listeners change nothing.
  PropRecorder other;
  obj.UnregisterPropertyChange(other.Callback());
  obj.UnregisterPropertyChange(NetObjectPropChangeCallback::FromFunction(
      [](NetObject&, const std::string&, const BoxedValue&, const BoxedValue&) {}));
  EXPECT_EQ(obj.PropertyListenerCount(), 4u);
  obj.UnregisterPropertyChange(first.Callback());
  EXPECT_EQ(obj.PropertyListenerCount(), 3u);
  obj.UnregisterPropertyChange(adder);  // a copy of a FromFunction callback is equal to it
  EXPECT_EQ(obj.PropertyListenerCount(), 2u);
  // Keyed callbacks compare by owner and key, whatever the function.
  int owner = 0;
  obj.RegisterPropertyChange(
      NetObjectPropChangeCallback(&owner, 7, [](NetObject&, const std::string&, const BoxedValue&, const BoxedValue&) {}));
  obj.UnregisterPropertyChange(
      NetObjectPropChangeCallback(&owner, 8, [](NetObject&, const std::string&, const BoxedValue&, const BoxedValue&) {}));
  EXPECT_EQ(obj.PropertyListenerCount(), 3u);
  obj.UnregisterPropertyChange(
      NetObjectPropChangeCallback(&owner, 7, [](NetObject&, const std::string&, const BoxedValue&, const BoxedValue&) {}));
  EXPECT_EQ(obj.PropertyListenerCount(), 2u);
}

// A listener that grows the list (moving its storage) and then removes itself keeps running on what
// it captured: the call must not run a callable the list has already destroyed.
TEST_F(NetObjectTest, ListenerSurvivesChangingTheListDuringItsOwnCall) {
  for (const bool newKey : {true, false}) {
    SCOPED_TRACE(newKey ? "new key" : "changed key");
    NetObject obj;
    if (!newKey) obj.SetProperty("k", Value(0));
    PropRecorder late;
    std::string seen;
    NetObjectPropChangeCallback self;
    self = NetObjectPropChangeCallback::FromFunction(
        [&, tag = std::string(64, 't')](NetObject& o, const std::string&, const BoxedValue&, const BoxedValue&) {
          for (int i = 0; i < 16; ++i) o.RegisterPropertyChange(late.Callback());
          o.UnregisterPropertyChange(self);
          seen = tag;
        });
    obj.RegisterPropertyChange(self);
    obj.SetProperty("k", Value(1));
    EXPECT_EQ(seen, std::string(64, 't'));
    EXPECT_EQ(obj.PropertyListenerCount(), 16u);

    seen.clear();
    late.calls.clear();
    obj.SetProperty("k", Value(2));
    EXPECT_TRUE(seen.empty()) << "removed during its call, not called again";
    EXPECT_EQ(late.calls.size(), 16u);
  }
}

TEST_F(NetObjectTest, TypedReadStoresItsDefaultAndLaterServerValueIsAChangeFromIt) {
  NetObject obj(std::int64_t{1}, 9001);  // no configuration default bound
  PropRecorder rec;
  obj.RegisterPropertyChange(rec.Callback());
  EXPECT_EQ(obj.GetProperty<std::int32_t>("Amount", 1), 1);
  EXPECT_TRUE(rec.calls.empty()) << "storing a read default calls no listener";
  ASSERT_TRUE(obj.GetProperty("Amount"));
  EXPECT_EQ(*obj.GetProperty("Amount"), Value(std::int32_t{1}));

  obj.SetProperites(Attrs({{3, IntData(4)}}));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(*rec.calls[0].oldVal, Value(std::int32_t{1}));

  // Exact types only: a 16-bit attribute is no 32-bit one.
  obj.SetProperites(Attrs({{2, IntData(40000)}}));
  EXPECT_EQ(obj.GetProperty<std::int16_t>("Level", 0), -25536);
  EXPECT_THROW(obj.GetProperty<std::int32_t>("Level", 0), InvalidCastException);
}

TEST_F(NetObjectTest, ConfigurationDefaultsAreKeptOnceFoundAndUnsafeReadsSkipThem) {
  struct Row {
    std::int32_t Amount = 0;
    std::string Title;
    static const engine::FieldTable<Row>& Fields() {
      static const auto table = engine::FieldTable<Row>().Add("Amount", &Row::Amount).Add("Title", &Row::Title);
      return table;
    }
  };
  auto row = std::make_shared<Row>();
  row->Amount = 3;
  row->Title = "knight";
  ServerEngineDataManager::BindDefaultProperty(9102, row);  // process-wide table: an id no other test binds

  NetObject obj(std::int64_t{1}, 9102);
  EXPECT_EQ(obj.GetPropertyUnsafe("Amount"), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error, "NetObject does not have property Amount"), 1);
  EXPECT_EQ(obj.GetPropertyType("Amount"), ValueKind::String);

  EXPECT_TRUE(obj.HasProperty("Title"));
  EXPECT_EQ(obj.GetProperty<std::int32_t>("Amount", 1), 3);
  row->Amount = 4;  // kept: the object no longer asks the defaults
  EXPECT_EQ(*obj.GetProperty("Amount"), Value(std::int32_t{3}));
  EXPECT_EQ(obj.GetPropertyType("Amount"), ValueKind::Int32);
  EXPECT_FALSE(obj.HasProperty("Missing"));
  EXPECT_EQ(obj.PropTable().count("Missing"), 0u);
}

TEST_F(NetObjectTest, AttributeIndexOutsideTheTableStopsAfterTheEntriesBeforeIt) {
  NetObject obj;
  EXPECT_THROW(obj.SetProperites(Attrs({{0, IntData(1)}, {5, IntData(2)}, {1, TextData("x")}})),
               IndexOutOfRangeException);
  EXPECT_TRUE(obj.HasProperty("HP"));
  EXPECT_EQ(obj.PropTable().count("Name"), 0u);
}

// ---- server records ----

TEST_F(NetObjectTest, AddRowsWithGapsInsertsAndCounts) {
  struct Case {
    const char* what;
    int existingRows;  // rows added first at 0
    int row;
    int rowCount;
    int expectedRows;
    std::vector<int> gapRows;
    std::vector<int> listenerRows;
  };
  const Case cases[] = {
      {"gap rows before new rows", 0, 3, 2, 5, {0, 1, 2}, {3, 4}},
      {"no rows only makes gaps", 0, 2, 0, 2, {0, 1}, {}},
      {"inside the record", 2, 1, 1, 3, {}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetObject obj;
    for (int i = 0; i < c.existingRows; ++i) obj.AddRecordRow(0, i, 1, Datas({IntData(100 + i), TextData("old")}));
    RecRecorder rec;
    obj.RegisterRecordChange("Bag", rec.Callback());
    std::vector<KXEngineProtocol::VarData> values;
    for (int i = 0; i < c.rowCount; ++i) {
      values.push_back(IntData(i));
      values.push_back(TextData("new"));
    }
    obj.AddRecordRow(0, c.row, c.rowCount, Datas(values));
    EXPECT_EQ(obj.GetRecordRowNum("Bag"), c.expectedRows);
    NetObject::Row cells;
    for (int g : c.gapRows) {
      EXPECT_EQ(obj.GetRecordValue("Bag", g, 0), nullptr);
      EXPECT_FALSE(obj.GetRecordRow("Bag", g, &cells));
    }
    std::vector<std::tuple<RT, int, int>> expected;
    for (int r : c.listenerRows) expected.emplace_back(RT::AddRow, r, -1);
    EXPECT_EQ(rec.Shape(), expected);
    for (const auto& call : rec.calls) EXPECT_EQ(call.oldValue, nullptr);
  }

  // Inserted before the row that was there: the old row 1 moved to 2.
  NetObject obj;
  obj.AddRecordRow(0, 0, 2, Datas({IntData(10), TextData("a"), IntData(11), TextData("b")}));
  obj.AddRecordRow(0, 1, 1, Datas({IntData(12), TextData("c")}));
  EXPECT_EQ(*obj.GetRecordValue("Bag", 1, 0), Value(std::int32_t{12}));
  EXPECT_EQ(*obj.GetRecordValue("Bag", 2, 1), Value("b"));
  NetObject::Row cells;
  ASSERT_TRUE(obj.GetRecordRow("Bag", 0, &cells));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1], obj.GetRecordValue("Bag", 0, 1)) << "the very stored boxes";
  EXPECT_FALSE(obj.GetRecordRow("Bag", 0, nullptr));
}

TEST_F(NetObjectTest, AddRowsFailures) {
  NetObject obj;
  RecRecorder rec;
  obj.RegisterRecordChange("Bag", rec.Callback());
  obj.AddRecordRow(0, 0, 1, Datas({IntData(7), TextData("x")}));
  rec.calls.clear();
  // Too few values, or a value that does not convert in a later row: the message is checked whole,
  // so no row is inserted and the listener hears nothing (rather than of none of the rows it got).
  EXPECT_THROW(obj.AddRecordRow(0, 0, 2, Datas({IntData(1), TextData("a"), IntData(2)})), IndexOutOfRangeException);
  KXEngineProtocol::VarData unknown;
  EXPECT_THROW(obj.AddRecordRow(1, 0, 2, Datas({IntData(1), IntData(2), IntData(3), IntData(4), unknown, unknown})),
               NotSupportedException);
  EXPECT_EQ(obj.GetRecordRowNum("Bag"), 1);
  EXPECT_EQ(*obj.GetRecordValue("Bag", 0, 0), Value(std::int32_t{7}));
  EXPECT_TRUE(obj.Records().count("Short") == 0);
  EXPECT_TRUE(rec.calls.empty());
  // A negative row fails before any row is inserted.
  EXPECT_THROW(obj.AddRecordRow(0, -1, 1, Datas({IntData(1), TextData("a")})), IndexOutOfRangeException);
  EXPECT_EQ(obj.GetRecordRowNum("Bag"), 1);
  // A column without a declared type cannot be converted.
  EXPECT_THROW(obj.AddRecordRow(1, 0, 1, Datas({IntData(1), IntData(2), IntData(3)})), NotSupportedException);
  // Beyond the row bound: refused before the record is made or a gap row allocated.
  NetObject fresh;
  EXPECT_THROW(fresh.AddRecordRow(2, NetObject::MAX_RECORD_ROWS, 1, Datas({IntData(1)})), ArgumentOutOfRangeException);
  EXPECT_THROW(fresh.AddRecordRow(2, 10, NetObject::MAX_RECORD_ROWS, Datas({})), ArgumentOutOfRangeException);
  EXPECT_THROW(fresh.AddRecordRow(2, 0, -1, Datas({})), ArgumentOutOfRangeException);
  EXPECT_TRUE(fresh.Records().empty());
  // The bound itself is reachable.
  fresh.AddRecordRow(2, NetObject::MAX_RECORD_ROWS - 1, 1, Datas({IntData(1)}));
  EXPECT_EQ(fresh.GetRecordRowNum("Gems"), NetObject::MAX_RECORD_ROWS);
  // An unknown record index.
  EXPECT_THROW(obj.AddRecordRow(9, 0, 0, Datas({})), IndexOutOfRangeException);
}

TEST_F(NetObjectTest, SetServerCellsGrowsTheRecordAndEndsAChangeOnce) {
  NetObject obj;
  obj.AddRecordRow(0, 0, 2, Datas({IntData(1), TextData("a"), IntData(2), TextData("b")}));
  RecRecorder rec;
  obj.RegisterRecordChange("Bag", rec.Callback());

  KXEngineProtocol::SetRecEntry entry;
  entry.set_row(7);
  entry.set_column(1);
  *entry.mutable_attrvalue() = TextData("seven");
  obj.SetRecordValue(0, entry, false);
  EXPECT_EQ(obj.GetRecordRowNum("Bag"), 8);
  for (int r = 2; r <= 6; ++r) EXPECT_EQ(obj.Records().at("Bag")[static_cast<std::size_t>(r)], nullptr);
  ASSERT_TRUE(obj.Records().at("Bag")[7]);
  EXPECT_EQ(obj.Records().at("Bag")[7]->size(), 2u) << "RecColCnt empty cells";
  EXPECT_EQ(obj.GetRecordValue("Bag", 7, 0), nullptr);
  EXPECT_EQ(*obj.GetRecordValue("Bag", 7, 1), Value("seven"));

  // A change message of three cells: SetValue three times, SetValueEnd once with the third's row.
  rec.calls.clear();
  const BoxedValue before = obj.GetRecordValue("Bag", 0, 0);
  const std::tuple<int, int, int> cells[] = {{0, 0, 10}, {1, 0, 11}, {7, 0, 17}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto [row, col, v] = cells[i];
    entry.set_row(row);
    entry.set_column(col);
    *entry.mutable_attrvalue() = IntData(v);
    obj.SetRecordValue(0, entry, i == 2);
  }
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{
                             {RT::SetValue, 0, 0}, {RT::SetValue, 1, 0}, {RT::SetValue, 7, 0}, {RT::SetValueEnd, 7, -1}}));
  EXPECT_EQ(rec.calls[0].oldValue, before);
  EXPECT_EQ(rec.calls[2].oldValue, nullptr);

  // A column outside the row fails after the growing; a row beyond the bound before anything.
  rec.calls.clear();
  EXPECT_THROW(obj.SetRecordValueFromServer("Bag", 9, 2, Box(Value(1)), true), IndexOutOfRangeException);
  EXPECT_EQ(obj.GetRecordRowNum("Bag"), 10);
  EXPECT_TRUE(rec.calls.empty());
  // A column without a declared type fails its conversion before anything changes.
  entry.set_row(12);
  entry.set_column(2);
  EXPECT_THROW(obj.SetRecordValue(0, entry, true), NotSupportedException);
  EXPECT_EQ(obj.GetRecordRowNum("Bag"), 10);
  EXPECT_THROW(obj.SetRecordValueFromServer("Gems", NetObject::MAX_RECORD_ROWS, 0, Box(Value(1)), false),
               ArgumentOutOfRangeException);
  EXPECT_EQ(obj.Records().count("Gems"), 0u);
}

TEST_F(NetObjectTest, RemoveAndClearServerRecords) {
  NetObject obj;
  RecRecorder rec;
  obj.RegisterRecordChange("Bag", rec.Callback());
  obj.RemoveRecordRow(0, 0);  // no record: nothing
  obj.ClearRecord(0);         // no record: the listener hears Clear anyway
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::Clear, -1, -1}}));

  obj.AddRecordRow(0, 1, 1, Datas({IntData(5), TextData("x")}));
  rec.calls.clear();
  const BoxedValue cell = obj.GetRecordValue("Bag", 1, 0);
  obj.RemoveRecordRow(0, 1);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0].type, RT::RemoveRow);
  ASSERT_TRUE(rec.calls[0].oldValue);
  auto removed = rec.calls[0].oldValue->AsObject<NetObject::Row>();
  ASSERT_TRUE(removed);
  EXPECT_EQ((*removed)[0], cell) << "the removed row itself";
  obj.RemoveRecordRow(0, 0);  // a gap row: removed, passed as null
  EXPECT_EQ(rec.calls.back().oldValue, nullptr);
  EXPECT_THROW(obj.RemoveRecordRow(0, 0), IndexOutOfRangeException);
}

TEST_F(NetObjectTest, RecordListenerIsOnePerName) {
  NetObject obj;
  RecRecorder a, b, unrelated;
  obj.RegisterRecordChange("Bag", a.Callback());
  obj.RegisterRecordChange("Bag", b.Callback());
  obj.ClearRecord(0);
  EXPECT_TRUE(a.calls.empty());
  EXPECT_EQ(b.calls.size(), 1u);
  obj.UnregisterRecordChange("Bag", unrelated.Callback());
  obj.ClearRecord(0);
  EXPECT_EQ(b.calls.size(), 1u);
  EXPECT_FALSE(obj.HasRecordListener("Bag"));
}

TEST_F(NetObjectTest, ReadersPreferClientThenServerThenDefaultRecords) {
  // Neither record: the REC_ reference attribute is left at 0.
  NetObject obj(std::int64_t{1}, 9201);
  EXPECT_EQ(obj.GetRecordRowNum("X"), 0);
  ASSERT_TRUE(obj.GetProperty("REC_X"));
  EXPECT_EQ(*obj.GetProperty("REC_X"), Value(std::int32_t{0}));
  EXPECT_EQ(obj.GetRecordValue("X", -1, 0), nullptr);

  // A REC_ attribute of another type fails the read.
  NetObject wrongType;
  wrongType.SetProperty("REC_X", Value(std::int64_t{3}));
  EXPECT_THROW(wrongType.GetRecordRowNum("X"), InvalidCastException);

  // The default record bound for the reference id.
  auto defaults = std::make_shared<ServerEngineDataManager::Record>(
      ServerEngineDataManager::Record{{Value(std::int32_t{1}), Value("d0")}, {Value(std::int32_t{2}), Value("d1")}});
  ServerEngineDataManager::BindDefaultRecord("DefRec9202", 7, defaults);
  NetObject withDefault;
  withDefault.SetProperty("REC_DefRec9202", Value(std::int32_t{7}));
  EXPECT_EQ(withDefault.GetRecordRowNum("DefRec9202"), 2);
  EXPECT_EQ(*withDefault.GetRecordValue("DefRec9202", 1, 1), Value("d1"));
  NetObject::Row cells;
  ASSERT_TRUE(withDefault.GetRecordRow("DefRec9202", 0, &cells));
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(*cells[0], Value(std::int32_t{1}));
  EXPECT_EQ(withDefault.GetRecordValue("DefRec9202", 1, 2), nullptr);

  // A server record shadows the default, a client record shadows both.
  withDefault.SetRecordValueFromServer("Bag", 0, 0, Box(Value(std::int32_t{50})), false);
  EXPECT_EQ(*withDefault.GetRecordValue("Bag", 0, 0), Value(std::int32_t{50}));
  withDefault.SetRecordValue("Bag", 0, 0, Box(Value(std::int32_t{60})));
  EXPECT_EQ(*withDefault.GetRecordValue("Bag", 0, 0), Value(std::int32_t{60}));
  EXPECT_EQ(withDefault.GetRecordRowNum("Bag"), 1);
  // GetRecordRow empties the caller's list even when it answers false.
  EXPECT_FALSE(withDefault.GetRecordRow("Bag", 5, &cells));
  EXPECT_TRUE(cells.empty());
}

TEST_F(NetObjectTest, CopiesShareValuesButNotRows) {
  NetObject src, dst;
  src.SetProperty("HP", Value(9));
  dst.SetProperty("Old", Value(1));
  PropRecorder rec;
  dst.RegisterPropertyChange(rec.Callback());
  NetObject::CopyProperties(dst, src);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(dst.PropTable().count("Old"), 0u);
  EXPECT_EQ(dst.GetProperty("HP"), src.GetProperty("HP"));

  src.AddRecordRow(0, 1, 1, Datas({IntData(1), TextData("a")}));
  src.SetRecordValue("Mine", 0, 0, Box(Value(3)));
  dst.SetRecordValue("Stale", 0, 0, Box(Value(4)));
  NetObject::CopyRecords(dst, src);
  EXPECT_EQ(dst.ClientRecords().count("Stale"), 0u);
  EXPECT_EQ(dst.Records().at("Bag")[0], nullptr) << "a gap row stays a gap row";
  EXPECT_NE(dst.Records().at("Bag")[1], src.Records().at("Bag")[1]) << "new rows";
  EXPECT_EQ(dst.GetRecordValue("Bag", 1, 1), src.GetRecordValue("Bag", 1, 1)) << "same cells";
  EXPECT_EQ(dst.GetRecordValue("Mine", 0, 0), src.GetRecordValue("Mine", 0, 0));
}

// ---- client records ----

TEST_F(NetObjectTest, ClientCellsGrowRecordAndRow) {
  NetObject obj;
  RecRecorder rec;
  obj.RegisterRecordChange("R", rec.Callback());
  const BoxedValue v = Box(Value("v"));
  obj.SetRecordValue("R", 2, 3, v);
  const auto& record = obj.ClientRecords().at("R");
  ASSERT_EQ(record.size(), 3u);
  EXPECT_EQ(record[0], nullptr);
  EXPECT_EQ(record[1], nullptr);
  ASSERT_EQ(record[2]->size(), 4u);
  EXPECT_EQ((*record[2])[3], v);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.Shape()[0], std::make_tuple(RT::SetValue, 2, 3));
  EXPECT_EQ(rec.calls[0].oldValue, nullptr);

  // A row of exactly two cells is padded to three for column 2.
  obj.AddRecordRow("P", 0, NetObject::Row{Box(Value(1)), Box(Value(2))});
  const BoxedValue third = Box(Value(3));
  obj.SetRecordValue("P", 0, 2, third);
  ASSERT_EQ(obj.ClientRecords().at("P")[0]->size(), 3u);
  EXPECT_EQ(obj.GetRecordValue("P", 0, 2), third);
  // Setting over a value hands the previous box to the listener.
  obj.SetRecordValue("R", 2, 3, Box(Value("w")));
  EXPECT_EQ(rec.calls.back().oldValue, v);

  // Bounds: refused before the record is made.
  EXPECT_THROW(obj.SetRecordValue("B", NetObject::MAX_RECORD_ROWS, 0, v), ArgumentOutOfRangeException);
  EXPECT_THROW(obj.SetRecordValue("B", 0, NetObject::MAX_RECORD_COLUMNS, v), ArgumentOutOfRangeException);
  EXPECT_THROW(obj.SetRecordValue("B", -1, 0, v), IndexOutOfRangeException);
  EXPECT_EQ(obj.ClientRecords().count("B"), 0u);
}

TEST_F(NetObjectTest, ClientRefreshFollowsOnlyAChange) {
  NetObject obj;
  RecRecorder rec;
  obj.RegisterRecordChange("R", rec.Callback());
  obj.OnClientRecordRefreshed("R");  // nothing listed yet
  EXPECT_FALSE(obj.ChangedClientRecords().has_value());

  obj.SetRecordValue("R", 0, 0, Box(Value(1)));
  obj.SetRecordValue("R", 0, 1, Box(Value(2)));
  EXPECT_EQ(*obj.ChangedClientRecords(), std::vector<std::string>{"R"});
  rec.calls.clear();
  obj.OnClientRecordRefreshed("R");
  obj.OnClientRecordRefreshed("R");
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::ClientRefresh, -1, -1}}));

  // Clearing an absent client record calls nothing and marks nothing.
  rec.calls.clear();
  obj.ClearRecord("Absent");
  EXPECT_TRUE(obj.ChangedClientRecords()->empty());
  obj.ClearRecord("R");
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::Clear, -1, -1}}));
  EXPECT_EQ(*obj.ChangedClientRecords(), std::vector<std::string>{"R"});
}

TEST_F(NetObjectTest, ClientRowOperations) {
  NetObject obj;
  RecRecorder rec;
  obj.RegisterRecordChange("R", rec.Callback());
  QuickList<Value> list;
  for (int i = 0; i < 6; ++i) list.Add(Value(std::int32_t{i}));

  // Overwriting needs an existing client record and row.
  EXPECT_FALSE(obj.SetRecordRow("R", 0, list, 0, 2));
  obj.AddRecordRow("R", list, 0, 2);
  obj.AddRecordRow("R", list, 2, 2);
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::AddRow, 0, -1}, {RT::AddRow, 1, -1}}));
  EXPECT_EQ(*obj.GetRecordValue("R", 1, 1), Value(std::int32_t{3}));
  EXPECT_FALSE(obj.SetRecordRow("R", 2, list, 0, 2));

  rec.calls.clear();
  obj.OnClientRecordRefreshed("R");  // forget the adds' mark
  rec.calls.clear();
  EXPECT_TRUE(obj.SetRecordRow("R", 0, list, 4, 2));
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::SetValue, 0, -1}}));
  EXPECT_EQ(*obj.GetRecordValue("R", 0, 0), Value(std::int32_t{4}));
  EXPECT_TRUE(obj.ChangedClientRecords()->empty()) << "overwriting a row does not mark";
  EXPECT_THROW(obj.SetRecordRow("R", 0, list, 0, 3), IndexOutOfRangeException) << "row shorter than count";
  EXPECT_THROW(obj.AddRecordRow("R", list, 7, 2), IndexOutOfRangeException) << "past the list's storage";

  // Insert with gap rows; remove marks even when it then fails.
  obj.AddRecordRow("G", 2, NetObject::Row{Box(Value(1))});
  EXPECT_EQ(obj.GetRecordRowNum("G"), 3);
  obj.OnClientRecordRefreshed("G");
  EXPECT_THROW(obj.RemoveRecordRow("G", 3), IndexOutOfRangeException);
  EXPECT_EQ(*obj.ChangedClientRecords(), std::vector<std::string>{"G"});
  obj.RemoveRecordRow("Absent", 0);  // nothing
  EXPECT_EQ(obj.ClientRecords().count("Absent"), 0u);
}

}  // namespace
}  // namespace kx
