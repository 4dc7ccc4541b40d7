/*
 * Draws a texture as a single quad over the pixel-adjusted rectangle, with m_uvRect giving the
 * texture coordinates at its corners. The setters ignore an unchanged value and otherwise mark
 * only what it affects: the material for the texture, the vertices for the uv rectangle.
 */
#include "engine/ui/RawImage.h"

#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"

namespace engine {

RawImage::RawImage() = default;
RawImage::RawImage(const RawImage& other) = default;
RawImage::~RawImage() = default;

void RawImage::SetTexture(Object* texture) {
  if (m_texture.Get() == texture) return;
  m_texture = texture;
  SetMaterialDirty();
}

void RawImage::SetUvRect(const Rect& rect) {
  if (rect == m_uvRect) return;
  m_uvRect = rect;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  Object* texture = GetTexture();
  if (rt == nullptr || texture == nullptr) return;
  float w = 0.0f, h = 0.0f;
  if (const auto* t2 = dynamic_cast<const Texture2D*>(texture)) {
    w = static_cast<float>(t2->GetWidth());
    h = static_cast<float>(t2->GetHeight());
  } else if (const auto* rtex = dynamic_cast<const RenderTexture*>(texture)) {
    w = static_cast<float>(rtex->GetWidth());
    h = static_cast<float>(rtex->GetHeight());
  } else {
    // The size of other texture types is not known here, so the rectangle is left untouched.
    return;
  }
  // With the anchors together, sizeDelta is the size itself. A 256 by 128 texture with a uv
  // rectangle 0.5 wide and 1 high gives 128 by 128.
  rt->SetAnchorMax(rt->GetAnchorMin());
  rt->SetSizeDelta({w * m_uvRect.width, h * m_uvRect.height});
}

void RawImage::OnPopulateMesh(UIMesh& mesh) {
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = VertexColor();
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const float u0 = m_uvRect.x, v0 = m_uvRect.y, u1 = m_uvRect.x + m_uvRect.width, v1 = m_uvRect.y + m_uvRect.height;
  const UIVertex quad[4] = {
      {{x0, y0, 0.0f}, c, {u0, v0}, {}},
      {{x0, y1, 0.0f}, c, {u0, v1}, {}},
      {{x1, y1, 0.0f}, c, {u1, v1}, {}},
      {{x1, y0, 0.0f}, c, {u1, v0}, {}},
  };
  mesh.AddQuad(quad);
}

}  // namespace engine
