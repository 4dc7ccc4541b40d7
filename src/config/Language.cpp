/*
 * Exposes the text and value pairs as one custom field, converted by the LanguageVo functions.
 * Cloning takes two steps: the copy constructor duplicates the records, then RemapReferences
 * points their texts at the clone's objects.
 */
#include "config/Language.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void Language::Register() {
  engine::ComponentRegistry::Register<Language>().Field(
      "languageVos", engine::ComponentFieldKind::Custom,
      [](Language& self, const engine::FieldValue& value) { self.languageVos = LanguageVosFromField(value); },
      [](const Language& self) { return LanguageVosToField(self.languageVos); });
}

Language::Language(const Language& other) : engine::ScriptComponent(other), languageVos(CopyLanguageVos(other.languageVos)) {}

void Language::RemapReferences(const engine::ObjectRemap& remap) { RemapLanguageVos(languageVos, remap); }

}  // namespace kx
