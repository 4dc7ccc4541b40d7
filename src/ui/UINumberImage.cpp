/*
 * Turns an integer into a row of textured quads. SetNumber stores the value and marks the mesh
 * dirty; the later OnPopulateMesh splits the value into digits from the left and has AddDigit
 * append one quad for each. Both steps set m_numberCount, and AddDigit depends on it for the quad
 * width, so it must be current before the first digit is added.
 */
#include "ui/UINumberImage.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "ui/TweenFields.h"

namespace kx {

// Counts by repeated division, which truncates toward zero: 305 goes to 30, then 3, giving 3
// digits. Testing both bounds handles negatives without negating, which would overflow for the
// smallest integer.
std::int32_t UINumberImage::GetNumberCount(std::int32_t number) {
  std::int32_t count = 1;
  while (number > 9 || number < -9) {
    number /= 10;
    ++count;
  }
  return count;
}

void UINumberImage::SetNumber(std::int32_t number) {
  if (number == m_number) return;
  m_number = number;
  m_numberCount = GetNumberCount(number);
  SetVerticesDirty();
}

void UINumberImage::OnEnable() {
  // The quads differ only in position and texture coordinates, so every digit sprite has to lie in
  // the texture of this one.
  if (!m_numberSprites.empty()) SetSprite(m_numberSprites[0].Get());
  UIImage::OnEnable();
}

void UINumberImage::AddDigit(engine::UIMesh& mesh, std::int32_t digit, std::int32_t index) {
  // A digit without a sprite still gets its quad, with all texture coordinates zero, so the digits
  // after it keep their places.
  const engine::Sprite* sprite =
      digit >= 0 && static_cast<std::size_t>(digit) < m_numberSprites.size() ? m_numberSprites[digit].Get() : nullptr;
  const engine::Vector4 d = GetDrawingRect(sprite, m_numberCount, true);
  const engine::Vector4 uv = sprite != nullptr ? sprite->GetOuterUV() : engine::Vector4::Zero();
  const engine::Color32 color = VertexColor();
  // The rectangle covers the whole number: from -60 to 60 with 3 digits each quad is 40 wide, and
  // index 1 starts at -20.
  const float w = (d.z - d.x) / static_cast<float>(m_numberCount);
  const float a = d.x + w * static_cast<float>(index);
  // Taken before the vertices are added, so the two triangles refer to this digit's four corners
  // and not to earlier ones.
  const int base = mesh.VertexCount();
  mesh.AddVert(engine::Vector3(a, d.y, 0), color, engine::Vector2(uv.x, uv.y));
  mesh.AddVert(engine::Vector3(a, d.w, 0), color, engine::Vector2(uv.x, uv.w));
  mesh.AddVert(engine::Vector3(a + w, d.w, 0), color, engine::Vector2(uv.z, uv.w));
  mesh.AddVert(engine::Vector3(a + w, d.y, 0), color, engine::Vector2(uv.z, uv.y));
  mesh.AddTriangle(base, base + 1, base + 2);
  mesh.AddTriangle(base + 2, base + 3, base);
}

void UINumberImage::OnPopulateMesh(engine::UIMesh& mesh) {
  mesh.Clear();
  std::int32_t n = m_number;
  m_numberCount = GetNumberCount(n);
  // Digit sprites exist for 0 to 9 only: a negative number draws nothing.
  if (n < 0) return;
  for (std::int32_t i = 0; i < m_numberCount; ++i) {
    // The power is taken in single precision, as the digit layout always has; exact up to 10^9.
    const auto p = static_cast<std::int32_t>(std::pow(10.0f, static_cast<float>(m_numberCount - 1 - i)));
    // For 305 the powers 100, 10 and 1 give the digits 3, 0 and 5. The remainder is always below
    // the power just used, so the next quotient stays within 0 to 9.
    AddDigit(mesh, n / p, i);
    n %= p;
  }
  if (m_gray)
    for (engine::Vector2& uv1 : mesh.MutableUv1()) uv1 = engine::Vector2(1.0f, 0.0f);
}

void UINumberImage::Register() {
  engine::ComponentRegistry::Register<UINumberImage>()
      .Inherit("UIImage")
      .Field("m_number", engine::ComponentFieldKind::Int,
             [](UINumberImage& self, const engine::FieldValue& v) {
               // Goes through SetNumber, so a loaded value also updates the digit count and marks
               // the mesh.
               self.SetNumber(static_cast<std::int32_t>(std::llround(engine::detail::FieldNumber(v))));
             },
             [](const UINumberImage& self) { return engine::FieldValue(static_cast<double>(self.GetNumber())); })
      .Field("m_numberSprites", engine::ComponentFieldKind::Custom,
             [](UINumberImage& self, const engine::FieldValue& v) { self.m_numberSprites = fields::Sprites(v); });
}

}  // namespace kx
