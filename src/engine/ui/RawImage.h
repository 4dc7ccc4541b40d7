#pragma once
// An interface image drawing a whole texture (a Texture2D or a RenderTexture) or the part of it
// given by uvRect, over the rect transform's rectangle.

#include "engine/ui/Graphic.h"
#include "engine/math/Rect.h"
#include "engine/core/Ref.h"

namespace engine {

class RawImage : public Graphic {
  KX_COMPONENT(RawImage)

  RawImage();
  RawImage(const RawImage& other);
  ~RawImage() override;

  Object* GetTexture() const { return m_texture.Get(); }
  void SetTexture(Object* texture);
  // Normalised texture coordinates of the drawn part; the whole texture (0, 0, 1, 1) by default.
  const Rect& GetUvRect() const { return m_uvRect; }
  void SetUvRect(const Rect& rect);
  // The texture's size in pixels; nothing without a texture.
  void SetNativeSize();

  Object* GetMainTexture() const override { return GetTexture(); }

 protected:
  void OnPopulateMesh(UIMesh& mesh) override;

 private:
  Ref<Object> m_texture;
  Rect m_uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace engine
