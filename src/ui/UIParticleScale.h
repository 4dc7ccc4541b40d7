#pragma once
// Shrinks interface particles on screens narrower than 1.775:1, from the scales they had when the
// component woke.

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace kx {

struct ScaleData {
  engine::Ref<engine::Transform> transform;
  engine::Vector3 beginScale{1, 1, 1};
};

class UIParticleScale : public engine::Component {
  KX_COMPONENT(UIParticleScale)

  void Awake() override;
  void Start() override;

  static void Register();

  static constexpr float kDesignAspect = 1.775f;

  std::vector<ScaleData> scaleDatas;
};

}  // namespace kx
