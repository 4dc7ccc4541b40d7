#pragma once
// A sprite: a rectangle of a texture with a pivot and a scale (pixels per world unit).

#include <string_view>

#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture2D.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace engine {

class Sprite : public Object {
 public:
  static constexpr std::string_view StaticClassName = "Sprite";

  // A sprite owned by the object table. The pivot is normalised to the rectangle ((0, 0) its
  // minimum corner, (1, 1) the maximum). Throws ArgumentException for a null texture, a rectangle
  // that does not lie inside the texture, or a pixels-per-unit value that is not above 0.
  static Sprite* Create(Texture2D* texture, const Rect& rect, const Vector2& pivot = {0.5f, 0.5f},
                        float pixelsPerUnit = 100.0f);

  Sprite(Texture2D* texture, const Rect& rect, const Vector2& pivot, float pixelsPerUnit);

  // Null once the texture is destroyed.
  Texture2D* GetTexture() const { return m_texture.Get(); }
  const Rect& GetRect() const { return m_rect; }
  // In pixels from the rectangle's minimum corner.
  Vector2 GetPivot() const { return {m_pivot.x * m_rect.width, m_pivot.y * m_rect.height}; }
  const Vector2& GetNormalizedPivot() const { return m_pivot; }
  float GetPixelsPerUnit() const { return m_pixelsPerUnit; }

  // The nine-slice border in pixels (left, bottom, right, top); zero unless set. Throws
  // ArgumentException for a negative or non-finite side, or sides wider or taller than the rect.
  const Vector4& GetBorder() const { return m_border; }
  void SetBorder(const Vector4& border);
  // Transparent edges trimmed off the rectangle (left, bottom, right, top): never trimmed here.
  Vector4 GetPadding() const { return Vector4::Zero(); }
  // Texture coordinates (xMin, yMin, xMax, yMax) of the rectangle, and of its part inside the border.
  Vector4 GetOuterUV() const;
  Vector4 GetInnerUV() const;
  // The separate alpha texture of a sprite whose texture format has no alpha channel; null for most.
  Texture2D* GetAlphaTexture() const { return m_alphaTexture.Get(); }
  void SetAlphaTexture(Texture2D* texture) { m_alphaTexture = texture; }

 private:
  Ref<Texture2D> m_texture;
  Rect m_rect;
  Vector2 m_pivot;
  float m_pixelsPerUnit;
  Vector4 m_border;
  Ref<Texture2D> m_alphaTexture;
};

}  // namespace engine
