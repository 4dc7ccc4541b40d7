/*
 * Converts the pair list to and from the engine's field records, and copies and remaps it for
 * clones. Entries may be null, so each function that walks a list checks for that.
 */
#include "config/LanguageVo.h"

#include <utility>

#include "engine/core/Exceptions.h"

namespace kx {

LanguageVoList LanguageVosFromField(const engine::FieldValue& value) {
  LanguageVoList vos;
  for (const engine::FieldRecordItem& record : engine::detail::FieldRecordList(value)) {
    auto vo = std::make_shared<LanguageVo>();
    if (const engine::FieldItem* text = record.Find("text")) {
      engine::FieldConverter<engine::Ref<engine::Text>>::Set(vo->text, engine::detail::FieldItemValue(*text));
    }
    if (const engine::FieldItem* item = record.Find("value")) {
      // An absent or null value leaves the string empty; anything else that is not a string
      // throws, and the list built so far is dropped.
      if (const auto* s = std::get_if<std::string>(item)) {
        vo->value = *s;
      } else if (!std::holds_alternative<std::monostate>(*item)) {
        throw engine::ArgumentException("LanguageVo.value takes a text", "languageVos");
      }
    }
    vos.push_back(std::move(vo));
  }
  return vos;
}

engine::FieldValue LanguageVosToField(const LanguageVoList& vos) {
  engine::FieldRecords records;
  for (const auto& vo : vos) {
    engine::FieldRecordItem& record = records.emplace_back();
    // A null entry still writes an empty record, so later entries keep their positions.
    if (!vo) continue;
    record.members.emplace_back("text", static_cast<engine::Object*>(vo->text.Get()));
    record.members.emplace_back("value", vo->value);
  }
  return engine::FieldValue(std::move(records));
}

LanguageVoList CopyLanguageVos(const LanguageVoList& vos) {
  LanguageVoList copy;
  // The copied record still refers to the source's text until RemapLanguageVos runs on the copy.
  for (const auto& vo : vos) copy.push_back(vo ? std::make_shared<LanguageVo>(*vo) : nullptr);
  return copy;
}

void RemapLanguageVos(const LanguageVoList& vos, const engine::ObjectRemap& remap) {
  for (const auto& vo : vos) {
    if (vo) remap.Apply(vo->text);
  }
}

}  // namespace kx
