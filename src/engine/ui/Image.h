#pragma once
// An interface image: a sprite (or the override sprite that replaces it while set) drawn over the
// rect transform's rectangle.
//
// Simple: one quad with the sprite's texture coordinates (the whole rectangle, or the sprite's
// aspect inside it with preserveAspect). Sliced: nine quads from the sprite's border, the border
// kept at its pixel size (scaled down together when the rectangle is smaller than the borders); a
// sprite without a border draws as Simple. Filled: horizontal and vertical fills crop the quad and
// its texture coordinates to fillAmount from fillOrigin (0 left/bottom, 1 right/top); the radial
// methods are drawn as a vertical fill from the bottom. Tiled draws as Simple. Without a sprite the
// image is a plain quad in its colour.

#include "engine/ui/Graphic.h"
#include "engine/core/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/math/Vector4.h"

namespace engine {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

class Image : public Graphic {
  KX_COMPONENT(Image)

  Image();
  Image(const Image& other);
  ~Image() override;

  Sprite* GetSprite() const { return m_sprite.Get(); }
  void SetSprite(Sprite* sprite);
  // Shown instead of the sprite while set (the sprite itself is kept); none by default.
  Sprite* GetOverrideSprite() const { return m_overrideSprite.Get(); }
  void SetOverrideSprite(Sprite* sprite);
  // The sprite drawn: the override sprite when set, else the sprite.
  Sprite* GetActiveSprite() const { return m_overrideSprite ? m_overrideSprite.Get() : m_sprite.Get(); }
  ImageType GetType() const { return m_type; }
  void SetType(ImageType type);
  bool GetPreserveAspect() const { return m_preserveAspect; }
  void SetPreserveAspect(bool value);
  bool GetFillCenter() const { return m_fillCenter; }
  void SetFillCenter(bool value);
  FillMethod GetFillMethod() const { return m_fillMethod; }
  void SetFillMethod(FillMethod method);
  // Clamped to [0, 1].
  float GetFillAmount() const { return m_fillAmount; }
  void SetFillAmount(float amount);
  int GetFillOrigin() const { return m_fillOrigin; }
  void SetFillOrigin(int origin);

  // The sprite's texture.
  Object* GetMainTexture() const override;
  // Sprite pixels per canvas unit: the sprite's pixels per unit (100 without a sprite) over the
  // canvas's reference pixels per unit (100 without a canvas).
  float GetPixelsPerUnit() const;
  // The sprite's rectangle size in canvas units; 0 without a sprite.
  float GetPreferredWidth() const;
  float GetPreferredHeight() const;
  // The rectangle takes the sprite's size in canvas units: the anchors close up at anchorMin and
  // sizeDelta becomes that size. Nothing without a sprite.
  void SetNativeSize();

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;
  // The part of the rectangle the sprite is drawn in (xMin, yMin, xMax, yMax), with the sprite's
  // aspect kept when asked.
  Vector4 GetDrawingDimensions(bool preserveAspect) const;

 private:
  void PopulateSimple(UIMesh& mesh);
  void PopulateSliced(UIMesh& mesh);
  void PopulateFilled(UIMesh& mesh);

  Ref<Sprite> m_sprite;
  Ref<Sprite> m_overrideSprite;
  ImageType m_type = ImageType::Simple;
  bool m_preserveAspect = false;
  bool m_fillCenter = true;
  FillMethod m_fillMethod = FillMethod::Radial360;
  float m_fillAmount = 1.0f;
  int m_fillOrigin = 0;
};

}  // namespace engine
