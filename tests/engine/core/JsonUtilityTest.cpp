/*
 * Turns records into JSON text and back, and checks which values survive, which are refused and
 * what a refusal leaves behind. A record exposes its members through a static Fields() table that
 * pairs a name with a member pointer, and the JSON calls take key names and key order from that
 * table. The round-trip and overwrite tests compare whole records with the defaulted operator==,
 * so one changed member is enough to fail them. The last tests use the table directly, without
 * JSON, for lookup by name and typed access.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Exceptions.h"
#include "engine/core/FieldTable.h"
#include "engine/core/JsonUtility.h"

namespace {

using engine::FieldKind;
using engine::FieldTable;
using engine::JsonUtility;
using engine::NameMatch;

// Serves both as a single nested member and as a vector element, so one type covers both paths. It
// stays an aggregate, which is what lets the tests write {"sword", 2}.
struct Item {
  std::string m_id;
  int m_count = 0;
  bool operator==(const Item&) const = default;
  static const FieldTable<Item>& Fields() {
    // Built on the first call and shared afterwards, so the returned reference stays valid. The
    // order of the Add calls is the order of the keys in the written text.
    static const auto table = FieldTable<Item>().Add("m_id", &Item::m_id).Add("m_count", &Item::m_count);
    return table;
  }
};

// Holds scalars, a string, a nested record and vectors of each sort. The initialisers matter: a
// key that is absent or refused leaves them in place when a fresh record is read.
struct Reward {
  bool m_flag = false;
  std::int32_t m_int = 0;
  std::int64_t m_long = 0;
  std::uint32_t m_uint = 0;
  float m_float = 0.0f;
  double m_double = 0.0;
  std::string m_name;
  Item m_main;
  std::vector<int> m_ints;
  // std::vector<bool> packs its bits and hands out proxies instead of bool&, so code that fills
  // elements through a plain reference does not work for this one.
  std::vector<bool> m_bools;
  std::vector<std::string> m_names;
  std::vector<Item> m_items;
  std::vector<std::vector<float>> m_grid;
  // Floats compare by exact value here, without a tolerance, so a round trip that loses the last
  // bit counts as a failure.
  bool operator==(const Reward&) const = default;

  static const FieldTable<Reward>& Fields() {
    static const auto table = FieldTable<Reward>()
                                  .Add("m_flag", &Reward::m_flag)
                                  .Add("m_int", &Reward::m_int)
                                  .Add("m_long", &Reward::m_long)
                                  .Add("m_uint", &Reward::m_uint)
                                  .Add("m_float", &Reward::m_float)
                                  .Add("m_double", &Reward::m_double)
                                  .Add("m_name", &Reward::m_name)
                                  .Add("m_main", &Reward::m_main)
                                  .Add("m_ints", &Reward::m_ints)
                                  .Add("m_bools", &Reward::m_bools)
                                  .Add("m_names", &Reward::m_names)
                                  .Add("m_items", &Reward::m_items)
                                  .Add("m_grid", &Reward::m_grid);
    return table;
  }
};

// Gives every field a value other than its default, so a field that is skipped in writing or
// reading cannot pass unnoticed.
Reward SampleReward() {
  Reward r;
  r.m_flag = true;
  r.m_int = std::numeric_limits<std::int32_t>::min();
  // 9223372036854775807 has no exact double; a reader that went through double would get
  // 9223372036854775808, which does not fit the field.
  r.m_long = std::numeric_limits<std::int64_t>::max();
  r.m_uint = std::numeric_limits<std::uint32_t>::max();
  // 0.1f and 0.1 are different numbers: widened to double, the float is about 0.10000000149. Each
  // must be written with enough digits for its own type.
  r.m_float = 0.1f;
  r.m_double = 0.1;
  // Needs escapes for the line break and the quotes, and ends in one three-byte UTF-8 character
  // that must come back unchanged.
  r.m_name = "line\nbreak \"quoted\" \xE4\xB8\xAD";
  r.m_main = {"sword", 2};
  r.m_ints = {3, -1, 0};
  r.m_bools = {true, false, true};
  r.m_names = {"a", "", "c"};
  r.m_items = {{"x", 1}, {"y", 2}};
  // The empty middle row must keep its place between the other two, and 1e-30f must not be
  // flattened to zero by a fixed number of decimals.
  r.m_grid = {{1.5f, -2.0f}, {}, {1e-30f}};
  return r;
}

TEST(JsonUtilityTest, RoundTripKeepsEveryValueExactly) {
  const Reward original = SampleReward();
  for (bool pretty : {false, true}) {
    SCOPED_TRACE(pretty);
    const std::string text = JsonUtility::ToJson(original, pretty);
    // The line break inside m_name is written as an escape, so a raw newline in the text can only
    // come from the pretty layout.
    EXPECT_EQ(text.find('\n') != std::string::npos, pretty);
    EXPECT_EQ(JsonUtility::FromJson<Reward>(text), original);
  }
}

TEST(JsonUtilityTest, WritesFieldsInTableOrderWithShortestFloats) {
  Reward r;
  // Expected as 0.1, the fewest digits that read back to the same float, and not as the longer
  // decimal value the float really holds.
  r.m_float = 0.1f;
  // A whole double is written without a fraction, as 3. Reading it back still works because a
  // whole number is accepted for a floating field.
  r.m_double = 3.0;
  r.m_main = {"s", 1};
  r.m_ints = {1, 2};
  r.m_bools = {false};
  r.m_items = {{"i", 0}};
  r.m_grid = {{0.5f}};
  // Compares the complete text: no spaces, keys in table order, and empty strings and vectors
  // written out as "" and [] instead of being dropped.
  EXPECT_EQ(JsonUtility::ToJson(r),
            R"({"m_flag":false,"m_int":0,"m_long":0,"m_uint":0,"m_float":0.1,"m_double":3,"m_name":"",)"
            R"("m_main":{"m_id":"s","m_count":1},"m_ints":[1,2],"m_bools":[false],"m_names":[],)"
            R"("m_items":[{"m_id":"i","m_count":0}],"m_grid":[[0.5]]})");
}

// JSON has no literal for infinity or NaN, so null stands in for them. The original value is lost,
// which makes this the one case here that does not round-trip.
TEST(JsonUtilityTest, NonFiniteFloatsAreWrittenAsNullAndReadBackAsTheDefault) {
  Reward r;
  r.m_float = std::numeric_limits<float>::infinity();
  r.m_double = std::numeric_limits<double>::quiet_NaN();
  const std::string text = JsonUtility::ToJson(r);
  EXPECT_NE(text.find(R"("m_float":null,"m_double":null)"), std::string::npos) << text;
  const Reward back = JsonUtility::FromJson<Reward>(text);
  // null is not a number, so the reader skips it and the fresh record keeps its initial 0.
  EXPECT_EQ(back.m_float, 0.0f);
  EXPECT_EQ(back.m_double, 0.0);
}

TEST(JsonUtilityTest, UnknownKeysAreIgnoredAndMissingKeysKeepTheRecordsValues) {
  Reward r = SampleReward();
  // Starts from a filled record, so whatever the text does not mention has a visible value to
  // preserve. The unknown key holds a nested object and array, which must be skipped as a whole.
  JsonUtility::FromJsonOverwrite(R"({"m_int": 5, "m_main": {"m_count": 9}, "m_ints": [], "extra": {"deep": [1]}})",
                                 r);
  Reward expected = SampleReward();
  expected.m_int = 5;
  expected.m_main.m_count = 9;  // a nested record is updated in place: its m_id stays
  expected.m_ints.clear();      // a vector present in the text replaces the vector
  EXPECT_EQ(r, expected);

  EXPECT_EQ(JsonUtility::FromJson<Reward>("{}"), Reward{});
}

TEST(JsonUtilityTest, NamesMatchExactlyUnlessAskedToIgnoreCase) {
  const char* text = R"({"M_NAME": "upper", "m_Int": 4, "M_MAIN": {"M_ID": "nested"}})";
  const Reward exact = JsonUtility::FromJson<Reward>(text);
  // By default even one capital matters: "m_Int" does not reach m_int, and the unmatched keys are
  // ignored like any unknown key, without an exception.
  EXPECT_EQ(exact.m_name, "");
  EXPECT_EQ(exact.m_int, 0);

  const Reward loose = JsonUtility::FromJson<Reward>(text, NameMatch::IgnoreCase);
  EXPECT_EQ(loose.m_name, "upper");
  EXPECT_EQ(loose.m_int, 4);
  EXPECT_EQ(loose.m_main.m_id, "nested");  // the option reaches nested records
}

// Each case gives one field a JSON value; `taken` tells whether the field changed from its default.
struct KindCase {
  // A name and value without the surrounding braces; the test adds those.
  const char* json;
  bool taken;
};

class JsonUtilityKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(JsonUtilityKindTest, ValueOfTheWrongKindKeepsTheDefault) {
  const KindCase& c = GetParam();
  // Zeros would hide a mistake: if a refused "m_int": "5" reset the field to 0, a plain default
  // record would look untouched, while 77 turning into 0 shows.
  Reward sentinel;  // distinct defaults, so a skipped value is visible
  sentinel.m_flag = true;
  sentinel.m_int = 77;
  sentinel.m_long = 77;
  sentinel.m_uint = 77;
  sentinel.m_float = 77.0f;
  sentinel.m_double = 77.0;
  sentinel.m_name = "keep";
  sentinel.m_main = {"keep", 77};
  sentinel.m_ints = {77};
  Reward r = sentinel;
  JsonUtility::FromJsonOverwrite(std::string("{") + c.json + "}", r);
  // Tells only whether something changed, not to which value. A case marked as taken must
  // therefore use a value that differs from the sentinel, such as 12 for m_double and not 77.
  EXPECT_EQ(!(r == sentinel), c.taken);
}

// Numbers are taken only when the field can hold them exactly. The pairs sit on the edges:
// 2147483648 is one above the int32 maximum while -2147483648 is the minimum, 4294967296 is one
// above uint32, and 9.3e18 exceeds the int64 limit of about 9.22e18. 16777217 is 2^24 + 1 and
// 9007199254740993 is 2^53 + 1, the first whole numbers that float and double cannot hold.
// Strings, booleans and null are never converted to numbers.
INSTANTIATE_TEST_SUITE_P(
    Kinds, JsonUtilityKindTest,
    ::testing::Values(
        KindCase{R"("m_flag": false)", true}, KindCase{R"("m_flag": 0)", false},
        KindCase{R"("m_flag": "false")", false}, KindCase{R"("m_int": "5")", false},
        KindCase{R"("m_int": true)", false}, KindCase{R"("m_int": null)", false},
        KindCase{R"("m_int": 3.0)", true},  // whole: converts exactly
        KindCase{R"("m_int": 3.5)", false}, KindCase{R"("m_int": 2147483648)", false},
        KindCase{R"("m_int": -2147483648)", true}, KindCase{R"("m_int": 1e10)", false},
        KindCase{R"("m_uint": -1)", false}, KindCase{R"("m_uint": 4294967295)", true},
        KindCase{R"("m_uint": 4294967296)", false}, KindCase{R"("m_long": 9223372036854775807)", true},
        KindCase{R"("m_long": 9223372036854775808)", false}, KindCase{R"("m_long": 9.3e18)", false},
        KindCase{R"("m_long": -9.2e18)", true}, KindCase{R"("m_float": 16777216)", true},
        KindCase{R"("m_float": 16777217)", false},  // no float holds it
        KindCase{R"("m_float": 1e300)", false},     // beyond float
        KindCase{R"("m_float": "1")", false}, KindCase{R"("m_double": 9007199254740993)", false},
        KindCase{R"("m_double": 12)", true}, KindCase{R"("m_name": 5)", false},
        KindCase{R"("m_name": null)", false}, KindCase{R"("m_name": ["a"])", false},
        KindCase{R"("m_main": 5)", false}, KindCase{R"("m_main": [])", false},
        KindCase{R"("m_ints": {"0": 1})", false}, KindCase{R"("m_ints": "1,2")", false}));

// Dropping a bad element would shift those behind it, so a default element takes its place.
TEST(JsonUtilityTest, WrongKindElementsBecomeDefaultElementsSoPositionsHold) {
  const Reward r = JsonUtility::FromJson<Reward>(
      R"({"m_ints": [1, "two", 3, 4.5], "m_items": [{"m_id": "a"}, 7, {"m_count": 2}], "m_grid": [[1], 2]})");
  // "two" at index 1 and 4.5 at index 3 both become 0, so the 3 stays at index 2.
  EXPECT_EQ(r.m_ints, (std::vector<int>{1, 0, 3, 0}));
  EXPECT_EQ(r.m_items, (std::vector<Item>{{"a", 0}, {"", 0}, {"", 2}}));
  // The number 2 is not a row, so the second row becomes an empty vector.
  EXPECT_EQ(r.m_grid, (std::vector<std::vector<float>>{{1.0f}, {}}));
}

TEST(JsonUtilityTest, MalformedTextThrowsWithTheParseErrorAndOffset) {
  // Offsets count from zero and point at the first character that cannot continue the text. In the
  // second case the brace that stands where a value belongs is character 10; in the third, the
  // space at 12 is allowed and the "t" at 13 is not.
  const struct {
    const char* text;
    const char* contains;
  } cases[] = {
      {"", "offset 0"},
      {R"({"m_int": })", "offset 10"},
      {R"({"m_int": 1} trailing)", "offset 13"},
      {R"({"m_int": 1,})", "offset 12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reward r = SampleReward();
    try {
      JsonUtility::FromJsonOverwrite(c.text, r);
      // Without this, a call that returns normally would pass, since the message check sits in the
      // catch block.
      ADD_FAILURE() << "no exception";
    } catch (const engine::ArgumentException& e) {
      EXPECT_NE(std::string(e.what()).find(c.contains), std::string::npos) << e.what();
    }
    // In the third case m_int had a valid value before the error, yet the record still holds the
    // sample value: no field may be stored until the whole text has parsed.
    EXPECT_EQ(r, SampleReward());  // untouched
  }
  // Both texts are valid JSON, but a record can only be read from an object at the top level.
  EXPECT_THROW(JsonUtility::FromJson<Reward>("[1, 2]"), engine::ArgumentException);
  EXPECT_THROW(JsonUtility::FromJson<Reward>("5"), engine::ArgumentException);
}

TEST(JsonUtilityTest, DeepNestingInTheTextDoesNotExhaustTheStack) {
  // With 100000 open brackets, one function call per level could overflow the stack. The key is
  // unknown, so the arrays have to be passed over and the record keeps its defaults.
  const std::string deep = R"({"unknown": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(JsonUtility::FromJson<Reward>(deep), Reward{});
}

// Long runs of zeros in a fraction once sent the number parser outside its power table.
TEST(JsonUtilityTest, NumbersWithLongZeroFractionsReadSafely) {
  // Far below the smallest positive double, about 4.9e-324, so it rounds to negative zero, which
  // compares equal to 0.0.
  const std::string tiny = "-0." + std::string(700, '0') + "16";
  // Here the 400 zeros and the exponent of -400 add up to roughly 1e-801, so neither part alone
  // shows how small the number is.
  const std::string text = R"({"m_double": )" + tiny + R"(, "m_float": 0.)" + std::string(400, '0') + "1e-400}";
  const Reward r = JsonUtility::FromJson<Reward>(text);
  EXPECT_EQ(r.m_double, 0.0);
  EXPECT_EQ(r.m_float, 0.0f);
}

// A record may hold a vector of itself.
struct Node {
  std::string m_name;
  // std::vector accepts a type that is still incomplete at this point, which makes the
  // self-reference possible. A direct Node member would not compile.
  std::vector<Node> m_children;
  bool operator==(const Node&) const = default;
  static const FieldTable<Node>& Fields() {
    static const auto table = FieldTable<Node>().Add("m_name", &Node::m_name).Add("m_children", &Node::m_children);
    return table;
  }
};

TEST(JsonUtilityTest, RecursiveRecordsRoundTrip) {
  // Three levels deep, with leaves at different depths: root has children a and b, and only a has
  // a child. A leaf is written with an empty m_children array.
  const Node tree{"root", {{"a", {{"a1", {}}}}, {"b", {}}}};
  EXPECT_EQ(JsonUtility::ToJson(tree),
            R"({"m_name":"root","m_children":[{"m_name":"a","m_children":[{"m_name":"a1","m_children":[]}]},)"
            R"({"m_name":"b","m_children":[]}]})");
  EXPECT_EQ(JsonUtility::FromJson<Node>(JsonUtility::ToJson(tree)), tree);
}

// Row classes of data tables declare their fields once; a loader finds them by name in any case.
struct BaseRow {
  int ID = 0;
};
struct ItemRow : BaseRow {
  std::string Name;
  std::string name;  // differs only in case: the later declaration wins a case-blind lookup
  float Weight = 0.0f;
  static const FieldTable<ItemRow>& Fields() {
    // Order matters beyond the output: "name" is added after "Name", which makes it the one a
    // case-blind lookup returns. ID is inherited, so its pointer has the type int BaseRow::* and
    // Add has to accept that.
    static const auto table = FieldTable<ItemRow>()
                                  .Add("ID", &ItemRow::ID)
                                  .Add("Name", &ItemRow::Name)
                                  .Add("name", &ItemRow::name)
                                  .Add("Weight", &ItemRow::Weight);
    return table;
  }
};

TEST(FieldTableTest, LooksUpFieldsByNameAndGivesTypedAccess) {
  const auto& fields = ItemRow::Fields();
  // "Name" and "name" count as two fields.
  ASSERT_EQ(fields.Count(), 4u);
  EXPECT_EQ(fields.Find("id"), nullptr);
  ASSERT_NE(fields.Find("id", NameMatch::IgnoreCase), nullptr);
  EXPECT_EQ(fields.Find("iD", NameMatch::IgnoreCase)->name, "ID");
  EXPECT_EQ(fields.Find("Name")->name, "Name");
  EXPECT_EQ(fields.Find("NAME", NameMatch::IgnoreCase)->name, "name");

  ItemRow row;
  const auto* weight = fields.Find("weight", NameMatch::IgnoreCase);
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->Kind(), FieldKind::Float);
  // Asking for the wrong type yields null instead of a pointer that reads the float's bytes as an
  // int.
  EXPECT_EQ(weight->Get<int>(&row), nullptr);
  *weight->Get<float>(&row) = 2.5f;
  *fields.Find("ID")->Get<int>(&row) = 12;  // a member of the base class
  EXPECT_EQ(row.Weight, 2.5f);
  EXPECT_EQ(row.ID, 12);
}

TEST(FieldTableTest, RejectsEmptyAndRepeatedNames) {
  struct R {
    int a = 0;
    int b = 0;
  };
  // The name decides, not the member: the second Add is refused although it points at b.
  EXPECT_THROW(FieldTable<R>().Add("a", &R::a).Add("a", &R::b), engine::ArgumentException);
  EXPECT_THROW(FieldTable<R>().Add("", &R::a), engine::ArgumentException);
  // Uniqueness is case-sensitive, so "a" and "A" may live in one table.
  EXPECT_NO_THROW(FieldTable<R>().Add("a", &R::a).Add("A", &R::b));
}

}  // namespace
