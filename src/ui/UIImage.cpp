/*
 * Keeps a grey flag in step with the image's colour, and can replace the mesh with an empty one.
 * The empty state takes two flags: m_NoGraphic is the wish, and m_NoGraphicApplied says that the
 * empty mesh has been built. Only when both are set do the dirty calls stop here instead of
 * reaching the engine.
 */
#include "ui/UIImage.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"

namespace kx {

void UIImage::SetGray(bool gray) {
  if (m_gray == gray) return;
  m_gray = gray;
  SetGrayStatus();
}

void UIImage::SetGrayStatus() {
  engine::Color color = GetColor();
  // The old red is not remembered: a colour with red 0.5 comes back with 1 after grey is switched
  // on and off.
  color.r = m_gray ? 0.0f : 1.0f;
  SetColor(color);
}

void UIImage::SetNoGraphic(bool value) {
  if (m_NoGraphic == value) return;
  // Has to be cleared before SetVerticesDirty, which would otherwise swallow the request that
  // builds the empty mesh.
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
  // Set only once the mesh is empty, so dirty calls made before this rebuild still get through.
  m_NoGraphicApplied = true;
}

engine::Vector4 UIImage::GetDrawingRect(const engine::Sprite* sprite, std::int32_t count, bool usePadding) const {
  const float c = static_cast<float>(count);
  const engine::Vector4 padding = sprite != nullptr && usePadding ? sprite->GetPadding() : engine::Vector4::Zero();
  const engine::Vector2 size = sprite != nullptr ? sprite->GetRect().Size() * c : engine::Vector2::Zero();
  engine::Rect r = GetPixelAdjustedRect();
  // The rect's x is measured from the pivot, so scaling x and width together widens it around the
  // pivot: x -50 and width 100 with a count of 3 become -150 and 300.
  r.width *= c;
  r.x *= c;
  // Padding becomes fractions of the sprite's size: a sprite 100 wide with 10 left and 20 right,
  // drawn once, spans 0.1 to 0.8 of the rect.
  const float W = std::round(size.x);
  const float H = std::round(size.y);
  // A sprite without pixels has no padding to speak of: the whole rectangle.
  const engine::Vector4 v = (W > 0.0f && H > 0.0f)
                                ? engine::Vector4(padding.x / W, padding.y / H, (W - padding.z) / W, (H - padding.w) / H)
                                : engine::Vector4(0.0f, 0.0f, 1.0f, 1.0f);
  if (GetPreserveAspect() && size.x > 0.0f && size.y > 0.0f) {
    const float ratio = size.x / size.y;
    const engine::Vector2 pivot = GetRectTransform()->GetPivot();
    // A 200x100 sprite in a 100x100 rect has ratio 2 against 1, so the height shrinks to 50, and a
    // pivot of 0.5 moves y up by 25 to share out the spare room.
    if (ratio > r.width / r.height) {
      const float h0 = r.height;
      r.height = r.width / ratio;
      r.y += (h0 - r.height) * pivot.y;
    } else {
      const float w0 = r.width;
      r.width = r.height * ratio;
      r.x += (w0 - r.width) * pivot.x;
    }
  }
  return {r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

void UIImage::Start() {
  engine::Image::Start();
  if (m_autoSetNativeSize) SetNativeSize();
}

void UIImage::Register() {
  // Grey and the no-graphic switch load through their setters, so a template value also updates
  // the colour or the mesh.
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
