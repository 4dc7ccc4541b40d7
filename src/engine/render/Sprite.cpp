/*
 * Checks a sprite's geometry at construction and turns its pixel rectangle and border into texture
 * coordinates. SetBorder checks against the rectangle the constructor accepted. The UV methods
 * read the texture's size at each call, so resizing the texture changes their results.
 */
#include "engine/render/Sprite.h"

#include <cmath>

#include "engine/core/Exceptions.h"

namespace engine {

Sprite* Sprite::Create(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit) {
  return Object::New<Sprite>(texture, rect, pivot, pixelsPerUnit);
}

Sprite::Sprite(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit)
    : m_texture(texture), m_rect(rect), m_pivot(pivot), m_pixelsPerUnit(pixelsPerUnit) {
  // Comes first because the rectangle test reads the texture's size.
  if (!Object::IsAlive(texture)) throw ArgumentNullException("A sprite needs a texture.", "texture");
  // Touching the far edge is allowed: x = 32 with width 32 fits a 64-wide texture. Zero sizes pass
  // too.
  const bool inside = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                      std::isfinite(rect.height) && rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 0.0f &&
                      rect.height >= 0.0f && rect.x + rect.width <= static_cast<float>(texture->GetWidth()) &&
                      rect.y + rect.height <= static_cast<float>(texture->GetHeight());
  if (!inside) throw ArgumentException("Could not create sprite: the rectangle is not inside the texture.", "rect");
  // Written as a negated comparison so that NaN, which compares false, is refused as well.
  if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
    throw ArgumentException("Could not create sprite: pixels per unit must be above 0.", "pixelsPerUnit");
  }
  if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
    throw ArgumentException("Could not create sprite: the pivot is not a finite point.", "pivot");
  }
}

void Sprite::SetBorder(const Vector4& border) {
  // Opposite sides share one length: x and z the width, y and w the height. A 10-wide rectangle
  // accepts 4 and 6, which leaves an empty middle.
  const bool valid = std::isfinite(border.x) && std::isfinite(border.y) && std::isfinite(border.z) &&
                     std::isfinite(border.w) && border.x >= 0.0f && border.y >= 0.0f && border.z >= 0.0f &&
                     border.w >= 0.0f && border.x + border.z <= m_rect.width && border.y + border.w <= m_rect.height;
  if (!valid) throw ArgumentException("The sprite border does not fit inside its rectangle.", "border");
  m_border = border;
}

Vector4 Sprite::GetOuterUV() const {
  const Texture2D* texture = GetTexture();
  if (texture == nullptr) return Vector4::Zero();
  const float w = static_cast<float>(texture->GetWidth());
  const float h = static_cast<float>(texture->GetHeight());
  return {m_rect.x / w, m_rect.y / h, (m_rect.x + m_rect.width) / w, (m_rect.y + m_rect.height) / h};
}

Vector4 Sprite::GetInnerUV() const {
  const Texture2D* texture = GetTexture();
  if (texture == nullptr) return Vector4::Zero();
  const float w = static_cast<float>(texture->GetWidth());
  const float h = static_cast<float>(texture->GetHeight());
  // Each edge moves inwards by its border: x = 0, width 64 and borders of 8 on a 128-wide texture
  // give 8/128 = 0.0625 and 56/128 = 0.4375.
  return {(m_rect.x + m_border.x) / w, (m_rect.y + m_border.y) / h, (m_rect.x + m_rect.width - m_border.z) / w,
          (m_rect.y + m_rect.height - m_border.w) / h};
}

}  // namespace engine
