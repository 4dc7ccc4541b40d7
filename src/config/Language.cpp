#include "config/Language.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void Language::Register() { engine::ComponentRegistry::Register<Language>(); }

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
