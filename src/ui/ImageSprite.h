#pragma once
// Gives an image a sprite made from a whole texture when it starts.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"

namespace kx {

class ImageSprite : public engine::Component {
  KX_COMPONENT(ImageSprite)

  void Start() override;

  static void Register();

  engine::Ref<engine::Image> m_image;
  engine::Ref<engine::Texture2D> m_texture;
};

}  // namespace kx
