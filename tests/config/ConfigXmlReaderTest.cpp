// The loader's one-pass table reader against the XML parser it stands in for: every document the
// reader takes must read exactly as the parser reads it (rows, names, decoded values), every other
// one must be turned down, and through the loader both kinds end in the same rows, results and
// messages.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "ConfigTestSupport.h"
#include "config/ConfigLoaderBase.h"
#include "config/ConfigText.h"
#include "config/ConfigXmlReader.h"
#include "engine/core/FieldTable.h"

namespace configxmltest {

using Rows = std::vector<std::vector<std::pair<std::string, std::string>>>;

// The rows as the XML parser reads them: none when it fails or the document element is not Table.
std::optional<Rows> ParserRows(std::string_view text) {
  pugi::xml_document document;
  // The length is passed along, so a NUL inside the text is part of what the parser sees.
  if (!document.load_buffer(text.data(), text.size())) return std::nullopt;
  const pugi::xml_node table = document.document_element();
  // A parse failure and a wrong root give the same empty answer here; a caller that must tell them
  // apart has to parse again.
  if (std::string_view(table.name()) != "Table") return std::nullopt;
  Rows rows;
  // Only direct children spelled exactly Row are visited, so other elements in the table are
  // passed over.
  for (const pugi::xml_node row : table.children("Row")) {
    // Added before its attributes are looked at, so a row without any still appears, as an empty
    // list.
    auto& attributes = rows.emplace_back();
    for (const pugi::xml_attribute a : row.attributes()) attributes.emplace_back(a.name(), a.value());
  }
  return rows;
}

// The rows as the reader reads them: none when it turns the document down.
std::optional<Rows> ReaderRows(std::string_view text) {
  kx::ConfigXmlReader reader(text);
  Rows rows;
  while (reader.NextRow()) {
    auto& attributes = rows.emplace_back();
    // Copied into strings at once, because the next call of NextRow replaces the attributes.
    for (const kx::ConfigXmlReader::Attribute& a : reader.Attributes()) attributes.emplace_back(a.name, a.value);
  }
  // NextRow answers false both at the end of the table and at a fault, and only Rejected tells
  // which. Rows read before a fault are thrown away, so a document counts as a whole or not at
  // all.
  if (reader.Rejected()) return std::nullopt;
  return rows;
}

// The row class the loader fills in the comparison of both roads. Count starts at -1, so a row
// without that attribute differs from one whose text is not a number, which gives 0.
struct Cell {
  std::string ID;
  std::string Name;
  std::string Text;
  std::int32_t Count = -1;

  static const engine::FieldTable<Cell>& Fields() {
    static const auto table = engine::FieldTable<Cell>()
                                  .Add("ID", &Cell::ID)
                                  .Add("Name", &Cell::Name)
                                  .Add("Text", &Cell::Text)
                                  .Add("Count", &Cell::Count);
    return table;
  }

  // Compares member by member, so the test can compare whole vectors of rows.
  bool operator==(const Cell&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Cell.
// Without it a failed comparison would not show the fields by name.
void PrintTo(const Cell& c, std::ostream* out) {
  *out << fmt::format("{{ID='{0}' Name='{1}' Text='{2}' Count={3}}}", c.ID, c.Name, c.Text, c.Count);
}

// The parser's rows stored into Cells by the loader's rules (names without regard to case, a later
// attribute over an earlier one), written out here so the loader's result has a reference.
std::vector<Cell> CellsOf(const Rows& rows) {
  std::vector<Cell> cells;
  for (const auto& attributes : rows) {
    // The reference is used only within this round; the next emplace_back may move the vector's
    // storage.
    Cell& cell = cells.emplace_back();
    for (const auto& [name, value] : attributes) {
      const std::string lower = engine::FieldList::ToLowerAscii(name);
      // Plain assignment in document order makes the later attribute win: with ID="1" followed by
      // id="2", the cell ends with "2".
      if (lower == "id") cell.ID = value;
      if (lower == "name") cell.Name = value;
      if (lower == "text") cell.Text = value;
      if (lower == "count") {
        std::int32_t n = 0;
        // Text that is not an integer stores 0 and does not keep the -1.
        cell.Count = kx::ConfigText::TryParseInt32(std::string_view(value), n) ? n : 0;
      }
    }
  }
  return cells;
}

class Loader : public kx::ConfigLoaderBase {
 public:
  void OnLoad() override {}
  void OnUnload() override {}
};

// Says whether the reader itself must take a document. kParser does not mean that the document is
// broken: the parser reads "cdata" and "doctype" without trouble, and only the reader turns them
// down.
enum Road { kReader, kParser };

// The text is a std::string because some cases contain a NUL, at which a plain character pointer
// would end.
struct Case {
  const char* name;
  std::string xml;
  Road road;  // kReader: the reader must take it
};

// Documents the exporter writes and the tricky corners of attribute values, then each thing the
// reader leaves to the parser, malformed documents among them.
const std::vector<Case>& Cases() {
  // Built once and shared by the reader test and the loader test. The latter names its assets by
  // position, so cases can be added or moved freely as long as the list stays fixed during a run.
  static const std::vector<Case> cases = {
      {"plain", R"(<Table><Row ID="1" Name="a"/><Row ID="2" Name="b"/></Table>)", kReader},
      {"declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Table>\n  <Row ID=\"1\" />\n</Table>\n", kReader},
      {"declaration single quotes, upper-case encoding, standalone",
       "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?><Table><Row ID='1'/></Table>", kReader},
      {"bom", "\xEF\xBB\xBF<?xml version=\"1.0\"?><Table><Row Name=\"x\"/></Table>", kReader},
      {"bom without declaration", "\xEF\xBB\xBF  <Table><Row Name=\"x\"/></Table>", kReader},
      {"named entities", R"(<Table><Row Text="&amp;&lt;&gt;&quot;&apos; a &amp;amp; b"/></Table>)", kReader},
      {"character references",
       R"(<Table><Row Text="&#65;&#x42;&#xe9;&#x20AC;&#128512;&#x10FFFF;&#0000067;&#xD800;"/></Table>)", kReader},
      {"the other quote inside", R"(<Table><Row Name='say "hi"' Text="it's"/></Table>)", kReader},
      {"white space in values", "<Table><Row Text=\"a\tb\nc\r\nd\re\r\r\nf  g\" Name=\" \"/></Table>", kReader},
      {"white space only", "<Table><Row Text=\"\t\r\n\n\"/></Table>", kReader},
      {"references and white space after a plain run",
       "<Table><Row Text=\"plain text before &amp; after\tthen\nmore plain text to cross a block\"/></Table>",
       kReader},
      {"empty value and bytes beyond ASCII", "<Table><Row Name=\"\" Text=\"\xE4\xB8\xAD\xE6\x96\x87 >\"/></Table>",
       kReader},
      {"control byte in a value", "<Table><Row Text=\"a\x01z\"/></Table>", kReader},
      {"empty table, self-closed", "<Table/>", kReader},
      {"empty table", "<Table>\n</Table>\n\n", kReader},
      {"empty rows", "<Table><Row/><Row></Row><Row >\n</Row ></Table >", kReader},
      {"space around =", "<Table><Row ID = \"1\"\n\tName\t=\t'n'/></Table>", kReader},
      {"orders differ per row",
       R"(<Table><Row ID="1" Name="a" Text="t"/><Row Text="u" ID="2"/><Row Name="c" Text="v" ID="3" Count="4"/><Row ID="4" Name="d"/></Table>)",
       kReader},
      {"unknown and repeated attributes",
       R"(<Table><Row Other="x" ID="1" id="2" NAME="n" _x.y-z:w="q"/></Table>)", kReader},
      {"a name that only starts like the one before",
       R"(<Table><Row ID="1" Name="a"/><Row ID="2" NameX="b"/><Row ID="3" Name="c"/></Table>)", kReader},

      // Comments are dropped as the parser drops them, wherever white space may stand.
      {"comments", "<?xml version=\"1.0\"?>\n<!-- header -->\n<Table><!-- a --><Row ID=\"1\"/>\n<!--b--><!---->"
                   "<Row ID=\"2\"/></Table><!-- end -->\n", kReader},
      {"comment with dashes and markup inside", "<Table><!-- a - b -- <Row ID=\"9\"/> -><!- --><Row ID=\"1\"/></Table>",
       kReader},
      {"comment after a self-closed table", "<Table/><!-- none -->", kReader},
      {"NUL in a comment", std::string("<Table><!-- a ") + '\0' + " --><Row ID=\"1\"/></Table>", kParser},
      {"unterminated comment", "<Table><!-- a <Row ID=\"1\"/></Table>", kParser},
      {"comment inside a row", "<Table><Row <!-- a --> ID=\"1\"/></Table>", kParser},
      {"cdata", "<Table><![CDATA[x]]><Row ID=\"1\"/></Table>", kParser},
      {"doctype", "<!DOCTYPE Table><Table><Row ID=\"1\"/></Table>", kParser},
      {"processing instruction", "<?xml version=\"1.0\"?><?style x?><Table><Row ID=\"1\"/></Table>", kParser},
      {"latin-1 declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Table><Row Name=\"\xE9\"/></Table>",
       kParser},
      {"declaration with another name", "<?xml-model x?><Table><Row ID=\"1\"/></Table>", kParser},
      {"attributes on the table", "<Table version=\"2\"><Row ID=\"1\"/></Table>", kParser},
      {"text in the table", "<Table>text<Row ID=\"1\"/></Table>", kParser},
      {"other elements", "<Table><Item ID=\"0\"/><Row ID=\"1\"/><row ID=\"2\"/><Rows/></Table>", kParser},
      {"nested element", "<Table><Row ID=\"1\"><Cell/></Row></Table>", kParser},
      {"text in a row", "<Table><Row ID=\"1\">x</Row></Table>", kParser},
      {"another document element", "<Rows><Row ID=\"1\"/></Rows>", kParser},
      {"lower-case table", "<table><Row ID=\"1\"/></table>", kParser},
      {"unknown entity", "<Table><Row Text=\"a&nbsp;b\"/></Table>", kParser},
      {"bare ampersand", "<Table><Row Text=\"a & b\"/></Table>", kParser},
      {"reference to NUL", "<Table><Row Text=\"a&#0;b\"/></Table>", kParser},
      {"reference beyond Unicode", "<Table><Row Text=\"&#x110000;\"/></Table>", kParser},
      {"upper-case hex mark", "<Table><Row Text=\"&#X41;\"/></Table>", kParser},
      {"empty references", "<Table><Row Text=\"&#;&#x;\"/></Table>", kParser},
      {"unterminated reference", "<Table><Row Text=\"&#65\"/></Table>", kParser},
      {"less-than in a value", "<Table><Row Text=\"a<b\"/></Table>", kParser},
      {"NUL in a value", std::string("<Table><Row Text=\"a") + '\0' + "b\"/></Table>", kParser},
      {"NUL after the table", std::string("<Table><Row Text=\"a\"/></Table>") + '\0', kParser},
      {"name beyond ASCII", "<Table><Row N\xC3\xA4me=\"x\"/></Table>", kParser},
      {"vertical tab as space", "<Table><Row\vID=\"1\"/></Table>", kParser},
      {"trailing element", "<Table><Row ID=\"1\"/></Table><Table/>", kParser},
      {"trailing text", "<Table><Row ID=\"1\"/></Table>x", kParser},

      {"malformed: unclosed row", "<Table><Row></Table>", kParser},
      {"malformed: unclosed table", "<Table><Row ID=\"1\"/>", kParser},
      {"malformed: missing quote", "<Table><Row ID=1/></Table>", kParser},
      {"malformed: unterminated value", "<Table><Row ID=\"1/></Table>", kParser},
      {"malformed: no space between attributes", "<Table><Row ID=\"1\"Name=\"a\"/></Table>", kParser},
      {"malformed: end tag mismatch", "<Table><Row ID=\"1\"></Rows></Table>", kParser},
      {"malformed: missing =", "<Table><Row ID \"1\"/></Table>", kParser},
      {"malformed: slash without >", "<Table><Row ID=\"1\"/ ></Table>", kParser},
      {"malformed: empty document", "", kParser},
      {"malformed: only a declaration", "<?xml version=\"1.0\"?>", kParser},
      {"malformed: cut inside a declaration", "<?xml version=\"1.0\"", kParser},
      // A row cut short inside what the row before had at the same place.
      {"malformed: cut inside a long repeated name",
       "<Table><Row AnAttributeNameLongerThanABlock=\"1\"/><Row AnAttributeNameLonger", kParser},
      {"malformed: cut inside a short repeated name", "<Table><Row ID=\"1\"/><Row I", kParser},
  };
  return cases;
}

}  // namespace configxmltest

namespace {

using namespace configxmltest;

// Compares the reader directly with the parser, with no loader between them. A document marked
// kParser needs only to be turned down here; what becomes of it afterwards is checked through the
// loader.
TEST(ConfigXmlReader, TakesTheExportedShapesAsTheParserReadsThemAndLeavesTheRest) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::optional<Rows> fromReader = ReaderRows(c.xml);
    if (c.road == kParser) {
      EXPECT_FALSE(fromReader.has_value());
      continue;
    }
    // Both optionals are checked before they are dereferenced, and the second check also proves
    // that the reader took nothing the parser would refuse.
    ASSERT_TRUE(fromReader.has_value());
    const std::optional<Rows> fromParser = ParserRows(c.xml);
    ASSERT_TRUE(fromParser.has_value());
    EXPECT_EQ(*fromReader, *fromParser);
  }
}

// Tab, line feed and carriage return each become one space, but a carriage return followed by a
// line feed counts as one: "\r\n\r\n" gives two spaces, not four. Both decimal and hexadecimal
// references come out as UTF-8, so &#x20AC; becomes three bytes.
TEST(ConfigXmlReader, DecodesValuesByTheParsersRules) {
  // Pinned on their own as well, so a change of the parser's defaults shows here.
  const struct {
    std::string xml;
    std::string value;
  } cases[] = {
      {R"(<Table><Row a="&amp;&lt;&gt;&quot;&apos;"/></Table>)", "&<>\"'"},
      {R"(<Table><Row a="&#65;&#x42;&#xe9;&#x20AC;&#x1F600;"/></Table>)", "AB\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"<Table><Row a=\"1\t2\n3\r\n4\r5\"/></Table>", "1 2 3 4 5"},
      {"<Table><Row a=\"\r\n\r\n\"/></Table>", "  "},
      {"<Table><Row a='\"'/></Table>", "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    const std::optional<Rows> rows = ReaderRows(c.xml);
    ASSERT_TRUE(rows.has_value());
    // Exactly one row with one attribute is required before the value is picked out by index.
    ASSERT_EQ(rows->size(), 1u);
    ASSERT_EQ(rows->at(0).size(), 1u);
    EXPECT_EQ(rows->at(0)[0].second, c.value);
  }
}

// Three of the first row's four values need decoding, and they are looked at only after the whole
// row has been read, so decoding a later one must leave the earlier ones intact. The &#10; in D
// stays a line feed, whereas one written directly in the value would turn into a space.
TEST(ConfigXmlReader, DecodedValuesOfOneRowStayApartAndTheNextRowStartsClean) {
  kx::ConfigXmlReader reader(R"(<Table>
  <Row A="x&amp;1" B="plain" C="&lt;2&gt;" D="a&#10;b"/>
  <Row A="plain again" B="&quot;"/>
</Table>)");
  ASSERT_TRUE(reader.NextRow());
  std::vector<std::string> values;
  for (const auto& a : reader.Attributes()) values.emplace_back(a.value);
  EXPECT_EQ(values, (std::vector<std::string>{"x&1", "plain", "<2>", "a\nb"}));
  // The second row has only two attributes, so nothing of C and D may be left over.
  ASSERT_TRUE(reader.NextRow());
  values.clear();
  for (const auto& a : reader.Attributes()) values.emplace_back(a.value);
  EXPECT_EQ(values, (std::vector<std::string>{"plain again", "\""}));
  EXPECT_FALSE(reader.NextRow());
  // Rules out a fault as the reason for the false just before.
  EXPECT_FALSE(reader.Rejected());
  EXPECT_FALSE(reader.NextRow());  // stays at the end
}

// The reader works as it goes and cannot know of a fault ahead, so two rows have already been
// given out when it meets the CDATA section. Code that uses it must hold its rows back until
// Rejected has been asked.
TEST(ConfigXmlReader, TurnsDownAtTheFaultAfterTheRowsBefore) {
  kx::ConfigXmlReader reader("<Table><Row ID=\"1\"/><Row ID=\"2\"/><![CDATA[x]]><Row ID=\"3\"/></Table>");
  EXPECT_TRUE(reader.NextRow());
  EXPECT_TRUE(reader.NextRow());
  EXPECT_FALSE(reader.NextRow());
  EXPECT_TRUE(reader.Rejected());
  // After a fault the list is empty and does not still show the row with ID 2.
  EXPECT_TRUE(reader.Attributes().empty());
  // A fault is final: the reader does not skip ahead to the third row.
  EXPECT_FALSE(reader.NextRow());
}

class ConfigXmlLoaderTest : public kxtest::ConfigTest {};

// Through the loader, both roads end alike: the rows (handed over in order), the result and the
// parser's message for a document it cannot read.
TEST_F(ConfigXmlLoaderTest, BothRoadsGiveTheSameRowsResultsAndMessages) {
  std::map<std::string, std::string> tables;
  // The position in the list becomes the asset's name, and the loop below builds the same name to
  // read it back.
  for (std::size_t i = 0; i < Cases().size(); ++i) tables["case" + std::to_string(i)] = Cases()[i].xml;
  StartWithTables(tables);
  Loader loader;
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const Case& c = Cases()[i];
    SCOPED_TRACE(c.name);
    const std::string file = "Exported/case" + std::to_string(i) + ".xml";
    // The error lines checked at the end of each round must come from this case alone.
    log.Clear();
    std::vector<Cell> cells;
    const bool ok = loader.ReadConfig<Cell>(file, [&](Cell cell) { cells.push_back(std::move(cell)); }, "config.bundle");

    pugi::xml_document document;
    // Parsed once more because ParserRows does not keep the result, and its description is needed
    // for the expected message.
    const pugi::xml_parse_result parsed = document.load_buffer(c.xml.data(), c.xml.size());
    const std::optional<Rows> expected = ParserRows(c.xml);
    EXPECT_EQ(ok, expected.has_value());
    // A failed read hands over no rows at all. In "malformed: unclosed table" a complete row
    // stands before the fault, and still the handler must not see it.
    EXPECT_EQ(cells, expected ? CellsOf(*expected) : std::vector<Cell>{});
    const std::vector<std::string> errors = Errors();
    // A document that parses but has another root, such as "lower-case table", belongs here: the
    // loader answers false without an error line.
    if (parsed) {
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      // Comparing the whole list demands exactly one message, with the parser's own wording in the
      // brackets.
      EXPECT_EQ(errors, (std::vector<std::string>{
                            fmt::format("Failed to read xml from {0}. ({1})", file, parsed.description())}));
    }
  }
}

// Pairs a field that can be read with one that cannot, so each bad cell leaves a line that can be
// placed among the handler's own.
struct Odd {
  std::string name;
  std::vector<int> list;  // no text form: reported per cell

  static const engine::FieldTable<Odd>& Fields() {
    static const auto table = engine::FieldTable<Odd>().Add("name", &Odd::name).Add("list", &Odd::list);
    return table;
  }
};

// Rows are handed over once the table has been read, yet the messages of each row's cells still come
// just before that row reaches the handler, on either road.
TEST_F(ConfigXmlLoaderTest, CellMessagesAndTheHandlersLinesKeepTheOrderOfTheRows) {
  StartWithTables({
      {"reader", R"(<Table><Row name="a" list="1"/><Row name="b"/><Row list="2" name="c" LIST="3"/></Table>)"},
      {"parser", R"(<Table><!-- x --><Row name="a" list="1"/><Row name="b"/><Row list="2" name="c" LIST="3"/></Table>)"},
  });
  for (const char* file : {"Exported/reader.xml", "Exported/parser.xml"}) {
    SCOPED_TRACE(file);
    log.Clear();
    Loader loader;
    // The handler writes to the same log as the loader, which puts both kinds of line into one
    // sequence.
    EXPECT_TRUE(loader.ReadConfig<Odd>(file, [](Odd row) { engine::Log::Error("row " + row.name); }, "config.bundle"));
    std::vector<std::string> lines = Errors();
    for (std::string& line : lines) {
      // The full message contains a type name that depends on the standard library, so it is cut
      // down to a fixed word before the comparison.
      if (line.rfind("Unsupported config type", 0) == 0) line = "unsupported";
    }
    // Row a has one bad cell, b has none, and c has two, because list and LIST are reported
    // separately. Each report comes right before its own row, not in a block ahead of the first.
    EXPECT_EQ(lines, (std::vector<std::string>{"unsupported", "row a", "row b", "unsupported", "unsupported", "row c"}));
  }
}

// The exception passes out through ReadConfig to the caller, and the row named c is not handed
// over.
TEST_F(ConfigXmlLoaderTest, AHandlerThatThrowsStopsTheRowsAfterIt) {
  StartWithTables({{"rows", R"(<Table><Row name="a"/><Row name="b"/><Row name="c"/></Table>)"}});
  Loader loader;
  std::vector<std::string> seen;
  EXPECT_THROW(loader.ReadConfig<Odd>("Exported/rows.xml",
                                      [&](Odd row) {
                                        // Noted before the throw, so the row that stops the read
                                        // is in the list as well.
                                        seen.push_back(row.name);
                                        if (row.name == "b") throw std::runtime_error("stop");
                                      },
                                      "config.bundle"),
               std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
