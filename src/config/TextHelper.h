#pragma once
// Fills a UI text from the built-in strings when its object is created: the text becomes
// Strings::Instance()->Get(key). Later changes of the key do not refresh it.

#include <optional>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/Text.h"

namespace kx {

class TextHelper : public engine::ScriptComponent {
  KX_COMPONENT(TextHelper)

 public:
  engine::Ref<engine::Text> text;
  std::optional<std::string> key;  // none: nothing is looked up

  // Makes the component and its fields ("text", "key") known to templates and scenes.
  static void Register();

 protected:
  void Awake() override;
};

}  // namespace kx
