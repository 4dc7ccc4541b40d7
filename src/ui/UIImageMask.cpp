/*
 * Builds meshes of up to two quads that meet at a mask line, one for the shown part and one for
 * the rest. The setters only store a value and mark the vertices dirty; the geometry is made in
 * OnPopulateMesh from the current fields. Both classes turn the mask value into a fraction f and
 * its complement k, and cut positions and texture coordinates at the same fraction, so the picture
 * is divided and not squeezed. They share the vertex and quad helpers but not a mask base class,
 * so a change to the split has to be made in both.
 */
#include "ui/UIImageMask.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {

// Grey travels in uv1 and not in the colour, so the vertex colour stays free for the tint of each
// part.
engine::UIVertex MaskVertex(const engine::Vector3& position, const engine::Color32& color, const engine::Vector2& uv,
                            bool gray) {
  engine::UIVertex v;
  v.position = position;
  v.color = color;
  v.uv0 = uv;
  v.uv1 = gray ? engine::Vector2(1.0f, 0.0f) : engine::Vector2(0.0f, 0.0f);
  return v;
}

// Corners come in order around the quad: bottom left, top left, top right, bottom right. Indices
// start at the current vertex count, so a second quad in the same mesh uses 4, 5, 6 and 6, 7, 4;
// another corner order would twist the quad or flip its winding.
void AddQuad(engine::UIMesh& mesh, const engine::UIVertex (&quad)[4]) {
  const int base = mesh.VertexCount();
  for (const engine::UIVertex& v : quad) mesh.AddVert(v);
  mesh.AddTriangle(base, base + 1, base + 2);
  mesh.AddTriangle(base + 2, base + 3, base);
}

}  // namespace

// --- UIImageMask

void UIImageMask::SetMask(bool mask) {
  if (m_mask == mask) return;
  m_mask = mask;
  SetVerticesDirty();
}

void UIImageMask::SetMaskValue(std::int32_t value) {
  if (value == m_maskValue) return;
  // The cap keeps the mask line inside the image at the default scale of 0.01: 150 is stored as
  // 100, which puts the line at the far edge.
  m_maskValue = std::min(value, 100);
  SetVerticesDirty();
}

engine::UIVertex UIImageMask::GetUIVertex(const engine::Vector3& position, const engine::Color32& color,
                                          const engine::Vector2& uv, bool gray) {
  return MaskVertex(position, color, uv, gray);
}

engine::Vector4 UIImageMask::GetDrawingDimensionsEx(bool shouldPreserveAspect) const {
  // The flag is handed on as usePadding: it decides whether the padding trims the rect, while
  // GetDrawingRect asks the image itself about the aspect.
  return GetDrawingRect(GetActiveSprite(), 1, shouldPreserveAspect);
}

void UIImageMask::OnPopulateMesh(engine::UIMesh& mesh) {
  // The split code reads the sprite without a null check, so an image without one has to leave
  // here.
  if (GetType() != engine::ImageType::Simple || GetActiveSprite() == nullptr) {
    UIImage::OnPopulateMesh(mesh);
    return;
  }
  // AddQuad only appends, so the old vertices have to go first.
  mesh.Clear();
  GenerateSimpleSpriteEx(mesh, GetPreserveAspect());
}

void UIImageMask::GenerateSimpleSpriteEx(engine::UIMesh& mesh, bool lPreserveAspect) {
  const engine::Sprite* sprite = GetActiveSprite();
  const engine::Vector4 d = GetDrawingDimensionsEx(lPreserveAspect);
  // The flag that trims the rect by the padding also picks the outer coordinates; without it the
  // inner ones are spread over the untrimmed rect. The two choices belong together.
  const engine::Vector4 uv = lPreserveAspect ? sprite->GetOuterUV() : sprite->GetInnerUV();
  const float x0 = d.x, y0 = d.y, x1 = d.z, y1 = d.w;
  const float uL = uv.x, vB = uv.y, uR = uv.z, vT = uv.w;
  // With the default scale of 0.01 a mask value of 40 gives f = 0.4 and k = 0.6: the shown part
  // takes 40 percent and the rest 60.
  const float f = m_maskScale * static_cast<float>(m_maskValue);
  const float k = 1.0f - f;
  const engine::Color32 color = VertexColor();
  const bool gray = m_gray;

  if (m_maskType == MaskType::Horizontal) {
    // The line is measured back from the right edge: for x from 0 to 200 and k = 0.6 it lies at
    // 200 - 120 = 80. The texture coordinate is cut by the same share.
    const float xs = x1 - (x1 - x0) * k;
    const float us = uR - (uR - uL) * k;
    AddQuad(mesh, {GetUIVertex({x0, y0, 0}, color, {uL, vB}, gray), GetUIVertex({x0, y1, 0}, color, {uL, vT}, gray),
                   GetUIVertex({xs, y1, 0}, color, {us, vT}, gray), GetUIVertex({xs, y0, 0}, color, {us, vB}, gray)});
  } else {
    // The same cut along y: the shown part keeps the bottom edge and its top edge moves with the
    // value.
    const float ys = y1 - (y1 - y0) * k;
    const float vs = vT - (vT - vB) * k;
    AddQuad(mesh, {GetUIVertex({x0, y0, 0}, color, {uL, vB}, gray), GetUIVertex({x0, ys, 0}, color, {uL, vs}, gray),
                   GetUIVertex({x1, ys, 0}, color, {uR, vs}, gray), GetUIVertex({x1, y0, 0}, color, {uR, vB}, gray)});
  }
  // Neither grey nor masked: the image is cut at the mask line.
  if (!gray && !m_mask) return;

  // Grey without the mask draws the rest in the image's own colour, so a grey image shows whole.
  const engine::Color32 rest = m_mask ? engine::Color32(GetColor() * m_maskColor) : color;
  // The rest starts at the same line, now measured from the near edge: 0 + 200 * 0.4 = 80, where
  // the first quad ended. A change to one of the two formulas needs the same change in the other,
  // or a gap or an overlap appears.
  if (m_maskType == MaskType::Horizontal) {
    const float xr = x0 + (x1 - x0) * f;
    const float ur = uL + (uR - uL) * f;
    AddQuad(mesh, {GetUIVertex({xr, y0, 0}, rest, {ur, vB}, gray), GetUIVertex({xr, y1, 0}, rest, {ur, vT}, gray),
                   GetUIVertex({x1, y1, 0}, rest, {uR, vT}, gray), GetUIVertex({x1, y0, 0}, rest, {uR, vB}, gray)});
  } else {
    const float yr = y0 + (y1 - y0) * f;
    const float vr = vB + (vT - vB) * f;
    AddQuad(mesh, {GetUIVertex({x0, yr, 0}, rest, {uL, vr}, gray), GetUIVertex({x0, y1, 0}, rest, {uL, vT}, gray),
                   GetUIVertex({x1, y1, 0}, rest, {uR, vT}, gray), GetUIVertex({x1, yr, 0}, rest, {uR, vr}, gray)});
  }
}

void UIImageMask::Register() {
  // The mask switch and value load through their setters, so the cap at 100 and the rebuild also
  // apply to template values.
  engine::ComponentRegistry::Register<UIImageMask>()
      .Inherit("UIImage")
      .Field("m_mask", engine::ComponentFieldKind::Bool,
             [](UIImageMask& self, const engine::FieldValue& v) { self.SetMask(engine::detail::FieldBool(v)); },
             [](const UIImageMask& self) { return engine::FieldValue(self.GetMask()); })
      .Field("m_maskScale", &UIImageMask::m_maskScale)
      .Field("m_maskValue", engine::ComponentFieldKind::Int,
             [](UIImageMask& self, const engine::FieldValue& v) {
               // Field numbers arrive as floating point and are rounded to the nearest whole
               // percent: 39.6 becomes 40.
               self.SetMaskValue(static_cast<std::int32_t>(std::llround(engine::detail::FieldNumber(v))));
             },
             [](const UIImageMask& self) { return engine::FieldValue(static_cast<double>(self.GetMaskValue())); })
      .Field("m_maskType", &UIImageMask::m_maskType)
      .Field("m_maskColor", engine::ComponentFieldKind::Color,
             [](UIImageMask& self, const engine::FieldValue& v) { self.m_maskColor = fields::ColorValue(v); });
}

// --- UIRawImageMask

void UIRawImageMask::SetGray(bool gray) {
  if (m_gray == gray) return;
  m_gray = gray;
  // Grey sits in the vertices' uv1, so a rebuild of the mesh is enough to show the change.
  SetVerticesDirty();
}

void UIRawImageMask::SetMaskValue(std::int32_t value) {
  if (value == m_maskValue) return;
  m_maskValue = std::min(value, 100);
  SetVerticesDirty();
}

engine::UIVertex UIRawImageMask::GetUIVertex(const engine::Vector3& position, const engine::Color32& color,
                                             const engine::Vector2& uv, bool gray) {
  return MaskVertex(position, color, uv, gray);
}

void UIRawImageMask::OnPopulateMesh(engine::UIMesh& mesh) {
  // Cleared before the texture is looked at, so the early return below leaves an empty mesh and
  // not the previous picture.
  mesh.Clear();
  engine::Object* texture = GetTexture();
  int width = 0, height = 0;
  if (const auto* t2 = dynamic_cast<const engine::Texture2D*>(texture)) {
    width = t2->GetWidth();
    height = t2->GetHeight();
  } else if (const auto* rt = dynamic_cast<const engine::RenderTexture*>(texture)) {
    width = rt->GetWidth();
    height = rt->GetHeight();
  } else {
    // Reached with no texture, since a cast of null gives null, and with any object that is
    // neither of the two texture types.
    return;
  }
  const engine::Rect r = GetPixelAdjustedRect();
  const float X0 = r.x, Y0 = r.y, X1 = r.x + r.width, Y1 = r.y + r.height;
  // The texture coordinates come from the image's UV rect, so the split runs over the chosen
  // section: x 0.5 with width 0.5 covers the right half of the texture.
  const engine::Rect& t = GetUvRect();
  const float xMin = t.x, xMax = t.x + t.width, yMin = t.y, yMax = t.y + t.height;
  // Texture size times texel size: 1 for an ordinary texture.
  const float sx = static_cast<float>(width) * (1.0f / static_cast<float>(width));
  const float sy = static_cast<float>(height) * (1.0f / static_cast<float>(height));
  // The default value of 20 gives f = 0.2 and k = 0.8.
  const float f = m_maskScale * static_cast<float>(m_maskValue);
  const float k = 1.0f - f;
  const engine::Color32 color = VertexColor();
  const engine::Color32 rest(GetColor() * m_maskColor);
  const bool gray = m_gray;

  // For x from 0 to 300 the shown part ends at 300 - 0.8 * 300 = 60. With a value of 0 this quad
  // has no width but is still added.
  const float xs = X1 - k * (X1 - X0);
  const float us = sx * (xMax - k * (xMax - xMin));
  AddQuad(mesh, {GetUIVertex({X0, Y0, 0}, color, {sx * xMin, sy * yMin}, gray),
                 GetUIVertex({X0, Y1, 0}, color, {sx * xMin, sy * yMax}, gray),
                 GetUIVertex({xs, Y1, 0}, color, {us, sy * yMax}, gray),
                 GetUIVertex({xs, Y0, 0}, color, {us, sy * yMin}, gray)});
  // The rest begins at 0 + 0.2 * 300 = 60, the same line seen from the left. It is added without a
  // condition, and at 100 it shrinks to no width.
  const float xr = X0 + f * (X1 - X0);
  const float ur = sx * (xMin + f * (xMax - xMin));
  AddQuad(mesh, {GetUIVertex({xr, Y0, 0}, rest, {ur, sy * yMin}, gray),
                 GetUIVertex({xr, Y1, 0}, rest, {ur, sy * yMax}, gray),
                 GetUIVertex({X1, Y1, 0}, rest, {sx * xMax, sy * yMax}, gray),
                 GetUIVertex({X1, Y0, 0}, rest, {sx * xMax, sy * yMin}, gray)});
}

void UIRawImageMask::Register() {
  // This class derives from RawImage and not from UIImage, so it registers its own grey field,
  // which changes only the mesh and not the colour.
  engine::ComponentRegistry::Register<UIRawImageMask>()
      .Inherit("RawImage")
      .Field("m_gray", engine::ComponentFieldKind::Bool,
             [](UIRawImageMask& self, const engine::FieldValue& v) { self.SetGray(engine::detail::FieldBool(v)); },
             [](const UIRawImageMask& self) { return engine::FieldValue(self.GetGray()); })
      .Field("m_maskScale", &UIRawImageMask::m_maskScale)
      .Field("m_maskValue", engine::ComponentFieldKind::Int,
             [](UIRawImageMask& self, const engine::FieldValue& v) {
               self.SetMaskValue(static_cast<std::int32_t>(std::llround(engine::detail::FieldNumber(v))));
             },
             [](const UIRawImageMask& self) { return engine::FieldValue(static_cast<double>(self.GetMaskValue())); })
      .Field("m_maskColor", engine::ComponentFieldKind::Color,
             [](UIRawImageMask& self, const engine::FieldValue& v) { self.m_maskColor = fields::ColorValue(v); });
}

}  // namespace kx
