/*
 * Checks three static lookup tables: default property rows by config id, default records by name
 * and id, and entity types by config id. A test binds an entry with a Bind call and reads it back
 * with the matching Get call; a miss gives a null Value or a null pointer, while a second bind of
 * the same key throws. Property rows are plain structs whose Fields() table maps a field name to a
 * member, so one lookup serves different row types. Bound rows and records stay shared with the
 * caller, so later changes show through the tables.
 */
#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "replica/ServerEngineDataManager.h"
#include "support/TestSupport.h"

namespace kx {
namespace {

// Covers two integer widths, a string, and a vector that is listed in the table yet reads as null.
struct ItemDefaults {
  std::int32_t Amount = 0;
  std::int64_t Big = 0;
  std::string Name;
  std::vector<std::int32_t> Slots;
  static const engine::FieldTable<ItemDefaults>& Fields() {
    // A function-local static is built once, on the first call, so later lookups reuse the same
    // table.
    static const auto table = engine::FieldTable<ItemDefaults>()
                                  .Add("Amount", &ItemDefaults::Amount)
                                  .Add("Big", &ItemDefaults::Big)
                                  .Add("Name", &ItemDefaults::Name)
                                  .Add("Slots", &ItemDefaults::Slots);
    return table;
  }
};

// A second row type, needed to show that an id already taken refuses a row of another type as
// well.
struct NpcDefaults {
  float Speed = 0;
  static const engine::FieldTable<NpcDefaults>& Fields() {
    static const auto table = engine::FieldTable<NpcDefaults>().Add("Speed", &NpcDefaults::Speed);
    return table;
  }
};

// The tables are process-wide and only grow, so each test uses ids and names no other test binds.
TEST(ServerEngineDataManager, NothingBoundAnswersNull) {
  // The offset turns the ids into 1000, 1005 and 999, which no test binds. The record lookup can
  // use the raw ids because "Bag" is bound under 9 and 10 alone.
  for (int id : {0, 5, -1}) {
    EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(id + 1000, "Amount").IsNull());
    EXPECT_EQ(ServerEngineDataManager::GetDefaultRecord("Bag", id), nullptr);
    EXPECT_EQ(ServerEngineDataManager::GetEntityTypeByConfigID(id + 1000), nullptr);
  }
}

TEST(ServerEngineDataManager, DefaultPropertiesReadByFieldName) {
  auto row = std::make_shared<ItemDefaults>();
  row->Amount = 3;
  // 2^40 does not fit in 32 bits, so a read that narrowed the field would change the value.
  row->Big = std::int64_t{1} << 40;
  row->Name = "sword";
  ServerEngineDataManager::BindDefaultProperty(5, row);

  Value amount = ServerEngineDataManager::GetDefaultProperty(5, "Amount");
  EXPECT_EQ(amount.Kind(), ValueKind::Int32);
  EXPECT_EQ(amount, Value(std::int32_t{3}));
  EXPECT_EQ(ServerEngineDataManager::GetDefaultProperty(5, "Big"), Value(std::int64_t{1} << 40));
  EXPECT_EQ(ServerEngineDataManager::GetDefaultProperty(5, "Name"), Value("sword"));
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(6, "Amount").IsNull());
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(5, "Missing").IsNull());
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(5, "amount").IsNull()) << "names match exactly";
  // Being listed in Fields() is not enough: a vector field answers null, just as an unknown name
  // does.
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(5, "Slots").IsNull());

  // The row is shared, not copied.
  row->Amount = 4;
  EXPECT_EQ(ServerEngineDataManager::GetDefaultProperty(5, "Amount"), Value(std::int32_t{4}));

  // A null row reads as null.
  ServerEngineDataManager::BindDefaultProperty(7, std::shared_ptr<ItemDefaults>());
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(7, "Amount").IsNull());
}

TEST(ServerEngineDataManager, DuplicateBindingsFailAndKeepTheEarlierOne) {
  auto first = std::make_shared<ItemDefaults>();
  first->Amount = 1;
  ServerEngineDataManager::BindDefaultProperty(20, first);
  auto second = std::make_shared<ItemDefaults>();
  second->Amount = 2;
  EXPECT_THROW(ServerEngineDataManager::BindDefaultProperty(20, second), ArgumentException);
  EXPECT_EQ(ServerEngineDataManager::GetDefaultProperty(20, "Amount"), Value(std::int32_t{1}));

  // Another row type for the same id fails too; the id keeps its first reader.
  auto npc = std::make_shared<NpcDefaults>();
  npc->Speed = 2.5f;
  EXPECT_THROW(ServerEngineDataManager::BindDefaultProperty(20, npc), ArgumentException);
  // A null here shows that the refused bind did not swap in the reader for NpcDefaults, the type
  // that does have a Speed field.
  EXPECT_TRUE(ServerEngineDataManager::GetDefaultProperty(20, "Speed").IsNull());
  ServerEngineDataManager::BindDefaultProperty(21, npc);
  EXPECT_EQ(ServerEngineDataManager::GetDefaultProperty(21, "Speed"), Value(2.5f));

  // Id 20 already has a property row, yet this bind succeeds: the same number may be used once in
  // each table.
  ServerEngineDataManager::BindEntityType(20, typeid(NpcDefaults));
  EXPECT_THROW(ServerEngineDataManager::BindEntityType(20, typeid(ItemDefaults)), ArgumentException);
  EXPECT_EQ(ServerEngineDataManager::GetEntityTypeByConfigID(20), &typeid(NpcDefaults));

  auto record = std::make_shared<ServerEngineDataManager::Record>();
  ServerEngineDataManager::BindDefaultRecord("Dup", 1, record);
  EXPECT_THROW(
      ServerEngineDataManager::BindDefaultRecord("Dup", 1, std::make_shared<ServerEngineDataManager::Record>()),
      ArgumentException);
  // This compares pointers, not contents: both records are empty, so comparing contents could not
  // tell which one was kept.
  EXPECT_EQ(ServerEngineDataManager::GetDefaultRecord("Dup", 1), record);
}

TEST(ServerEngineDataManager, DefaultRecordIsTheBoundListItself) {
  auto record = std::make_shared<ServerEngineDataManager::Record>();
  record->push_back({Value(std::int32_t{1}), Value("a")});
  ServerEngineDataManager::BindDefaultRecord("Bag", 9, record);
  ServerEngineDataManager::BindDefaultRecord("Bag", 10, std::make_shared<ServerEngineDataManager::Record>());
  EXPECT_EQ(ServerEngineDataManager::GetDefaultRecord("Bag", 11), nullptr);
  EXPECT_EQ(ServerEngineDataManager::GetDefaultRecord("Other", 9), nullptr);

  // Appending through the returned pointer changes the default for later readers, so a caller that
  // wants its own list must copy it first.
  ServerEngineDataManager::GetDefaultRecord("Bag", 9)->push_back({Value(std::int32_t{2}), Value("b")});
  auto again = ServerEngineDataManager::GetDefaultRecord("Bag", 9);
  // Stops the test if the row is missing, because the next line indexes row 1 without a bounds
  // check.
  ASSERT_EQ(again->size(), 2u);
  EXPECT_EQ((*again)[1][1], Value("b"));
  EXPECT_EQ(again, record);
}

// The tables are class-level: they work whether or not the manager object exists, and creating it
// leaves them as they were.
class ServerEngineDataManagerInstance : public kxtest::EngineTest {};

TEST_F(ServerEngineDataManagerInstance, CreatingTheManagerKeepsTheTables) {
  // Binding comes before the first use of Instance() in this test, so a constructor that reset the
  // tables would lose id 30.
  ServerEngineDataManager::BindEntityType(30, typeid(int));
  ASSERT_NE(ServerEngineDataManager::Instance(), nullptr);
  EXPECT_EQ(ServerEngineDataManager::GetEntityTypeByConfigID(30), &typeid(int));
}

}  // namespace
}  // namespace kx
