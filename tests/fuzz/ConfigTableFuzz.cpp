// Table cells and small JSON messages from content and the SDK: any bytes parse as an XML table
// whose row attributes are stored into fields of every kind, as cell lists, and as a loosely typed
// JSON object; nothing may crash, and only the documented exceptions may leave the parsers.
//
// The loader reads tables through its own one-pass reader and falls back to the XML parser for what
// that reader turns down; so whatever the reader takes, the parser must take too, with the same
// document element "Table" and exactly the same rows, attribute names and decoded values. A
// difference aborts.
//
// Seeds: corpus/ConfigTableFuzz/*.xml, small text tables such as
//   <Table><Row ID="1" Name="a" Speed="1.5" On="True" R0="1,2,3"/></Table>
// with references, both quotes, white space in values, a declaration and a BOM among them; a BOM
// seed can be made with printf '\xEF\xBB\xBF<Table><Row a="1"/></Table>' > bom.xml.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "config/ConfigLoaderBase.h"
#include "config/ConfigParseUtil.h"
#include "config/ConfigXmlReader.h"
#include "core/Exceptions.h"
#include "core/JsonObject.h"
#include "engine/core/Log.h"

namespace {

struct Cells {
  std::string text;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  float f32 = 0;
  double f64 = 0;
  bool flag = false;
  std::vector<int> list;

  static const engine::FieldTable<Cells>& Fields() {
    static const auto table = engine::FieldTable<Cells>()
                                  .Add("text", &Cells::text)
                                  .Add("i32", &Cells::i32)
                                  .Add("i64", &Cells::i64)
                                  .Add("u32", &Cells::u32)
                                  .Add("u64", &Cells::u64)
                                  .Add("f32", &Cells::f32)
                                  .Add("f64", &Cells::f64)
                                  .Add("flag", &Cells::flag)
                                  .Add("list", &Cells::list);
    return table;
  }
};

using Rows = std::vector<std::vector<std::pair<std::string, std::string>>>;

[[noreturn]] void Differ(const char* what) {
  std::fprintf(stderr, "table reader and XML parser differ: %s\n", what);
  std::abort();
}

// What the reader makes of the text, or nothing when it turns the text down.
bool ReadFast(std::string_view text, Rows& rows) {
  kx::ConfigXmlReader reader(text);
  while (reader.NextRow()) {
    auto& row = rows.emplace_back();
    for (const kx::ConfigXmlReader::Attribute& a : reader.Attributes()) row.emplace_back(a.name, a.value);
  }
  return !reader.Rejected();
}

void CompareRoads(const std::uint8_t* data, std::size_t size) {
  Rows fast;
  if (!ReadFast(std::string_view(reinterpret_cast<const char*>(data), size), fast)) return;
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) Differ("the parser turns down what the reader takes");
  const pugi::xml_node table = document.document_element();
  if (std::string_view(table.name()) != "Table") Differ("the document element");
  std::size_t index = 0;
  for (const pugi::xml_node row : table.children("Row")) {
    if (index == fast.size()) Differ("the number of rows");
    std::size_t position = 0;
    for (const pugi::xml_attribute attribute : row.attributes()) {
      if (position == fast[index].size()) Differ("the number of attributes");
      const auto& [name, value] = fast[index][position];
      if (name != attribute.name()) Differ("an attribute name");
      if (value != attribute.value()) Differ("an attribute value");
      ++position;
    }
    if (position != fast[index].size()) Differ("the number of attributes");
    ++index;
  }
  if (index != fast.size()) Differ("the number of rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (engine::Log::SetEnabled(false), true);
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CompareRoads(data, size);
  pugi::xml_document document;
  if (document.load_buffer(data, size)) {
    for (const pugi::xml_node row : document.document_element().children("Row")) {
      Cells cells;
      for (const pugi::xml_attribute attribute : row.attributes()) {
        // Every attribute goes into every field, so each value meets each kind.
        for (const engine::FieldInfo& field : Cells::Fields()) {
          kx::ConfigLoaderBase::SetField(field, &cells, attribute.value());
        }
        try {
          (void)kx::ConfigParseUtil::ParseIntArray(attribute.value(), u',');
        } catch (const kx::FormatException&) {
        }
        try {
          (void)kx::ConfigParseUtil::ParseVec3(attribute.value(), u'\u3001');
        } catch (const kx::FormatException&) {
        }
      }
    }
  }
  const kx::JsonObject json(text);
  if (json.Dict() != nullptr) {
    (void)json.ToString();
    (void)json.Serialize();
    for (const auto& [key, value] : json.Dict()->Entries()) {
      (void)json.GetInt(key);
      (void)json.GetFloat(key);
      (void)json.GetBool(key);
      try {
        (void)json.GetListJsonObject(key);
      } catch (const kx::InvalidCastException&) {
      } catch (const kx::NullReferenceException&) {
      }
    }
  }
  return 0;
}
