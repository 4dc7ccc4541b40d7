#pragma once
// Flips the interface image on its object through a list of sprites at a fixed rate, each shown at
// its native size. The excess time of a long frame carries over, one sprite change per frame at
// most. An empty list shows nothing and leaves the image as it is.

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"

namespace kx {

class ImageAnimation : public engine::Component {
  KX_COMPONENT(ImageAnimation)

  // Shows the next sprite.
  void Play();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  static void Register();

  std::vector<engine::Ref<engine::Sprite>> Sprites;
  std::int32_t fps = 10;

  // The sprite to show next.
  std::int32_t NextIndex() const { return m_index; }

 private:
  engine::Ref<engine::Image> m_image;
  std::int32_t m_index = 0;
  float m_timeInterval = 0.1f;
  float m_aniTime = 0.0f;
};

}  // namespace kx
