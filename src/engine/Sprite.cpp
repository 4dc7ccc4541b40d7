/*
 * Builds a sprite from a texture and a rectangle on it, and refuses by exception a texture that is
 * not alive or numbers it cannot use.
 */
#include "engine/Sprite.h"

#include <cmath>

#include "engine/Exceptions.h"

namespace engine {

Sprite* Sprite::Create(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit) {
  return Object::New<Sprite>(texture, rect, pivot, pixelsPerUnit);
}

Sprite::Sprite(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit)
    : m_texture(texture), m_rect(rect), m_pivot(pivot), m_pixelsPerUnit(pixelsPerUnit) {
  // Must come first, since the bounds test below asks the texture for its size.
  if (!Object::IsAlive(texture)) throw ArgumentNullException("A sprite needs a texture.", "texture");
  // Touching the border is allowed, and so is a zero size: on a texture 64 wide, x 48 with width
  // 16 passes and width 17 fails.
  const bool inside = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                      std::isfinite(rect.height) && rect.x >= 0.0f && rect.y >= 0.0f && rect.width >= 0.0f &&
                      rect.height >= 0.0f && rect.x + rect.width <= static_cast<float>(texture->GetWidth()) &&
                      rect.y + rect.height <= static_cast<float>(texture->GetHeight());
  if (!inside) throw ArgumentException("Could not create sprite: the rectangle is not inside the texture.", "rect");
  // Zero, negative values, NaN and infinity all end here.
  if (!(pixelsPerUnit > 0.0f) || !std::isfinite(pixelsPerUnit)) {
    throw ArgumentException("Could not create sprite: pixels per unit must be above 0.", "pixelsPerUnit");
  }
  if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) {
    throw ArgumentException("Could not create sprite: the pivot is not a finite point.", "pivot");
  }
}

}  // namespace engine
