#pragma once
// Switches an effect between two colour variants: each particle system's start colour (by its
// colour mode) and each model's own material colour take the first variant for index 1 and the
// second for any other index. The variants come with the effect's asset:
//
//   {"class": "EffectColor", "fields": {
//     "particleColorVos": [{"target": {"$ref": "spark", "component": "ParticleSystem"}, "mode": 1,
//                           "gradient1": [0, 1, 0, 0, 1,  1, 1, 1, 0, 0], "gradient2": [...]}],
//     "modelColorVos": [{"target": {"$ref": "body", "component": "MeshRenderer"},
//                        "color1": [1, 0, 0], "color2": [0, 0, 1, 0.5]}]}}
//
// A colour is [r, g, b(, a)] (alpha 1 when left out); a gradient is its keys in fives
// (time, r, g, b, a), each one colour key and one alpha key. Members left out keep their defaults.
// The targets are remapped when the effect is copied, so a copy recolours its own parts.

#include <vector>

#include "engine/animation/ParticleSystem.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Color.h"
#include "engine/math/Gradient.h"
#include "engine/render/MeshRenderer.h"

namespace kx {

struct ParticleColorVo {
  engine::Ref<engine::ParticleSystem> target;
  engine::ParticleSystemGradientMode mode = engine::ParticleSystemGradientMode::Color;
  engine::Color color1, colorMin1, colorMax1;
  engine::Color color2, colorMin2, colorMax2;
  engine::Gradient gradient1, gradientMin1, gradientMax1;
  engine::Gradient gradient2, gradientMin2, gradientMax2;
};

struct ModelColorVo {
  engine::Ref<engine::MeshRenderer> target;
  engine::Color color1;
  engine::Color color2;
};

class EffectColor : public engine::ScriptComponent {
  KX_COMPONENT(EffectColor)

 public:
  std::vector<ParticleColorVo> particleColorVos;
  std::vector<ModelColorVo> modelColorVos;

  void SetColor(int colorIndex);

  void RemapReferences(const engine::ObjectRemap& remap) override;

  static void Register();
};

}  // namespace kx
