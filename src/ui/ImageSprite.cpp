/*
 * Start builds a sprite from the texture and hands it to the image; a missing texture or image
 * ends it quietly, while a failed creation is logged.
 */
#include "ui/ImageSprite.h"

#include <exception>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"

namespace kx {

void ImageSprite::Start() {
  engine::Texture2D* texture = m_texture.Get();
  engine::Image* image = m_image.Get();
  if (texture == nullptr || image == nullptr) return;
  engine::Sprite* sprite = nullptr;
  try {
    // The rect is in pixels and the pivot a fraction of it: a 256 by 128 texture gives 0, 0, 256,
    // 128 with the pivot at its centre.
    sprite = engine::Sprite::Create(texture,
                                    engine::Rect(0, 0, static_cast<float>(texture->GetWidth()),
                                                 static_cast<float>(texture->GetHeight())),
                                    engine::Vector2(0.5f, 0.5f));
  } catch (const std::exception&) {
    sprite = nullptr;  // reported below, as an empty sprite
  }
  if (sprite == nullptr) engine::Log::Error("ImageSprite sprite is null");
  // Reached after a failure too, so the image is then given a null sprite.
  image->SetSprite(sprite);
}

void ImageSprite::Register() {
  engine::ComponentRegistry::Register<ImageSprite>()
      .Field("m_image", &ImageSprite::m_image)
      .Field("m_texture", &ImageSprite::m_texture);
}

}  // namespace kx
