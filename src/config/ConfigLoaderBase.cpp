#include "config/ConfigLoaderBase.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigManager.h"
#include "config/ConfigText.h"
#include "engine/Log.h"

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

// Equal NUL-terminated names; the names are a few letters, so a plain loop beats a call.
bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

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

// Rows of a table mostly repeat their attributes in the same order: what the attribute at each
// position maps to (the field, its kind, its place in the row) is kept, and a name equal to the
// kept one skips the lookup. The place is found through the field table once; it is the same in
// every row of the class.
class ConfigLoaderBase::RowFiller {
 public:
  explicit RowFiller(const engine::FieldList& fields) : m_fields(fields) {}

  void SetElement(pugi::xml_node element) { m_element = element; }

  void Fill(void* row) {
    std::size_t position = 0;
    for (pugi::xml_attribute attribute = m_element.first_attribute(); attribute;
         attribute = attribute.next_attribute(), ++position) {
      const char* name = attribute.name();
      if (position == m_slots.size()) {
        m_slots.push_back(Resolve(name, row));
      } else if (!SameName(m_slots[position].name.c_str(), name)) {
        m_slots[position] = Resolve(name, row);
      }
      const Slot& slot = m_slots[position];
      if (slot.field == nullptr) continue;
      if (!StoreCell(slot.kind, static_cast<char*>(row) + slot.offset, attribute.value())) {
        ReportUnsupported(*slot.field);
      }
    }
  }

 private:
  struct Slot {
    std::string name;
    const engine::FieldInfo* field;  // null: no field of that name
    engine::FieldKind kind;
    std::ptrdiff_t offset;  // of the field from the start of the row
  };

  Slot Resolve(const char* name, void* row) const {
    const engine::FieldInfo* field = m_fields.Find(name, engine::NameMatch::IgnoreCase);
    if (field == nullptr) return Slot{name, nullptr, engine::FieldKind::Opaque, 0};
    return Slot{name, field, field->Kind(), static_cast<char*>(field->Address(row)) - static_cast<char*>(row)};
  }

  const engine::FieldList& m_fields;
  pugi::xml_node m_element;
  std::vector<Slot> m_slots;
};

void ConfigLoaderBase::FillRow(RowFiller& filler, void* row) { filler.Fill(row); }

bool ConfigLoaderBase::ReadPlainXml(const std::string& filename, const std::string& bundleName,
                                    const engine::FieldList& fields, void* handler, MakeRow makeRow) {
  if (fields.Count() == 0) return false;
  const std::unique_ptr<pugi::xml_document> document = ConfigManager::GetXmlDocument(filename, bundleName);
  if (!document) return false;
  const pugi::xml_node table = TableOf(*document);
  if (!table) return false;
  RowFiller filler(fields);
  for (const pugi::xml_node element : table.children("Row")) {
    filler.SetElement(element);
    makeRow(handler, filler);
  }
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
