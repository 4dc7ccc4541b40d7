#pragma once
// Images split at a mask line into a shown part and a remaining part, for progress bars, cooldown
// fills and locked items. The mask value is a percentage of the image (at most 100; no lower
// bound, callers pass 0 to 100). Grey marks every vertex's second texture coordinates (1, 0).
//
// UIImageMask splits a simple sprite image horizontally (the shown part grows from the left) or
// vertically (from the bottom); the remaining part is drawn tinted by the mask colour when the mask
// is on, whole in the image's colour when only grey, and not at all otherwise. Other image types
// draw as a plain UIImage. UIRawImageMask splits a raw texture horizontally and always draws the
// remaining part in the mask colour.

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/ui/RawImage.h"
#include "ui/UIImage.h"

namespace kx {

class UIImageMask : public UIImage {
  KX_COMPONENT(UIImageMask)

  enum class MaskType { Horizontal = 0, Vertical = 1 };

  bool GetMask() const { return m_mask; }
  void SetMask(bool mask);
  std::int32_t GetMaskValue() const { return m_maskValue; }
  void SetMaskValue(std::int32_t value);

  static void Register();

  float m_maskScale = 0.01f;
  MaskType m_maskType = MaskType::Vertical;
  engine::Color m_maskColor = engine::Color::White();

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override;

 private:
  void GenerateSimpleSpriteEx(engine::UIMesh& mesh, bool lPreserveAspect);
  engine::Vector4 GetDrawingDimensionsEx(bool shouldPreserveAspect) const;
  static engine::UIVertex GetUIVertex(const engine::Vector3& position, const engine::Color32& color,
                                      const engine::Vector2& uv, bool gray);

  bool m_mask = false;
  std::int32_t m_maskValue = 40;
};

class UIRawImageMask : public engine::RawImage {
  KX_COMPONENT(UIRawImageMask)

  bool GetGray() const { return m_gray; }
  // Only the second texture coordinates change; the colour is left alone.
  void SetGray(bool gray);
  std::int32_t GetMaskValue() const { return m_maskValue; }
  void SetMaskValue(std::int32_t value);

  static void Register();

  float m_maskScale = 0.01f;
  engine::Color m_maskColor = engine::Color::White();

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override;

 private:
  static engine::UIVertex GetUIVertex(const engine::Vector3& position, const engine::Color32& color,
                                      const engine::Vector2& uv, bool gray);

  bool m_gray = false;
  std::int32_t m_maskValue = 20;
};

}  // namespace kx
