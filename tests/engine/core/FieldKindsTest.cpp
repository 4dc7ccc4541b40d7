// Field tables beyond the JSON scalars: unsigned 64-bit fields, opaque fields that readers know by
// name but never fill, the readable type names, and the built-in resources by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/FieldTable.h"
#include "engine/core/JsonUtility.h"
#include "engine/assets/TextAsset.h"
#include "support/TestSupport.h"

namespace fieldkinds {

// Busy is 1 and Idle is 0, so a stray write of 0 into a Busy field would be noticed.
enum class Phase { Idle, Busy };

// The two opaque fields sit between ordinary ones, so "after" shows that writing and reading carry
// on past them. It lives in a named namespace because the type name is compared as
// "fieldkinds::Phase".
struct Record {
  std::uint64_t big = 0;
  Phase phase = Phase::Idle;
  std::shared_ptr<int> handle;
  std::int32_t after = 0;

  static const engine::FieldTable<Record>& Fields() {
    // Built once, on first use, and returned by reference, so the FieldInfo pointers from Find
    // stay usable after the call.
    static const auto table = engine::FieldTable<Record>()
                                  .Add("big", &Record::big)
                                  .AddOpaque("phase", &Record::phase)
                                  .AddOpaque("handle", &Record::handle)
                                  .Add("after", &Record::after);
    return table;
  }
};

}  // namespace fieldkinds

namespace {

using fieldkinds::Phase;
using fieldkinds::Record;

TEST(FieldKinds, UnsignedSixtyFourBitFieldsRoundTripThroughJson) {
  // The first two values lie above the signed 64-bit maximum, the second by exactly one, so a
  // detour through a signed integer would show. A fraction is fine when it is zero: 4.0 reads as
  // 4.
  const struct {
    const char* json;
    std::uint64_t expected;
  } cases[] = {
      {R"({"big": 18446744073709551615})", std::numeric_limits<std::uint64_t>::max()},
      {R"({"big": 9223372036854775808})", 9223372036854775808ull},
      {R"({"big": 42})", 42},
      {R"({"big": 4.0})", 4},
      {R"({"big": -1})", 7},   // out of range: skipped
      {R"({"big": 1.5})", 7},  // not whole: skipped
      {R"({"big": "1"})", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Record r;
    // A value that no accepted case produces, so finding 7 afterwards means the field was left
    // alone.
    r.big = 7;
    engine::JsonUtility::FromJsonOverwrite(c.json, r);
    EXPECT_EQ(r.big, c.expected);
  }
  Record r;
  // A detour through a double would round this up to 2^64, so the round trip shows that all 64
  // bits are kept.
  r.big = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(engine::JsonUtility::FromJson<Record>(engine::JsonUtility::ToJson(r)).big, r.big);
}

TEST(FieldKinds, OpaqueFieldsAreKnownByNameButNeverFilled) {
  Record r;
  r.phase = Phase::Busy;
  // Written as null, skipped when read; the fields around them work as usual.
  EXPECT_EQ(engine::JsonUtility::ToJson(r), R"({"big":0,"phase":null,"handle":null,"after":0})");
  engine::JsonUtility::FromJsonOverwrite(R"({"phase": 0, "handle": 5, "after": 3})", r);
  EXPECT_EQ(r.phase, Phase::Busy);
  EXPECT_EQ(r.handle, nullptr);
  EXPECT_EQ(r.after, 3);

  // The table's name is lower case, so this finds it only because case is ignored.
  const engine::FieldInfo* phase = Record::Fields().Find("PHASE", engine::NameMatch::IgnoreCase);
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->Kind(), engine::FieldKind::Opaque);
  EXPECT_EQ(phase->type->TypeName(), "fieldkinds::Phase");
  EXPECT_EQ(Record::Fields().Find("big")->Kind(), engine::FieldKind::UInt64);
  EXPECT_EQ(Record::Fields().Find("after")->type->TypeName(), "int");
}

class BuiltinResourcesTest : public kxtest::EngineTest {
 protected:
  // The catalogue is static and a factory below captures a local by reference, so entries must be
  // gone before another test could load them.
  void TearDown() override {
    engine::BuiltinResources::Clear();
    EngineTest::TearDown();
  }
};

TEST_F(BuiltinResourcesTest, ResourcesAreMadeOnFirstLoadAndAgainAfterTheyAreDestroyed) {
  int made = 0;
  // The factory counts its runs, which tells a cached object from a newly made one.
  engine::BuiltinResources::Add("note", [&]() -> engine::Object* {
    ++made;
    return engine::Object::New<engine::TextAsset>("built in");
  });
  EXPECT_TRUE(engine::BuiltinResources::Contains("note"));
  auto* note = engine::BuiltinResources::Load<engine::TextAsset>("note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetText(), "built in");
  // The factory never names the object, so the name must come from the catalogue entry.
  EXPECT_EQ(note->GetName(), "note");
  EXPECT_EQ(engine::BuiltinResources::Load<engine::TextAsset>("note"), note);
  EXPECT_EQ(made, 1);
  // Another type, an unknown name: nothing.
  EXPECT_EQ(engine::BuiltinResources::Load<engine::DataAsset>("note"), nullptr);
  EXPECT_EQ(engine::BuiltinResources::Load<engine::TextAsset>("other"), nullptr);

  // Destroying the object doesn't remove the entry: the next load notices that its object is gone
  // and runs the factory a second time.
  engine::Object::DestroyImmediate(note);
  ASSERT_NE(engine::BuiltinResources::Load<engine::TextAsset>("note"), nullptr);
  EXPECT_EQ(made, 2);

  // Data records by registered class name; an unknown class gives nothing.
  engine::BuiltinResources::AddData("settings", "DataAsset", R"({"volume": 3})");
  auto* data = engine::BuiltinResources::Load<engine::DataAsset>("settings");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetJson(), R"({"volume": 3})");
  engine::BuiltinResources::AddData("ghost", "NoSuchClass", "{}");
  // Contains only says that an entry is registered. The unknown class shows up at load time, as a
  // null result.
  EXPECT_TRUE(engine::BuiltinResources::Contains("ghost"));
  EXPECT_EQ(engine::BuiltinResources::Load("ghost", engine::AssetType::Any()), nullptr);
  engine::BuiltinResources::Remove("settings");
  EXPECT_FALSE(engine::BuiltinResources::Contains("settings"));
}

}  // namespace
