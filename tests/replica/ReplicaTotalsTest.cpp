// The replica's totals across all objects (objects, attributes, record cells, view slots): a change
// beyond one fails before anything changes and the room comes back when what held it goes; rows
// hold what was filled, not the declared width; a change message is checked whole; row ranges move
// once.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "replica/NetObject.h"
#include "replica/NetView.h"
#include "ReplicaTestSupport.h"
#include "support/TestSupport.h"

namespace kx {
namespace {

using namespace kxtest::replica;
using RT = NetObjectRecordChangeTypes;

constexpr int kBag = 0;    // DWORD, STRING
constexpr int kShort = 1;  // 3 columns, only the first typed
constexpr int kWide = 4;   // declared here: the widest row a record may have, one typed column

class ReplicaTotalsTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DeclareTestTables();
    // The test tables again, with a record of the widest rows after them.
    NetObject::RecEntries recs(NetObject::RecordTable().begin(), NetObject::RecordTable().end());
    auto* wide = recs.Add();
    wide->set_recname("Wide");
    wide->set_reccolcnt(NetObject::MAX_RECORD_COLUMNS);
    wide->add_reccoltypes(KXEngineProtocol::DWORD);
    NetObject::DeclareRecords(recs);
    cellsAtStart = NetObject::TotalRecordCells();
  }

  static KXEngineProtocol::SetRecEntry Cell(std::int32_t row, std::int32_t col, KXEngineProtocol::VarData value) {
    KXEngineProtocol::SetRecEntry e;
    e.set_row(row);
    e.set_column(col);
    *e.mutable_attrvalue() = std::move(value);
    return e;
  }
  static NetObject::SetRecEntries Cells(std::vector<KXEngineProtocol::SetRecEntry> cells) {
    NetObject::SetRecEntries out;
    for (auto& c : cells) *out.Add() = std::move(c);
    return out;
  }

  std::int64_t cellsAtStart = 0;
};

TEST_F(ReplicaTotalsTest, ObjectsBeyondTheTotalAreRefusedUntilOneGoes) {
  std::vector<std::unique_ptr<NetObject>> held;
  while (NetObject::LiveObjects() < NetObject::MAX_OBJECTS) held.push_back(std::make_unique<NetObject>());
  EXPECT_THROW(NetObject(std::int64_t{1}), ArgumentOutOfRangeException);
  EXPECT_THROW(NetView(std::int64_t{2}, 4), ArgumentOutOfRangeException);
  EXPECT_EQ(NetObject::LiveObjects(), NetObject::MAX_OBJECTS);
  EXPECT_EQ(NetView::TotalViewSlots(), 0);  // the refused view took no slots either
  held.pop_back();
  NetObject again(std::int64_t{3});
  EXPECT_EQ(again.ID(), 3);
}

// Attributes: the server's list that would add names past the total changes nothing; names an
// object holds already are still set; defaults kept on reading are never refused; the room comes
// back with the objects that held it.
TEST_F(ReplicaTotalsTest, AttributesAcrossObjectsAreBoundedAndComeBackWhenObjectsGo) {
  const BoxedValue shared = Box(Value(std::int32_t{7}));
  std::vector<std::unique_ptr<NetObject>> fillers;
  const auto room = [] { return NetObject::MAX_TOTAL_ATTRIBUTES - NetObject::TotalAttributes(); };
  NetObject holder(std::int64_t{1});
  holder.SetProperites(Attrs({{0, IntData(5)}}));  // HP
  while (room() > 0) {
    fillers.push_back(std::make_unique<NetObject>(static_cast<std::int64_t>(100 + fillers.size())));
    const std::int64_t n = std::min<std::int64_t>(room(), 1 << 16);
    for (std::int64_t i = 0; i < n; ++i) fillers.back()->SetProperty("k" + std::to_string(i), shared);
  }
  ASSERT_EQ(NetObject::TotalAttributes(), NetObject::MAX_TOTAL_ATTRIBUTES);

  NetObject fresh(std::int64_t{2});
  int calls = 0;
  fresh.RegisterPropertyChange(NetObjectPropChangeCallback::FromFunction(
      [&](NetObject&, const std::string&, const BoxedValue&, const BoxedValue&) { ++calls; }));
  // HP and Name: two new names, refused before the first entry.
  EXPECT_THROW(fresh.SetProperites(Attrs({{0, IntData(1)}, {1, TextData("n")}})),
               ArgumentOutOfRangeException);
  EXPECT_FALSE(fresh.HasProperty("HP"));
  EXPECT_EQ(calls, 0);
  // The same names again on the object that holds one of them: HP only is already there.
  EXPECT_THROW(holder.SetProperites(Attrs({{0, IntData(6)}, {1, TextData("n")}})),
               ArgumentOutOfRangeException);
  EXPECT_EQ(holder.GetProperty("HP")->Get<std::int32_t>(), 5);
  holder.SetProperites(Attrs({{0, IntData(6)}, {0, IntData(8)}}));
  EXPECT_EQ(holder.GetProperty("HP")->Get<std::int32_t>(), 8);
  EXPECT_EQ(NetObject::TotalAttributes(), NetObject::MAX_TOTAL_ATTRIBUTES);

  // A default kept on reading is the object's own business.
  EXPECT_EQ(fresh.GetProperty<std::int32_t>("Amount", 1), 1);
  EXPECT_EQ(NetObject::TotalAttributes(), NetObject::MAX_TOTAL_ATTRIBUTES + 1);

  fillers.pop_back();
  fresh.SetProperites(Attrs({{0, IntData(1)}, {1, TextData("n")}}));
  EXPECT_EQ(fresh.GetProperty("Name")->Get<std::string>(), "n");
  EXPECT_EQ(calls, 2);
  fillers.clear();
  const std::int64_t left = NetObject::TotalAttributes();
  {
    NetObject gone(std::int64_t{3});
    gone.SetProperites(Attrs({{2, IntData(4)}}));
    EXPECT_EQ(NetObject::TotalAttributes(), left + 1);
  }
  EXPECT_EQ(NetObject::TotalAttributes(), left);
}

TEST_F(ReplicaTotalsTest, RecordCellsAcrossObjectsAreBoundedAndComeBackWhenRowsGo) {
  // Each object's farthest row: gap rows before it weigh one each, the row its one cell and one.
  const std::int32_t last = NetObject::MAX_RECORD_ROWS - 1;
  const std::int64_t perObject = NetObject::MAX_RECORD_ROWS + 1;
  std::vector<std::unique_ptr<NetObject>> objects;
  while (NetObject::TotalRecordCells() + perObject <= NetObject::MAX_TOTAL_RECORD_CELLS) {
    objects.push_back(std::make_unique<NetObject>(static_cast<std::int64_t>(objects.size())));
    objects.back()->SetRecordValueFromServer("Gems", last, 0, Box(Value(std::int64_t{1})), false);
  }
  ASSERT_GT(objects.size(), 2u);
  EXPECT_EQ(NetObject::TotalRecordCells(), cellsAtStart + perObject * static_cast<std::int64_t>(objects.size()));
  // The rest of the room in a client record: the total is reached exactly.
  NetObject filler;
  const std::int64_t room = NetObject::MAX_TOTAL_RECORD_CELLS - NetObject::TotalRecordCells();
  if (room >= 2) filler.SetRecordValue("Fill", static_cast<std::int32_t>(room - 2), 0, Box(Value(1)));
  ASSERT_EQ(NetObject::TotalRecordCells(), NetObject::MAX_TOTAL_RECORD_CELLS);

  NetObject one(std::int64_t{99});
  RecRecorder rec;
  one.RegisterRecordChange("Gems", rec.Callback());
  EXPECT_THROW(one.SetRecordValueFromServer("Gems", last, 0, Box(Value(std::int64_t{1})), true),
               ArgumentOutOfRangeException);
  EXPECT_THROW(one.AddRecordRow(2, 0, 1, Datas({IntData(1)})), ArgumentOutOfRangeException);
  EXPECT_THROW(one.SetRecordValue("Mine", last, 0, Box(Value(1))), ArgumentOutOfRangeException);
  EXPECT_TRUE(one.Records().empty());
  EXPECT_TRUE(one.ClientRecords().empty());
  EXPECT_TRUE(rec.calls.empty());

  // A record cleared, an object gone, and the room is there again.
  objects.back()->ClearRecord(2);
  one.SetRecordValueFromServer("Gems", last, 0, Box(Value(std::int64_t{1})), true);
  objects.front().reset();
  one.AddRecordRow(kBag, 0, 1, Datas({IntData(1), TextData("x")}));
  EXPECT_EQ(one.GetRecordRowNum("Bag"), 1);
  objects.clear();
  one.ClearRecord(2);
  one.ClearRecord(kBag);
  filler.ClearRecord("Fill");
  EXPECT_EQ(NetObject::TotalRecordCells(), cellsAtStart);
}

TEST_F(ReplicaTotalsTest, ASparseChangeCostsWhatItSetsNotTheDeclaredWidth) {
  NetObject obj;
  obj.SetRecordValueFromServer("Wide", 5, 0, Box(Value(std::int32_t{7})), true);
  ASSERT_TRUE(obj.Records().at("Wide")[5]);
  EXPECT_EQ(obj.Records().at("Wide")[5]->size(), 1u);
  EXPECT_EQ(NetObject::TotalRecordCells(), cellsAtStart + 5 + 2);
  // Readers still see the declared width: empty cells beyond what was set.
  NetObject::Row cells;
  ASSERT_TRUE(obj.GetRecordRow("Wide", 5, &cells));
  EXPECT_EQ(cells.size(), static_cast<std::size_t>(NetObject::MAX_RECORD_COLUMNS));
  EXPECT_EQ(obj.GetRecordValue("Wide", 5, 900), nullptr);
  // A later cell of the row grows it to that cell only.
  obj.SetRecordValueFromServer("Wide", 5, 2, Box(Value(std::int32_t{8})), true);
  EXPECT_EQ(obj.Records().at("Wide")[5]->size(), 3u);
  EXPECT_EQ(obj.GetRecordValue("Wide", 5, 2)->Get<std::int32_t>(), 8);
}

TEST_F(ReplicaTotalsTest, AChangeMessageIsCheckedWholeBeforeItsFirstEntry) {
  NetObject obj;
  obj.AddRecordRow(kBag, 0, 1, Datas({IntData(1), TextData("a")}));
  RecRecorder rec;
  obj.RegisterRecordChange("Bag", rec.Callback());
  obj.RegisterRecordChange("Short", rec.Callback());
  struct Case {
    const char* name;
    int record;
    NetObject::SetRecEntries cells;
  };
  const Case cases[] = {
      {"a column beyond the record", kBag, Cells({Cell(0, 0, IntData(9)), Cell(0, 2, IntData(9))})},
      {"a negative column", kBag, Cells({Cell(0, 0, IntData(9)), Cell(0, -1, IntData(9))})},
      {"a row beyond the bound", kBag, Cells({Cell(0, 0, IntData(9)), Cell(NetObject::MAX_RECORD_ROWS, 0, IntData(9))})},
      {"a negative row", kBag, Cells({Cell(0, 0, IntData(9)), Cell(-1, 0, IntData(9))})},
      {"a column of no declared type", kShort, Cells({Cell(0, 0, IntData(9)), Cell(3, 1, IntData(9))})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(obj.SetRecordValues(c.record, c.cells), Exception);
    EXPECT_EQ(obj.GetRecordValue("Bag", 0, 0)->Get<std::int32_t>(), 1);
    EXPECT_EQ(obj.GetRecordRowNum("Bag"), 1);
    EXPECT_EQ(obj.Records().count("Short"), 0u);
    EXPECT_TRUE(rec.calls.empty());
  }
  EXPECT_THROW(obj.SetRecordValues(9, Cells({Cell(0, 0, IntData(9))})), IndexOutOfRangeException);

  // A sound message sets every entry and ends once, on the last entry's row.
  obj.SetRecordValues(kBag, Cells({Cell(0, 0, IntData(2)), Cell(3, 1, TextData("d"))}));
  EXPECT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>{{RT::SetValue, 0, 0}, {RT::SetValue, 3, 1},
                                                                {RT::SetValueEnd, 3, -1}}));
  EXPECT_EQ(obj.GetRecordValue("Bag", 3, 1)->Get<std::string>(), "d");
}

TEST_F(ReplicaTotalsTest, ARangeOfClientRowsLeavesInOneMoveAndEachRemovalIsHeard) {
  NetObject obj;
  for (int r = 0; r < 5; ++r) obj.SetRecordValue("Mine", r, 0, Box(Value(r)));
  const std::vector<BoxedValue> cells = {obj.GetRecordValue("Mine", 1, 0), obj.GetRecordValue("Mine", 2, 0),
                                         obj.GetRecordValue("Mine", 3, 0)};
  RecRecorder rec;
  obj.RegisterRecordChange("Mine", rec.Callback());
  obj.RemoveRecordRows("Mine", 1, 3);
  EXPECT_EQ(obj.GetRecordRowNum("Mine"), 2);
  EXPECT_EQ(obj.GetRecordValue("Mine", 1, 0)->Get<int>(), 4);
  ASSERT_EQ(rec.Shape(), (std::vector<std::tuple<RT, int, int>>(3, {RT::RemoveRow, 1, -1})));
  for (std::size_t i = 0; i < 3; ++i) {
    const auto row = rec.calls[i].oldValue->AsObject<NetObject::Row>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)[0], cells[i]) << "the removed row itself, in order";
  }
  // Past the end: the rows there were go, then the error, as one removal at a time would give.
  rec.calls.clear();
  EXPECT_THROW(obj.RemoveRecordRows("Mine", 1, 4), IndexOutOfRangeException);
  EXPECT_EQ(obj.GetRecordRowNum("Mine"), 1);
  EXPECT_EQ(rec.calls.size(), 1u);
  obj.RemoveRecordRows("Other", 0, 2);  // no such client record: nothing
  EXPECT_EQ(NetObject::TotalRecordCells(), cellsAtStart + 2);
}

TEST_F(ReplicaTotalsTest, ViewSlotsAcrossViewsAreBoundedAndComeBackWithTheView) {
  std::vector<std::unique_ptr<NetView>> views;
  const std::int64_t before = NetView::TotalViewSlots();
  while (NetView::TotalViewSlots() + NetView::MAX_VIEW_SLOTS <= NetView::MAX_TOTAL_VIEW_SLOTS) {
    views.push_back(std::make_unique<NetView>(static_cast<std::int64_t>(views.size()), NetView::MAX_VIEW_SLOTS));
  }
  EXPECT_THROW(NetView(std::int64_t{100}, NetView::MAX_VIEW_SLOTS), ArgumentOutOfRangeException);
  // A far slot of a full-sized view is usable; its neighbours read empty.
  auto item = std::make_shared<NetObject>(std::int64_t{0}, 5);
  views[0]->AddViewObject(NetView::MAX_VIEW_SLOTS, item);
  EXPECT_EQ(views[0]->GetViewObject(NetView::MAX_VIEW_SLOTS), item);
  EXPECT_EQ(views[0]->GetViewObject(NetView::MAX_VIEW_SLOTS - 1), nullptr);
  views[0]->MoveViewObject(NetView::MAX_VIEW_SLOTS, 1);
  EXPECT_EQ(views[0]->IndexOf(item.get()), 1);
  views.pop_back();
  NetView again(std::int64_t{100}, NetView::MAX_VIEW_SLOTS);
  EXPECT_EQ(again.GetViewObject(NetView::MAX_VIEW_SLOTS), nullptr);
  views.clear();
  EXPECT_EQ(NetView::TotalViewSlots(), before + NetView::MAX_VIEW_SLOTS);
}

}  // namespace
}  // namespace kx
