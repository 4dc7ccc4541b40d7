#include "world/EffectColor.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void EffectColor::SetColor(int colorIndex) {
  const bool first = colorIndex == 1;
  using Mode = engine::ParticleSystemGradientMode;
  for (const ParticleColorVo& vo : particleColorVos) {
    engine::ParticleSystem* ps = vo.target.Get();
    if (ps == nullptr) continue;
    engine::MinMaxGradient setting = ps->GetStartColor();
    switch (vo.mode) {
      case Mode::Color:
        setting.color = first ? vo.color1 : vo.color2;
        break;
      case Mode::Gradient:
      case Mode::RandomColor:
        setting.gradient = first ? vo.gradient1 : vo.gradient2;
        break;
      case Mode::TwoColors:
        setting.colorMax = first ? vo.colorMax1 : vo.colorMax2;
        setting.colorMin = first ? vo.colorMin1 : vo.colorMin2;
        break;
      case Mode::TwoGradients:
        setting.gradientMax = first ? vo.gradientMax1 : vo.gradientMax2;
        setting.gradientMin = first ? vo.gradientMin1 : vo.gradientMin2;
        break;
    }
    ps->SetStartColor(setting);
  }
  for (const ModelColorVo& vo : modelColorVos) {
    engine::MeshRenderer* renderer = vo.target.Get();
    if (renderer == nullptr) continue;
    if (engine::Material* m = renderer->GetMaterial().Get()) m->SetColor(first ? vo.color1 : vo.color2);
  }
}

void EffectColor::Register() { engine::ComponentRegistry::Register<EffectColor>(); }

}  // namespace kx
