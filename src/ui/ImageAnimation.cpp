/*
 * Start shows the first sprite and Update adds up frame time until the next is due. Both go
 * through Play, which shows the sprite at m_index and then advances it. Without an image from
 * Awake, Play moves only the index.
 */
#include "ui/ImageAnimation.h"

#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "ui/TweenFields.h"

namespace kx {

void ImageAnimation::Awake() { m_image = GetComponent<engine::Image>(); }

void ImageAnimation::Start() {
  // No rate: the first sprite stays.
  m_timeInterval = fps > 0 ? 1.0f / static_cast<float>(fps) : std::numeric_limits<float>::infinity();
  Play();
}

void ImageAnimation::Play() {
  if (Sprites.empty()) return;
  // Wraps on use, not after the increment: with 3 sprites the index rests at 3 until the next
  // call. A shortened list is covered too.
  if (m_index < 0 || static_cast<std::size_t>(m_index) >= Sprites.size()) m_index = 0;
  if (engine::Image* image = m_image.Get()) {
    image->SetSprite(Sprites[static_cast<std::size_t>(m_index)].Get());
    image->SetNativeSize();
  }
  ++m_index;
}

void ImageAnimation::Update() {
  m_aniTime += engine::Time::DeltaTime();
  // At 10 fps a 0.25 s frame makes one change and leaves 0.15 s, so the next frame changes again.
  if (!(m_aniTime > m_timeInterval)) return;
  m_aniTime -= m_timeInterval;
  Play();
}

void ImageAnimation::OnDestroy() { Sprites.clear(); }

void ImageAnimation::Register() {
  engine::ComponentRegistry::Register<ImageAnimation>()
      .Field("fps", &ImageAnimation::fps)
      .Field("Sprites", engine::ComponentFieldKind::Custom,
             [](ImageAnimation& self, const engine::FieldValue& v) { self.Sprites = fields::Sprites(v); });
}

}  // namespace kx
