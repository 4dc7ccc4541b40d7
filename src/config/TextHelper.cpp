/*
 * Registers the component's two fields and, on Awake, writes the looked-up string into the target
 * text. The key has its own converter because "no key" is a state apart from an empty key.
 */
#include "config/TextHelper.h"

#include "config/Strings.h"
#include "engine/core/ComponentRegistry.h"

namespace kx {

void TextHelper::Register() {
  engine::ComponentRegistry::Register<TextHelper>()
      .Field("text", &TextHelper::text)
      .Field(
          "key", engine::ComponentFieldKind::String,
          [](TextHelper& self, const engine::FieldValue& value) {
            if (std::holds_alternative<std::monostate>(value)) {
              self.key.reset();
              return;
            }
            const auto* s = std::get_if<std::string>(&value);
            if (s == nullptr) throw engine::ArgumentException("TextHelper.key takes a text", "key");
            self.key = *s;
          },
          [](const TextHelper& self) {
            return self.key ? engine::FieldValue(*self.key) : engine::FieldValue(std::monostate{});
          });
}

void TextHelper::Awake() {
  engine::Text* target = text.Get();
  // Tested before Strings::Instance, so a helper with nothing to fill does not cause the string
  // table to load.
  if (target == nullptr || !key) return;
  target->SetText(Strings::Instance()->Get(*key));
}

}  // namespace kx
