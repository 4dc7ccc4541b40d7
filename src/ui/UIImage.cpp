#include "ui/UIImage.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void UIImage::SetGray(bool gray) {
  if (m_gray == gray) return;
  m_gray = gray;
  SetGrayStatus();
}

void UIImage::SetGrayStatus() {
  engine::Color color = GetColor();
  color.r = m_gray ? 0.0f : 1.0f;
  SetColor(color);
}

void UIImage::SetNoGraphic(bool value) {
  if (m_NoGraphic == value) return;
  m_NoGraphicApplied = false;
  m_NoGraphic = value;
  SetVerticesDirty();
}

void UIImage::SetVerticesDirty() {
  if (m_NoGraphic && m_NoGraphicApplied) return;
  engine::Image::SetVerticesDirty();
}

void UIImage::SetMaterialDirty() {
  if (m_NoGraphic && m_NoGraphicApplied) return;
  engine::Image::SetMaterialDirty();
}

void UIImage::OnPopulateMesh(engine::UIMesh& mesh) {
  if (!m_NoGraphic) {
    engine::Image::OnPopulateMesh(mesh);
    return;
  }
  mesh.Clear();
  m_NoGraphicApplied = true;
}

void UIImage::Start() {
  engine::Image::Start();
  if (m_autoSetNativeSize) SetNativeSize();
}

void UIImage::Register() {
  engine::ComponentRegistry::Register<UIImage>()
      .Inherit("Image")
      .Field("m_gray", engine::ComponentFieldKind::Bool,
             [](UIImage& self, const engine::FieldValue& v) { self.SetGray(engine::detail::FieldBool(v)); },
             [](const UIImage& self) { return engine::FieldValue(self.GetGray()); })
      .Field("m_autoSetNativeSize", &UIImage::m_autoSetNativeSize)
      .Field("m_NoGraphic", engine::ComponentFieldKind::Bool,
             [](UIImage& self, const engine::FieldValue& v) { self.SetNoGraphic(engine::detail::FieldBool(v)); },
             [](const UIImage& self) { return engine::FieldValue(self.GetNoGraphic()); });
}

}  // namespace kx
