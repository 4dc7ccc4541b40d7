/*
 * Builds the mesh of a sprite image as a single quad, a grid of up to nine quads or a partly
 * filled quad, depending on the image type. Setters ignore unchanged values and mark the graphic
 * dirty; Graphic::Rebuild later calls OnPopulateMesh, which picks the populate method. Simple and
 * filled images with a sprite take their corners from GetDrawingDimensions, which allows for the
 * sprite's padding and, on request, its aspect. A sliced image with borders spans the whole
 * rectangle instead.
 */
#include "engine/ui/Image.h"

#include <utility>

#include "engine/ui/Canvas.h"
#include "engine/math/Mathf.h"

namespace engine {
namespace {

void AddRectQuad(UIMesh& mesh, float x0, float y0, float x1, float y1, const Color32& c, float u0, float v0, float u1,
                 float v1) {
  const UIVertex quad[4] = {
      {{x0, y0, 0.0f}, c, {u0, v0}, {}},
      {{x0, y1, 0.0f}, c, {u0, v1}, {}},
      {{x1, y1, 0.0f}, c, {u1, v1}, {}},
      {{x1, y0, 0.0f}, c, {u1, v0}, {}},
  };
  mesh.AddQuad(quad);
}

}  // namespace

Image::Image() = default;
Image::Image(const Image& other) = default;
Image::~Image() = default;

void Image::SetSprite(Sprite* sprite) {
  if (m_sprite.Get() == sprite) return;
  m_sprite = sprite;
  // The main texture comes from the active sprite, so the material is marked as well as the
  // vertices.
  SetAllDirty();
}

void Image::SetOverrideSprite(Sprite* sprite) {
  if (m_overrideSprite.Get() == sprite) return;
  m_overrideSprite = sprite;
  SetAllDirty();
}

void Image::SetType(ImageType type) {
  if (type == m_type) return;
  m_type = type;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
  if (value == m_preserveAspect) return;
  m_preserveAspect = value;
  SetVerticesDirty();
}

void Image::SetFillCenter(bool value) {
  if (value == m_fillCenter) return;
  m_fillCenter = value;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method) {
  if (method == m_fillMethod) return;
  m_fillMethod = method;
  SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
  // Clamped before the comparison, so setting 1.5 on a full image changes nothing and causes no
  // rebuild.
  const float clamped = Mathf::Clamp01(amount);
  if (clamped == m_fillAmount) return;
  m_fillAmount = clamped;
  SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
  if (origin == m_fillOrigin) return;
  m_fillOrigin = origin;
  SetVerticesDirty();
}

Object* Image::GetMainTexture() const {
  const Sprite* sprite = GetActiveSprite();
  return sprite != nullptr ? sprite->GetTexture() : nullptr;
}

// Sprite pixels per interface unit: a sprite at 200 on a canvas with reference 100 gives 2, so 64
// pixels become 32 units. With neither sprite nor canvas the result is 1.
float Image::GetPixelsPerUnit() const {
  const Sprite* sprite = GetActiveSprite();
  const float spritePixels = sprite != nullptr ? sprite->GetPixelsPerUnit() : 100.0f;
  const Canvas* canvas = GetCanvas();
  const float reference = canvas != nullptr ? canvas->GetReferencePixelsPerUnit() : 100.0f;
  return spritePixels / reference;
}

float Image::GetPreferredWidth() const {
  const Sprite* sprite = GetActiveSprite();
  return sprite != nullptr ? sprite->GetRect().width / GetPixelsPerUnit() : 0.0f;
}

float Image::GetPreferredHeight() const {
  const Sprite* sprite = GetActiveSprite();
  return sprite != nullptr ? sprite->GetRect().height / GetPixelsPerUnit() : 0.0f;
}

void Image::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  if (GetActiveSprite() == nullptr || rt == nullptr) return;
  const Vector2 size{GetPreferredWidth(), GetPreferredHeight()};
  // The maximum anchor moves onto the minimum one, so the anchors no longer span part of the
  // parent when the size is written.
  rt->SetAnchorMax(rt->GetAnchorMin());
  rt->SetSizeDelta(size);
  SetAllDirty();
}

// Returns the drawn area in local space as left, bottom, right and top, in x, y, z and w.
Vector4 Image::GetDrawingDimensions(bool preserveAspect) const {
  const Sprite* sprite = GetActiveSprite();
  const Vector4 padding = sprite != nullptr ? sprite->GetPadding() : Vector4::Zero();
  const Vector2 size = sprite != nullptr ? sprite->GetRect().Size() : Vector2::Zero();
  Rect r = GetPixelAdjustedRect();
  const int w = Mathf::RoundToInt(size.x);
  const int h = Mathf::RoundToInt(size.y);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // Padding as fractions of the sprite's size: a width of 100 with padding 10 on the left and 20
  // on the right gives 0.1 and 0.8. A size of zero gives the full range from 0 to 1, without a
  // division.
  const Vector4 v{w > 0 ? padding.x / fw : 0.0f, h > 0 ? padding.y / fh : 0.0f, w > 0 ? (fw - padding.z) / fw : 1.0f,
                  h > 0 ? (fh - padding.w) / fh : 1.0f};
  if (preserveAspect && size.x > 0.0f && size.y > 0.0f && r.height != 0.0f) {
    const RectTransform* rt = GetRectTransform();
    const Vector2 pivot = rt != nullptr ? rt->GetPivot() : Vector2{0.5f, 0.5f};
    const float ratio = size.x / size.y;
    // The sprite is wider in shape than the rectangle, so the height shrinks. A 200 by 100 sprite
    // in a 100 by 100 rectangle gets height 50, and a pivot of 0.5 moves it up by 25 to stay
    // centred.
    if (ratio > r.width / r.height) {
      const float oldHeight = r.height;
      r.height = r.width / ratio;
      r.y += (oldHeight - r.height) * pivot.y;
    } else {
      const float oldWidth = r.width;
      r.width = r.height * ratio;
      r.x += (oldWidth - r.width) * pivot.x;
    }
  }
  return {r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

void Image::OnPopulateMesh(UIMesh& mesh) {
  switch (m_type) {
    case ImageType::Sliced: PopulateSliced(mesh); break;
    case ImageType::Filled: PopulateFilled(mesh); break;
    case ImageType::Simple:
    case ImageType::Tiled:
    default: PopulateSimple(mesh); break;
  }
}

void Image::PopulateSimple(UIMesh& mesh) {
  const Sprite* sprite = GetActiveSprite();
  if (sprite == nullptr) {
    // Without a sprite the base class's plain quad covers the whole rectangle, and preserve aspect
    // has no effect.
    Graphic::OnPopulateMesh(mesh);
    return;
  }
  const Vector4 v = GetDrawingDimensions(m_preserveAspect);
  const Vector4 uv = sprite->GetOuterUV();
  AddRectQuad(mesh, v.x, v.y, v.z, v.w, VertexColor(), uv.x, uv.y, uv.z, uv.w);
}

void Image::PopulateSliced(UIMesh& mesh) {
  const Sprite* sprite = GetActiveSprite();
  if (sprite == nullptr || sprite->GetBorder().SqrMagnitude() <= 0.0f) {
    PopulateSimple(mesh);
    return;
  }
  const Vector4 outer = sprite->GetOuterUV();
  const Vector4 inner = sprite->GetInnerUV();
  const Rect r = GetPixelAdjustedRect();
  // From sprite pixels to interface units: a border of 20 pixels at 2 pixels per unit is 10 units
  // wide.
  Vector4 border = sprite->GetBorder() / GetPixelsPerUnit();
  // Borders wider than the rectangle shrink together so that they meet.
  const float bw = border.x + border.z;
  if (bw > r.width && bw > 0.0f) {
    // Borders of 30 and 10 in a width of 20 give k = 0.5, so they become 15 and 5 and the middle
    // column has no width.
    const float k = r.width / bw;
    border.x *= k;
    border.z *= k;
  }
  const float bh = border.y + border.w;
  if (bh > r.height && bh > 0.0f) {
    const float k = r.height / bh;
    border.y *= k;
    border.w *= k;
  }
  // Four lines on each axis bound three columns and rows. With x = 0, width 100 and borders of 10
  // the lines are 0, 10, 90 and 100. Each pairs with the uv of the same index, so corners keep
  // their size while the middle stretches.
  const float xs[4] = {r.x, r.x + border.x, r.x + r.width - border.z, r.x + r.width};
  const float ys[4] = {r.y, r.y + border.y, r.y + r.height - border.w, r.y + r.height};
  const float us[4] = {outer.x, inner.x, inner.z, outer.z};
  const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  const Color32 c = VertexColor();
  for (int x = 0; x < 3; ++x) {
    for (int y = 0; y < 3; ++y) {
      if (!m_fillCenter && x == 1 && y == 1) continue;
      AddRectQuad(mesh, xs[x], ys[y], xs[x + 1], ys[y + 1], c, us[x], vs[y], us[x + 1], vs[y + 1]);
    }
  }
}

void Image::PopulateFilled(UIMesh& mesh) {
  // The mesh was cleared before this call, so returning here leaves the image empty.
  if (m_fillAmount < 0.001f) return;
  const Sprite* sprite = GetActiveSprite();
  // Padding and aspect are applied before the cut, so the fill amount is a share of the drawn
  // sprite and not of the rectangle.
  Vector4 v = GetDrawingDimensions(m_preserveAspect);
  Vector4 uv = sprite != nullptr ? sprite->GetOuterUV() : Vector4(0.0f, 0.0f, 1.0f, 1.0f);
  const bool horizontal = m_fillMethod == FillMethod::Horizontal;
  const bool fromEnd = m_fillOrigin == 1 && (horizontal || m_fillMethod == FillMethod::Vertical);
  // These are references into v and uv: writing through them below moves the edges of the quad
  // that is added at the end.
  float& lo = horizontal ? v.x : v.y;
  float& hi = horizontal ? v.z : v.w;
  float& ulo = horizontal ? uv.x : uv.y;
  float& uhi = horizontal ? uv.z : uv.w;
  if (fromEnd) {
    // Cuts from the low side and keeps the high edge. For 0 to 200 and an amount of 0.25, lo
    // becomes 150, and uvs from 0 to 1 start at 0.75. Cutting both by the same share crops the
    // sprite rather than squeezing it.
    lo = hi - (hi - lo) * m_fillAmount;
    ulo = uhi - (uhi - ulo) * m_fillAmount;
  } else {
    hi = lo + (hi - lo) * m_fillAmount;
    uhi = ulo + (uhi - ulo) * m_fillAmount;
  }
  AddRectQuad(mesh, v.x, v.y, v.z, v.w, VertexColor(), uv.x, uv.y, uv.z, uv.w);
}

}  // namespace engine
