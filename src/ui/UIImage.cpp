#include "ui/UIImage.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void UIImage::SetGray(bool gray) {
  if (m_gray == gray) return;
  m_gray = gray;
  engine::Color color = GetColor();
  color.r = gray ? 0.0f : 1.0f;
  SetColor(color);
}

void UIImage::Register() {
  engine::ComponentRegistry::Register<UIImage>().Inherit("Image").Field("m_gray", engine::ComponentFieldKind::Bool,
      [](UIImage& self, const engine::FieldValue& v) { self.SetGray(engine::detail::FieldBool(v)); },
      [](const UIImage& self) { return engine::FieldValue(self.GetGray()); });
}

}  // namespace kx
