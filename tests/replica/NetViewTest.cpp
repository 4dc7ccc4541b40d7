/*
 * Drives a NetView, a row of numbered slots holding shared NetObjects, and checks what it reports:
 * slot contents, amounts per configuration, change notifications and the listeners it leaves on
 * objects. The fixture declares the attribute tables, then registers a recorder, so its tests
 * start with a five-slot view whose notifications collect in rec. Tests change slots or an
 * object's Amount and compare the view's answers with the recorded calls.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "core/Exceptions.h"
#include "replica/NetView.h"
#include "ReplicaTestSupport.h"
#include "support/TestSupport.h"

namespace kx {
namespace {

using namespace kxtest::replica;

// For an Add, index0 is the slot and index1 is -1; for a Move they are the source and target
// slots, and value is null.
struct ViewCall {
  NetViewChangeTypes type;
  int index0;
  int index1;
  std::shared_ptr<NetObject> value;
};

struct ViewRecorder {
  std::vector<ViewCall> calls;
  void On(NetView&, NetViewChangeTypes type, std::int32_t i0, std::int32_t i1, const std::shared_ptr<NetObject>& v) {
    calls.push_back({type, i0, i1, v});
  }
  // Bound to this recorder's address, so the recorder has to stay in place while a view may still
  // call it.
  NetViewChangeCallback Callback() { return NetViewChangeCallback(this, &ViewRecorder::On); }
};

// Without an amount the property stays unset rather than zero, a case the view counts as 1.
std::shared_ptr<NetObject> Item(std::int32_t configID, std::optional<std::int32_t> amount = std::nullopt) {
  auto obj = std::make_shared<NetObject>(std::int64_t{6}, configID);
  if (amount) obj->SetProperty("Amount", Value(*amount));
  return obj;
}

class NetViewTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Server entries name attributes by index, so the tables must be declared before a test uses
    // index 3 for Amount.
    DeclareTestTables();
    view.RegisterViewChange(rec.Callback());
  }
  NetView view{6, 5};
  ViewRecorder rec;
};

TEST_F(NetViewTest, CapacityIsBoundedBeforeTheSlotsAreMade) {
  for (int capacity : {-1, NetView::MAX_VIEW_SLOTS + 1, 1 << 30}) {
    EXPECT_THROW(NetView(1, capacity), ArgumentOutOfRangeException) << capacity;
  }
  NetView largest(1, NetView::MAX_VIEW_SLOTS);
  EXPECT_EQ(largest.Capacity(), NetView::MAX_VIEW_SLOTS);
  NetView empty(1, 0);
  // Reading is lenient at both ends: slot 0 and slot 1, which is past a capacity of 0, give null
  // instead of throwing.
  EXPECT_EQ(empty.GetViewObject(0), nullptr);
  EXPECT_EQ(empty.GetViewObject(1), nullptr);
}

TEST_F(NetViewTest, AddOutsideTheSlotsChangesNothing) {
  auto obj = Item(10, 3);
  // Usable slots are 1 to 5, so 6 is the first index past the end; adding there is silently
  // ignored, while removing there throws.
  for (int index : {0, -1, 6}) view.AddViewObject(index, obj);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(view.CountViewObject(), 0);
  EXPECT_EQ(view.CountViewObjectConfigID(10), 0);
  // A rejected object must not be subscribed to either, or its later amount changes would reach
  // the counts.
  EXPECT_EQ(obj->PropertyListenerCount(), 0u);
}

TEST_F(NetViewTest, AmountsAreCountedPerConfiguration) {
  auto three = Item(10, 3);
  auto none = Item(10);
  view.AddViewObject(1, three);
  view.AddViewObject(2, none);
  // 3 from the first object plus 1 for the one without an Amount.
  EXPECT_EQ(view.CountViewObjectConfigID(10), 4);
  ASSERT_TRUE(none->GetProperty("Amount"));
  EXPECT_EQ(*none->GetProperty("Amount"), Value(std::int32_t{1})) << "the read left Amount = 1";
  EXPECT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[1].type, NetViewChangeTypes::Add);
  EXPECT_EQ(rec.calls[1].index0, 2);
  EXPECT_EQ(rec.calls[1].index1, -1);
  EXPECT_EQ(rec.calls[1].value, none);
  EXPECT_EQ(view.IndexOf(none.get()), 2);

  // The server changes an amount from 3 to 5; other attributes are ignored.
  three->SetProperites(Attrs({{3, IntData(5)}, {0, IntData(99)}}));
  // The total moves by the difference: 4 - 3 + 5 = 6.
  EXPECT_EQ(view.CountViewObjectConfigID(10), 6);

  // The Amount the read stored is the old value of the server's first one.
  auto later = std::make_shared<NetObject>(std::int64_t{6}, 11);
  view.AddViewObject(3, later);  // counts 1 and stores Amount = 1
  EXPECT_EQ(view.CountViewObjectConfigID(11), 1);
  later->SetProperites(Attrs({{3, IntData(4)}}));
  // 1 - 1 + 4 = 4; were the stored default not taken as the old value, the total would come to 5.
  EXPECT_EQ(view.CountViewObjectConfigID(11), 4);

  // Removing more than is counted leaves 0, and the view stops following the removed object.
  NetObject bigger;
  bigger.SetProperty("Amount", Value(std::int32_t{50}));
  NetObject::CopyProperties(*three, bigger);  // changes the amount without telling the view
  // The count is still 6 here while the first object's Amount is 50: this removal takes 1 and
  // leaves 5, and the next would give 5 - 50, which is held at 0.
  view.RemoveViewObject(2);
  view.RemoveViewObject(1);
  EXPECT_EQ(view.CountViewObjectConfigID(10), 0);
  EXPECT_EQ(three->PropertyListenerCount(), 0u);
  three->SetProperty("Amount", Value(std::int32_t{7}));
  EXPECT_EQ(view.CountViewObjectConfigID(10), 0);
  EXPECT_EQ(view.IndexOf(three.get()), -1);
  EXPECT_EQ(view.IndexOf(later.get()), 3) << "objects added after a removed one keep their slots";
  EXPECT_EQ(view.CountViewObject(), 1);
  EXPECT_EQ(rec.calls.back().type, NetViewChangeTypes::Remove);
  EXPECT_EQ(rec.calls.back().value, three);
}

TEST_F(NetViewTest, AmountOfAnotherTypeFails) {
  auto obj = std::make_shared<NetObject>(std::int64_t{6}, 12);
  obj->SetProperty("Amount", Value(std::int16_t{2}));
  // An Amount must hold exactly a 32-bit integer; a narrower one is not widened.
  EXPECT_THROW(view.AddViewObject(1, obj), InvalidCastException);
  auto good = Item(12, 2);
  view.AddViewObject(2, good);
  // The view's listener makes the same check, and its exception comes out through SetProperty to
  // the caller.
  EXPECT_THROW(good->SetProperty("Amount", Value(std::int64_t{3})), InvalidCastException);
}

TEST_F(NetViewTest, RemovingAndMovingSlots) {
  auto obj = Item(10, 1);
  view.AddViewObject(2, obj);
  // Drops the Add above so that later checks see only what follows.
  rec.calls.clear();

  view.RemoveViewObject(0);  // slot 0 is always empty
  view.RemoveViewObject(4);  // an empty slot
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_THROW(view.RemoveViewObject(6), IndexOutOfRangeException);
  EXPECT_THROW(view.RemoveViewObject(-1), IndexOutOfRangeException);

  // In turn: empty source slot 0, target slot 0, a slot onto itself, a target past the end, a
  // source past the end. None throws or notifies.
  for (auto [from, to] : {std::pair{0, 2}, {2, 0}, {2, 2}, {2, 6}, {6, 2}}) view.MoveViewObject(from, to);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(view.GetViewObject(2), obj);

  view.MoveViewObject(2, 5);
  EXPECT_EQ(view.GetViewObject(2), nullptr);
  EXPECT_EQ(view.GetViewObject(5), obj);
  EXPECT_EQ(view.IndexOf(obj.get()), 5);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(std::make_tuple(rec.calls[0].type, rec.calls[0].index0, rec.calls[0].index1),
            std::make_tuple(NetViewChangeTypes::Move, 2, 5));
  EXPECT_EQ(rec.calls[0].value, nullptr);

  // A swap gives both objects their new slots; the counts stay.
  auto other = Item(10, 2);
  view.AddViewObject(1, other);
  view.MoveViewObject(5, 1);
  EXPECT_EQ(view.IndexOf(obj.get()), 1);
  EXPECT_EQ(view.IndexOf(other.get()), 5);
  EXPECT_EQ(view.CountViewObjectConfigID(10), 3);
}

TEST_F(NetViewTest, AddingOverAnOccupiedSlotKeepsTheEarlierObjectCounted) {
  auto first = Item(10, 2);
  auto second = Item(10, 3);
  view.AddViewObject(1, first);
  view.AddViewObject(1, second);
  EXPECT_EQ(view.GetViewObject(1), second);
  // Totals follow the objects added, not the slots filled: two objects and 2 + 3 = 5, though slot
  // 1 shows only the second.
  EXPECT_EQ(view.CountViewObject(), 2);
  EXPECT_EQ(view.CountViewObjectConfigID(10), 5);
  EXPECT_EQ(first->PropertyListenerCount(), 1u);
}

TEST_F(NetViewTest, Enumerations) {
  NetView small(7, 3);
  std::vector<std::pair<int, std::shared_ptr<NetObject>>> seen;
  auto collect = [&](std::int32_t index, const std::shared_ptr<NetObject>& obj) {
    seen.emplace_back(index, obj);
    // Returning true asks for the next slot; false ends the enumeration.
    return true;
  };
  small.EnumerateOcuppied(collect);
  // With nothing occupied the callback still runs once, with index 0 and null.
  EXPECT_EQ(seen, (decltype(seen){{0, nullptr}}));

  auto obj = Item(10);
  small.AddViewObject(2, obj);
  seen.clear();
  small.EnumerateAll(collect);
  // Slots come in order from 1 to the capacity, empty ones included, and slot 0 is left out.
  EXPECT_EQ(seen, (decltype(seen){{1, nullptr}, {2, obj}, {3, nullptr}}));

  int calls = 0;
  small.EnumerateAll([&](std::int32_t, const std::shared_ptr<NetObject>&) { return ++calls > 5; });
  // The first call returns 1 > 5, which is false, so the walk ends there.
  EXPECT_EQ(calls, 1);

  // Occupied slots in the order the objects were first added, not by slot.
  auto first = Item(10);
  small.AddViewObject(3, first);
  small.MoveViewObject(3, 1);
  seen.clear();
  small.EnumerateOcuppied(collect);
  // The move from 3 to 1 changes the reported slot but not the object's place in the order.
  EXPECT_EQ(seen, (decltype(seen){{2, obj}, {1, first}}));
}

TEST_F(NetViewTest, OneViewListener) {
  ViewRecorder second;
  // The view keeps one listener, so this replaces the fixture's recorder.
  view.RegisterViewChange(second.Callback());
  view.AddViewObject(1, Item(10));
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(second.calls.size(), 1u);
  ViewRecorder unrelated;
  // The argument is not matched against the registered callback: passing another recorder's still
  // silences the second one.
  view.UnregisterViewChange(unrelated.Callback());
  view.AddViewObject(2, Item(10));
  EXPECT_EQ(second.calls.size(), 1u);
}

TEST(NetViewLifetime, ObjectsOutlivingTheirViewStaySafe) {
  auto obj = std::make_shared<NetObject>(std::int64_t{6}, 10);
  {
    NetView view(6, 2);
    view.AddViewObject(1, obj);
  }
  // The view's end does not unsubscribe it, so the object keeps the listener and will still call
  // it.
  EXPECT_EQ(obj->PropertyListenerCount(), 1u);
  obj->SetProperty("Amount", Value(std::int32_t{9}));  // the listener left behind does nothing
  EXPECT_EQ(*obj->GetProperty("Amount"), Value(std::int32_t{9}));
}

}  // namespace
}  // namespace kx
