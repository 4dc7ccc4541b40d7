#pragma once
// Pairs of a UI text and a value, set on the object and read by scripts (which decide what to do
// with them).

#include <memory>
#include <vector>

#include "config/LanguageVo.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class Language : public engine::ScriptComponent {
  KX_COMPONENT(Language)

 public:
  // Shared records, so a script that changes an element changes the component's.
  std::vector<std::shared_ptr<LanguageVo>> languageVos;

  static void Register();

  Language() = default;
  // A clone gets records of its own.
  Language(const Language& other);

  // A clone's texts point into the cloned hierarchy.
  void RemapReferences(const engine::ObjectRemap& remap) override;
};

}  // namespace kx
