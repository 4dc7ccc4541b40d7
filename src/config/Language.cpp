#include "config/Language.h"

#include <string>
#include <utility>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"

namespace kx {

void Language::Register() {
  // "languageVos": [{"text": {"$ref": "Title", "component": "Text"}, "value": "cn"}, ...]
  engine::ComponentRegistry::Register<Language>().Field(
      "languageVos", engine::ComponentFieldKind::Custom,
      [](Language& self, const engine::FieldValue& value) {
        std::vector<std::shared_ptr<LanguageVo>> vos;
        for (const engine::FieldRecordItem& record : engine::detail::FieldRecordList(value)) {
          auto vo = std::make_shared<LanguageVo>();
          if (const engine::FieldItem* text = record.Find("text")) {
            engine::FieldConverter<engine::Ref<engine::Text>>::Set(vo->text, engine::detail::FieldItemValue(*text));
          }
          if (const engine::FieldItem* item = record.Find("value")) {
            if (const auto* s = std::get_if<std::string>(item)) {
              vo->value = *s;
            } else if (!std::holds_alternative<std::monostate>(*item)) {
              throw engine::ArgumentException("LanguageVo.value takes a text", "languageVos");
            }
          }
          vos.push_back(std::move(vo));
        }
        self.languageVos = std::move(vos);
      },
      [](const Language& self) {
        engine::FieldRecords records;
        for (const auto& vo : self.languageVos) {
          engine::FieldRecordItem& record = records.emplace_back();
          if (!vo) continue;
          record.members.emplace_back("text", static_cast<engine::Object*>(vo->text.Get()));
          record.members.emplace_back("value", vo->value);
        }
        return engine::FieldValue(std::move(records));
      });
}

Language::Language(const Language& other) : engine::ScriptComponent(other) {
  for (const auto& vo : other.languageVos) {
    languageVos.push_back(vo ? std::make_shared<LanguageVo>(*vo) : nullptr);
  }
}

void Language::RemapReferences(const engine::ObjectRemap& remap) {
  for (const auto& vo : languageVos) {
    if (vo) remap.Apply(vo->text);
  }
}

}  // namespace kx
