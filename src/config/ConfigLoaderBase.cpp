#include "config/ConfigLoaderBase.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/ConfigManager.h"
#include "config/ConfigText.h"
#include "config/ConfigXmlReader.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"
#include "resources/ResourceManager.h"

namespace kx {

namespace {

pugi::xml_node TableOf(const pugi::xml_document& document) {
  pugi::xml_node root = document.document_element();
  return std::string_view(root.name()) == "Table" ? root : pugi::xml_node();
}

template <class Text>
bool TryParse(Text text, std::int32_t& v) { return ConfigText::TryParseInt32(text, v); }
template <class Text>
bool TryParse(Text text, std::int64_t& v) { return ConfigText::TryParseInt64(text, v); }
template <class Text>
bool TryParse(Text text, std::uint32_t& v) { return ConfigText::TryParseUInt32(text, v); }
template <class Text>
bool TryParse(Text text, std::uint64_t& v) { return ConfigText::TryParseUInt64(text, v); }
template <class Text>
bool TryParse(Text text, float& v) { return ConfigText::TryParseFloat(text, v); }
template <class Text>
bool TryParse(Text text, double& v) { return ConfigText::TryParseDouble(text, v); }
template <class Text>
bool TryParse(Text text, bool& v) { return ConfigText::TryParseBool(text, v); }

template <class V, class Text>
void StoreParsed(void* target, Text text) {
  V value{};
  if (!TryParse(text, value)) value = V{};
  *static_cast<V*>(target) = value;
}

// Stores one cell (a string_view, or a NUL-terminated value straight from the document) by kind;
// false for a kind without a text form.
template <class Text>
bool StoreCell(engine::FieldKind kind, void* target, Text text) {
  switch (kind) {
    case engine::FieldKind::String:
      static_cast<std::string*>(target)->assign(text);
      return true;
    case engine::FieldKind::Int32:
      StoreParsed<std::int32_t>(target, text);
      return true;
    case engine::FieldKind::Int64:
      StoreParsed<std::int64_t>(target, text);
      return true;
    case engine::FieldKind::Float:
      StoreParsed<float>(target, text);
      return true;
    case engine::FieldKind::Double:
      StoreParsed<double>(target, text);
      return true;
    case engine::FieldKind::UInt32:
      StoreParsed<std::uint32_t>(target, text);
      return true;
    case engine::FieldKind::UInt64:
      StoreParsed<std::uint64_t>(target, text);
      return true;
    case engine::FieldKind::Bool:
      StoreParsed<bool>(target, text);
      return true;
    case engine::FieldKind::Record:
    case engine::FieldKind::Vector:
    case engine::FieldKind::Opaque:
      break;
  }
  return false;
}

void ReportUnsupported(const engine::FieldInfo& field) {
  engine::Log::Error(fmt::format("Unsupported config type {0}", field.type->TypeName()));
}


// StoreCell with the kind fixed, picked once per field: the call per cell skips the dispatch.
using ViewStore = bool (*)(void* target, std::string_view text);

template <engine::FieldKind Kind>
bool StoreKind(void* target, std::string_view text) {
  return StoreCell(Kind, target, text);
}

ViewStore ViewStoreOf(engine::FieldKind kind) {
  using K = engine::FieldKind;
  switch (kind) {
    case K::Bool:
      return &StoreKind<K::Bool>;
    case K::Int32:
      return &StoreKind<K::Int32>;
    case K::Int64:
      return &StoreKind<K::Int64>;
    case K::UInt32:
      return &StoreKind<K::UInt32>;
    case K::Float:
      return &StoreKind<K::Float>;
    case K::Double:
      return &StoreKind<K::Double>;
    case K::String:
      return &StoreKind<K::String>;
    case K::UInt64:
      return &StoreKind<K::UInt64>;
    case K::Record:
    case K::Vector:
    case K::Opaque:
      break;
  }
  return &StoreKind<K::Opaque>;
}

// The names are a few letters: a plain loop beats the library's call. The parser's names end
// with NUL, and need not be measured first.
bool SameName(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
bool SameName(const std::string& a, const char* b) {
  const char* p = a.c_str();
  while (*p != '\0' && *p == *b) ++p, ++b;
  return *p == *b;
}

// Sets the fields of each row from its attributes. Rows of a table mostly repeat their attributes
// in the same order: what the attribute at each position maps to (the field, its kind, its place in
// the row) is kept, and a name equal to the kept one skips the lookup; every distinct name is looked
// up in the field table once per read. The place is the same in every row of the class.
//
// Cells of a kind without a text form are reported when their row is handed over, so the messages
// and whatever the handler logs keep the order of the rows.
class RowFiller {
 public:
  explicit RowFiller(const engine::FieldList& fields) : m_fields(fields) {}

  // `repeated`: the name is known to be the one last stored at this position.
  template <class Name, class Text>
  void Store(std::size_t position, Name name, Text value, void* row, std::size_t rowIndex, bool repeated = false) {
    if (position == m_slots.size()) {
      m_slots.push_back(SlotOf(name, row));
    } else if (!repeated && !SameName(m_slots[position].name, name)) {
      m_slots[position] = SlotOf(name, row);
    }
    const Slot& slot = m_slots[position];
    if (slot.field == nullptr) return;
    void* const target = static_cast<char*>(row) + slot.offset;
    bool stored;
    if constexpr (std::is_same_v<Text, std::string_view>) {
      stored = slot.store(target, value);
    } else {
      stored = StoreCell(slot.kind, target, value);
    }
    if (!stored) m_reports.push_back(Report{rowIndex, slot.field});
  }

  // handOverFirst() count times, each after the reports of that row.
  template <class HandOverFirst>
  void HandOver(std::size_t count, HandOverFirst handOverFirst) const {
    std::size_t next = 0;
    for (std::size_t i = 0; i < count; ++i) {
      for (; next < m_reports.size() && m_reports[next].row == i; ++next) ReportUnsupported(*m_reports[next].field);
      handOverFirst();
    }
  }

  void ClearReports() { m_reports.clear(); }

 private:
  struct Slot {
    std::string name;
    const engine::FieldInfo* field;  // null: no field of that name
    engine::FieldKind kind;
    std::ptrdiff_t offset;  // of the field from the start of the row
    ViewStore store;        // StoreCell for this kind
  };
  struct Report {
    std::size_t row;
    const engine::FieldInfo* field;
  };

  Slot SlotOf(std::string_view name, void* row) {
    for (const Slot& known : m_known) {
      if (SameName(known.name, name)) return known;
    }
    const engine::FieldInfo* field = m_fields.Find(name, engine::NameMatch::IgnoreCase);
    if (field == nullptr) {
      m_known.push_back(Slot{std::string(name), nullptr, engine::FieldKind::Opaque, 0, nullptr});
    } else {
      m_known.push_back(Slot{std::string(name), field, field->Kind(),
                             static_cast<char*>(field->Address(row)) - static_cast<char*>(row),
                             ViewStoreOf(field->Kind())});
    }
    return m_known.back();
  }

  const engine::FieldList& m_fields;
  std::vector<Slot> m_slots;  // by attribute position
  std::vector<Slot> m_known;  // every name met
  std::vector<Report> m_reports;
};

}  // namespace

void ConfigLoaderBase::Load() {
  if (!m_isLoaded) OnLoad();
}

void ConfigLoaderBase::Unload() {
  if (m_isLoaded) OnUnload();
}

void ConfigLoaderBase::Reload() {
  if (!m_isLoaded) return;
  OnUnload();
  if (m_isLoaded) return;
  OnLoad();
}

void ConfigLoaderBase::SetField(const engine::FieldInfo& field, void* row, std::string_view text) {
  if (!StoreCell(field.Kind(), field.Address(row), text)) ReportUnsupported(field);
}

bool ConfigLoaderBase::ReadPlainXml(const std::string& filename, const std::string& bundleName,
                                    const engine::FieldList& fields, Rows& rows) {
  if (fields.Count() == 0) return false;
  const std::string* const text = ConfigManager::GetXmlText(filename, bundleName);
  if (text == nullptr) return false;
  RowFiller filler(fields);
  auto handOverAll = [&] { filler.HandOver(rows.Count(), [&] { rows.HandOverFirst(); }); };

  // The rows are filled while the document is read; the full parser is only needed for documents
  // of another shape, which it then reads from the start.
  ConfigXmlReader reader(*text);
  for (std::size_t index = 0; reader.NextRow(); ++index) {
    void* const row = rows.Add();
    const std::span<const ConfigXmlReader::Attribute> attributes = reader.Attributes();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      filler.Store(i, attributes[i].name, attributes[i].value, row, index, attributes[i].repeated);
    }
  }
  if (!reader.Rejected()) {
    handOverAll();
    return true;
  }
  rows.Clear();
  filler.ClearReports();

  pugi::xml_document document;
  if (!ConfigManager::ParseXmlDocument(filename, *text, document)) return false;
  const pugi::xml_node table = TableOf(document);
  if (!table) return false;
  std::size_t index = 0;
  for (const pugi::xml_node element : table.children("Row")) {
    void* const row = rows.Add();
    std::size_t position = 0;
    for (const pugi::xml_attribute attribute : element.attributes()) {
      filler.Store(position++, attribute.name(), attribute.value(), row, index);
    }
    ++index;
  }
  handOverAll();
  return true;
}

bool ConfigLoaderBase::ReadRecordConfig(const std::string& filename, const RecordHandler& handler,
                                        const std::string& bundleName) {
  const std::unique_ptr<pugi::xml_document> document = ConfigManager::GetXmlDocument(filename, bundleName);
  if (!document) return false;
  const pugi::xml_node table = TableOf(*document);
  if (!table) return false;
  for (const pugi::xml_node element : table.children("Row")) {
    const std::string id = element.attribute("ID").value();
    if (id.empty()) continue;
    std::vector<std::vector<std::string>> lists;
    for (int n = 0;; ++n) {
      const std::string_view text = element.attribute(("R" + std::to_string(n)).c_str()).value();
      if (text.empty()) break;
      std::vector<std::string>& values = lists.emplace_back();
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = text.find(',', start);
        values.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
    handler(id, std::move(lists));
  }
  return true;
}

}  // namespace kx
