// Reading tables: typed rows (every field kind, names without regard to case), record rows, and
// the failures with their texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ConfigTestSupport.h"
#include "config/ConfigLoaderBase.h"
#include "config/ConfigManager.h"
#include "config/ConfigParseUtil.h"
#include "engine/core/Exceptions.h"

namespace configtest {

// The tests expect errors that spell this type as configtest::Mode, so renaming it or moving it to
// another namespace changes the expected texts.
enum class Mode { Off, On };

// The starting values tell an absent attribute from a stored one: an empty <Row/> leaves speed at
// -1 and name at "unset", while a cell that fails to convert stores 0.
struct Row {
  std::string name = "unset";
  std::int32_t i32 = 7;
  std::int64_t i64 = 7;
  float f32 = 7.0f;
  double f64 = 7.0;
  std::uint32_t u32 = 7;
  std::uint64_t u64 = 7;
  bool flag = true;
  std::int32_t speed = -1;
  std::vector<std::int32_t> list;
  Mode mode = Mode::Off;

  static const engine::FieldTable<Row>& Fields() {
    // Built once, on the first call, and handed out by reference from then on. The vector goes in
    // through the same Add as the convertible kinds and the enum through AddOpaque; cells for
    // either are reported as unsupported.
    static const auto table = engine::FieldTable<Row>()
                                  .Add("name", &Row::name)
                                  .Add("i32", &Row::i32)
                                  .Add("i64", &Row::i64)
                                  .Add("f32", &Row::f32)
                                  .Add("f64", &Row::f64)
                                  .Add("u32", &Row::u32)
                                  .Add("u64", &Row::u64)
                                  .Add("flag", &Row::flag)
                                  .Add("speed", &Row::speed)
                                  .Add("list", &Row::list)
                                  .AddOpaque("mode", &Row::mode);
    return table;
  }
};

// The member is left out of the table on purpose: a row attribute of the same name must not be
// enough to make the class readable.
struct NoFields {
  int hidden = 0;
  static const engine::FieldTable<NoFields>& Fields() {
    static const engine::FieldTable<NoFields> table;
    return table;
  }
};

// Exposes the reads to the tests.
class TestLoader : public kx::ConfigLoaderBase {
 public:
  // The tests call the read methods directly, so these hooks have no work to do.
  void OnLoad() override {}
  void OnUnload() override {}
};

// A field's value as text, by its kind.
std::string Read(const Row& row, std::string_view field) {
  // The result must match the spelling in the expected column. fmt prints the shortest text that
  // reads back to the same value, so 150.0f gives "150"; std::to_string would give "150.000000".
  if (field == "name") return row.name;
  if (field == "i32") return std::to_string(row.i32);
  if (field == "i64") return std::to_string(row.i64);
  if (field == "f32") return fmt::format("{}", row.f32);
  if (field == "f64") return fmt::format("{}", row.f64);
  if (field == "u32") return std::to_string(row.u32);
  if (field == "u64") return std::to_string(row.u64);
  if (field == "flag") return row.flag ? "true" : "false";
  // Fields without a branch above, such as speed or list, end here, so a case for one of them
  // needs its own branch first.
  return "?";
}

}  // namespace configtest

namespace {

using configtest::Row;
using configtest::TestLoader;

// A test calls StartWithTables before it reads anything, since that builds the bundle and starts
// the resource manager the loader reads through.
class ConfigTableTest : public kxtest::ConfigTest {
 protected:
  // Gathers the rows in the order the loader hands them over. Tests that look only at the rows
  // leave ok out; the others get the loader's own answer through it.
  std::vector<Row> ReadRows(const std::string& file, bool* ok = nullptr) {
    std::vector<Row> rows;
    const bool result = m_loader.ReadConfig<Row>(file, [&](Row row) { rows.push_back(std::move(row)); }, "config.bundle");
    if (ok != nullptr) *ok = result;
    return rows;
  }

  TestLoader m_loader;
};

// Each case becomes a table of one row with one attribute. Numbers and flags ignore white space
// around them while strings keep it. A number out of range gives 0 rather than wrapping or
// stopping at the limit: for i32, "2147483647" is kept and "2147483648" reads as 0.
TEST_F(ConfigTableTest, EveryFieldKindConvertsItsCellAndBadValuesGiveZeroOrFalse) {
  struct Case {
    const char* field;
    const char* text;
    const char* expected;
  };
  // Defaults are 7 / true, so a 0 or false shows the cell was stored.
  const Case cases[] = {
      {"name", "  keep  spaces ", "  keep  spaces "},
      {"name", "", ""},
      {"i32", " -42 ", "-42"},
      {"i32", "+7", "7"},
      {"i32", "abc", "0"},
      {"i32", "1.5", "0"},
      {"i32", "", "0"},
      {"i32", "2147483647", "2147483647"},
      {"i32", "-2147483648", "-2147483648"},
      {"i32", "2147483648", "0"},
      {"i64", "9223372036854775807", "9223372036854775807"},
      {"i64", "-9223372036854775808", "-9223372036854775808"},
      {"i64", "9223372036854775808", "0"},
      {"f32", "1.5e2", "150"},
      {"f32", " -0.25 ", "-0.25"},
      {"f32", ".5", "0.5"},
      {"f32", "x1", "0"},
      {"f32", "inf", "0"},
      {"f32", "0x10", "0"},
      {"f32", "1e", "0"},
      {"f64", "3.141592653589793", "3.141592653589793"},
      {"f64", "-1E-3", "-0.001"},
      {"u32", "4294967295", "4294967295"},
      {"u32", "4294967296", "0"},
      {"u32", "-1", "0"},
      {"u32", "-0", "0"},
      {"u64", "18446744073709551615", "18446744073709551615"},
      {"u64", "18446744073709551616", "0"},
      {"flag", "TRUE", "true"},
      {"flag", " True ", "true"},
      {"flag", "faLSE", "false"},
      {"flag", "1", "false"},
      {"flag", "yes", "false"},
  };
  std::map<std::string, std::string> tables;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The text goes into the markup unescaped, so a case with a double quote, an ampersand or a
    // less-than sign would alter the document instead of testing the cell.
    tables["cell" + std::to_string(i)] =
        fmt::format("<Table><Row {0}=\"{1}\"/></Table>", cases[i].field, cases[i].text);
  }
  StartWithTables(tables);
  // The index ties a case to its table, so both loops must build the same name from it.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(fmt::format("{0}=\"{1}\"", c.field, c.text));
    const std::vector<Row> rows = ReadRows("Exported/cell" + std::to_string(i) + ".xml");
    // Stops the test before rows[0] is read from an empty vector.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(configtest::Read(rows[0], c.field), c.expected);
  }
  // Bad cells are silent: storing zero or false leaves no error line, unlike a field type that has
  // no text form.
  EXPECT_TRUE(Errors().empty());
}

// NAME, SPEED and I32 reach name, speed and i32, whereas the attribute "unknown" has no field and
// is dropped without a message.
TEST_F(ConfigTableTest, AttributesMatchFieldsWithoutRegardToCaseAndUnmatchedOnesAreIgnored) {
  StartWithTables({{"speeds", R"(<?xml version="1.0"?>
<Table>
  <Row Speed="1" NAME="first" unknown="x"/>
  <Row speed="2"/>
  <Row SPEED="3" I32="5"/>
  <Row/>
</Table>)"}});
  bool ok = false;
  const std::vector<Row> rows = ReadRows("Exported/speeds.xml", &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].speed, 1);
  EXPECT_EQ(rows[0].name, "first");
  EXPECT_EQ(rows[1].speed, 2);
  EXPECT_EQ(rows[1].name, "unset");  // no attribute: the constructor's value
  EXPECT_EQ(rows[2].speed, 3);
  EXPECT_EQ(rows[2].i32, 5);
  // A row without attributes still counts as a row and arrives with its starting values.
  EXPECT_EQ(rows[3].speed, -1);
  EXPECT_TRUE(Errors().empty());
}

// Three cells have a type that cannot be read: list and mode in the first row, MODE in the second.
// Each gives its own error, and the read goes on.
TEST_F(ConfigTableTest, FieldTypesWithoutATextFormAreReportedPerRowAndAttribute) {
  StartWithTables({{"odd", R"(<Table><Row list="1,2" mode="On" name="a"/><Row MODE="Off" name="b"/></Table>)"}});
  const std::vector<Row> rows = ReadRows("Exported/odd.xml");
  // The rows are still handed over, with their other cells.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "a");
  EXPECT_EQ(rows[1].name, "b");
  // The cell "1,2" is not split into numbers; the field keeps its empty starting value.
  EXPECT_TRUE(rows[0].list.empty());
  const std::vector<std::string> errors = Errors("Unsupported config type ");
  ASSERT_EQ(errors.size(), 3u);
  // A find from the end limited to position 0 is a prefix test. The rest of the vector's type name
  // depends on how the standard library spells it.
  EXPECT_EQ(errors[0].rfind("Unsupported config type std::vector<int", 0), 0u) << errors[0];
  // The message names the field's type, not the attribute, so mode and MODE give equal lines.
  EXPECT_EQ(errors[1], "Unsupported config type configtest::Mode");
  EXPECT_EQ(errors[2], "Unsupported config type configtest::Mode");
}

TEST_F(ConfigTableTest, UnreadableTablesAnswerFalseWithTheirMessages) {
  StartWithTables({
      {"bad", "<Table><Row></Table>"},
      {"lower", "<table><Row name='x'/></table>"},
      {"other", "<Rows><Row name='x'/></Rows>"},
      {"empty", "<Table/>"},
      {"mixed", "<Table><Item name='no'/><Row name='yes'/><row name='no'/></Table>"},
  });
  struct Case {
    const char* file;
    bool ok;
    std::size_t rows;
    const char* error;  // the start of the one error line, or empty for none
  };
  // A false answer comes with a message only when the asset is not found or the XML does not
  // parse. A well-formed document whose root is not exactly Table is turned down silently, and an
  // empty Table is a success with no rows. In "mixed", only the element spelled Row counts, so one
  // of three is read.
  const Case cases[] = {
      {"Exported/missing.xml", false, 0, "Failed to load config from Exported/missing.xml"},
      {"Exported/bad.xml", false, 0, "Failed to read xml from Exported/bad.xml. ("},
      {"Exported/lower.xml", false, 0, ""},
      {"Exported/other.xml", false, 0, ""},
      {"Exported/empty.xml", true, 0, ""},
      {"Exported/mixed.xml", true, 1, ""},
      {"deep/folders/mixed.txt", true, 1, ""},  // only the file name without extension names the asset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Without this, errors of the file before would be counted for this one.
    log.Clear();
    // Starts as the opposite of the expected answer, so the check below passes only if the read
    // has set it.
    bool ok = !c.ok;
    EXPECT_EQ(ReadRows(c.file, &ok).size(), c.rows);
    EXPECT_EQ(ok, c.ok);
    const std::vector<std::string> errors = Errors();
    if (*c.error == '\0') {
      // The streamed text is evaluated only when the check fails, which means there is a first
      // error to show.
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
  }
  // The parser's message is in the brackets.
  log.Clear();
  ReadRows("Exported/bad.xml");
  const std::string line = Errors().at(0);
  // Longer than the same line with empty brackets, so some parser text must stand between them.
  EXPECT_GT(line.size(), std::string("Failed to read xml from Exported/bad.xml. ()").size());
  EXPECT_EQ(line.back(), ')');
  // A missing bundle reads as a missing table.
  log.Clear();
  // The table does exist in config.bundle, so only the bundle's name can make this read fail.
  EXPECT_FALSE(m_loader.ReadConfig<Row>("Exported/empty.xml", [](Row) {}, "nothere.bundle"));
  EXPECT_EQ(Errors("Failed to load config from Exported/empty.xml").size(), 1u);
}

// The attribute matches a member's name, but the field table is empty, so the answer is false and
// no row is made.
TEST_F(ConfigTableTest, ARowClassWithoutFieldsReadsNothing) {
  StartWithTables({{"rows", "<Table><Row hidden='1'/></Table>"}});
  int handed = 0;
  EXPECT_FALSE(m_loader.ReadConfig<configtest::NoFields>("Exported/rows.xml", [&](configtest::NoFields) { ++handed; },
                                                         "config.bundle"));
  // Not even looked for: a missing table gives no message either.
  EXPECT_FALSE(m_loader.ReadConfig<configtest::NoFields>("Exported/missing.xml",
                                                         [&](configtest::NoFields) { ++handed; }, "config.bundle"));
  // The counter runs over both reads, so neither may have called its handler.
  EXPECT_EQ(handed, 0);
  EXPECT_TRUE(Errors().empty());
}

// Here names are matched exactly: a row with only a lower-case id is skipped, as are rows whose ID
// is absent or empty. The lists are taken from R0 upwards and end at the first one that is absent
// or empty, so row 1 loses R2 because it has no R1.
TEST_F(ConfigTableTest, RecordRowsTakeTheIdAndTheContiguousLists) {
  StartWithTables({{"records", R"(<Table>
  <Row R0="no id"/>
  <Row ID="" R0="empty id"/>
  <Row ID="1" R0="a,,b," R2="after a gap"/>
  <Row ID="2"/>
  <Row ID="3" R0="x" R1="y,z"/>
  <Row ID="4" R0="" R1="q"/>
  <Row id="5" R0="lower-case id"/>
</Table>)"},
                   {"lower", "<table><Row ID='1' R0='a'/></table>"}});
  std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> rows;
  auto keep = [&](const std::string& id, std::vector<std::vector<std::string>> lists) {
    rows.emplace_back(id, std::move(lists));
  };
  ASSERT_TRUE(m_loader.ReadRecordConfig("Exported/records.xml", keep, "config.bundle"));
  using Lists = std::vector<std::vector<std::string>>;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].first, "1");
  // Empty pieces are kept, also after the last comma: "a,,b," splits into four.
  EXPECT_EQ(rows[0].second, (Lists{{"a", "", "b", ""}}));
  EXPECT_EQ(rows[1].first, "2");
  EXPECT_EQ(rows[1].second, Lists{});
  EXPECT_EQ(rows[2].first, "3");
  EXPECT_EQ(rows[2].second, (Lists{{"x"}, {"y", "z"}}));
  EXPECT_EQ(rows[3].first, "4");
  // The empty R0 ends the lists at once, so the "q" in R1 is not reached.
  EXPECT_EQ(rows[3].second, Lists{});

  // Emptied so that the check at the end shows the two failing reads handed nothing over.
  rows.clear();
  EXPECT_FALSE(m_loader.ReadRecordConfig("Exported/lower.xml", keep, "config.bundle"));
  EXPECT_FALSE(m_loader.ReadRecordConfig("Exported/missing.xml", keep, "config.bundle"));
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(Errors("Failed to load config from Exported/missing.xml").size(), 1u);
}

// ---- cell parsers -------------------------------------------------------------------------------

TEST(ConfigParseUtil, ListsAndVectorsParseStrictly) {
  using kx::ConfigParseUtil;
  // Empty text is neither an error nor an empty list: the optional comes back without a value.
  EXPECT_FALSE(ConfigParseUtil::ParseIntArray("", u',').has_value());
  EXPECT_FALSE(ConfigParseUtil::ParseFloatArray("", u',').has_value());
  EXPECT_EQ(ConfigParseUtil::ParseIntArray("1,-2, 3", u',').value(), (std::vector<std::int32_t>{1, -2, 3}));
  EXPECT_EQ(ConfigParseUtil::ParseIntArray("7", u';').value(), (std::vector<std::int32_t>{7}));
  EXPECT_EQ(ConfigParseUtil::ParseFloatArray("0.5|2|-1e1", u'|').value(), (std::vector<float>{0.5f, 2.0f, -10.0f}));
  // A separator beyond ASCII is matched as its UTF-8 form.
  EXPECT_EQ(ConfigParseUtil::ParseIntArray("1\xE3\x80\x81" "2", u'\u3001').value(), (std::vector<std::int32_t>{1, 2}));

  // Unlike a typed row's cell, which falls back to 0, one bad piece makes the whole list throw.
  // That covers an empty piece, a trailing separator and a number out of range; "1;2" split at
  // commas stays one piece that is not an integer.
  const struct {
    const char* text;
    char16_t spliter;
  } badInts[] = {{"1,,2", u','}, {"1,", u','}, {"a", u','}, {"1;2", u','}, {"2147483648", u','}};
  for (const auto& c : badInts) {
    SCOPED_TRACE(c.text);
    EXPECT_THROW(ConfigParseUtil::ParseIntArray(c.text, c.spliter), engine::FormatException);
  }
  EXPECT_THROW(ConfigParseUtil::ParseFloatArray("1.5,x", u','), engine::FormatException);

  // Components with no piece stay 0, so "1,2" gives z = 0 and empty text gives the zero vector
  // rather than a missing value.
  const struct {
    const char* text;
    engine::Vector3 expected;
  } vectors[] = {
      {"", {0, 0, 0}},
      {"1,2", {1, 2, 0}},
      {"1,2,3", {1, 2, 3}},
      {"1,2,3,not a number", {1, 2, 3}},  // pieces after the third are not read
      {"-0.5", {-0.5f, 0, 0}},
  };
  for (const auto& c : vectors) {
    SCOPED_TRACE(c.text);
    const engine::Vector3 v = ConfigParseUtil::ParseVec3(c.text, u',');
    EXPECT_FLOAT_EQ(v.x, c.expected.x);
    EXPECT_FLOAT_EQ(v.y, c.expected.y);
    EXPECT_FLOAT_EQ(v.z, c.expected.z);
  }
  // A piece that is present but empty is not taken as 0, even though a piece that is absent is.
  EXPECT_THROW(ConfigParseUtil::ParseVec3("1,,3", u','), engine::FormatException);
  EXPECT_THROW(ConfigParseUtil::ParseVec3("x", u','), engine::FormatException);
}

}  // namespace
