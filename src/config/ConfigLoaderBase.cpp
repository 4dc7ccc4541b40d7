#include "config/ConfigLoaderBase.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "config/ConfigManager.h"
#include "config/ConfigText.h"
#include "engine/Log.h"

namespace kx {

namespace {

pugi::xml_node TableOf(const pugi::xml_document& document) {
  pugi::xml_node root = document.document_element();
  return std::string_view(root.name()) == "Table" ? root : pugi::xml_node();
}

template <class V, class Parse>
void StoreParsed(void* target, std::string_view text, Parse parse) {
  V value{};
  if (!parse(text, value)) value = V{};
  *static_cast<V*>(target) = value;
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
  void* target = field.Address(row);
  switch (field.Kind()) {
    case engine::FieldKind::String:
      static_cast<std::string*>(target)->assign(text);
      return;
    case engine::FieldKind::Int32:
      StoreParsed<std::int32_t>(target, text, ConfigText::TryParseInt32);
      return;
    case engine::FieldKind::Int64:
      StoreParsed<std::int64_t>(target, text, ConfigText::TryParseInt64);
      return;
    case engine::FieldKind::Float:
      StoreParsed<float>(target, text, ConfigText::TryParseFloat);
      return;
    case engine::FieldKind::Double:
      StoreParsed<double>(target, text, ConfigText::TryParseDouble);
      return;
    case engine::FieldKind::UInt32:
      StoreParsed<std::uint32_t>(target, text, ConfigText::TryParseUInt32);
      return;
    case engine::FieldKind::UInt64:
      StoreParsed<std::uint64_t>(target, text, ConfigText::TryParseUInt64);
      return;
    case engine::FieldKind::Bool:
      StoreParsed<bool>(target, text, ConfigText::TryParseBool);
      return;
    case engine::FieldKind::Record:
    case engine::FieldKind::Vector:
    case engine::FieldKind::Opaque:
      break;
  }
  engine::Log::Error(fmt::format("Unsupported config type {0}", field.type->TypeName()));
}

bool ConfigLoaderBase::ReadPlainXml(const std::string& filename, const std::string& bundleName,
                                    const engine::FieldList& fields,
                                    const std::function<void(const RowFiller&)>& makeRow) {
  if (fields.Count() == 0) return false;
  const std::unique_ptr<pugi::xml_document> document = ConfigManager::GetXmlDocument(filename, bundleName);
  if (!document) return false;
  const pugi::xml_node table = TableOf(*document);
  if (!table) return false;
  // Rows of a table mostly repeat their attributes in the same order: the field found for the
  // attribute at each position is kept, and a name equal to the kept one skips the lookup.
  struct Seen {
    std::string name;
    const engine::FieldInfo* field;
  };
  std::vector<Seen> seen;
  for (const pugi::xml_node element : table.children("Row")) {
    makeRow([&](void* row) {
      std::size_t position = 0;
      for (const pugi::xml_attribute attribute : element.attributes()) {
        const char* name = attribute.name();
        if (position == seen.size()) seen.push_back({name, fields.Find(name, engine::NameMatch::IgnoreCase)});
        Seen& at = seen[position++];
        if (std::strcmp(at.name.c_str(), name) != 0) at = {name, fields.Find(name, engine::NameMatch::IgnoreCase)};
        if (at.field != nullptr) SetField(*at.field, row, attribute.value());
      }
    });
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
