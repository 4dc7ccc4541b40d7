/*
 * Awake records the local scale of each particle system in the object's hierarchy, and Start sets
 * every recorded transform from that value, so the factor never builds up on an already shrunk
 * scale.
 */
#include "ui/UIParticleScale.h"

#include "engine/animation/ParticleSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"

namespace kx {

void UIParticleScale::Awake() {
  scaleDatas.clear();
  for (engine::ParticleSystem* ps : GetGameObject()->GetComponentsInChildren<engine::ParticleSystem>(true)) {
    engine::Transform* t = ps->GetTransform();
    scaleDatas.push_back(ScaleData{t, t->GetLocalScale()});
  }
}

void UIParticleScale::Start() {
  const float aspect = static_cast<float>(engine::Screen::GetWidth()) / static_cast<float>(engine::Screen::GetHeight());
  for (const ScaleData& data : scaleDatas) {
    engine::Transform* t = data.transform.Get();
    if (t == nullptr) continue;
    // A 1024 by 768 screen has aspect 1.333 and scales by about 0.75; 1920 by 1080 gives 1.778 and
    // keeps the recorded scale.
    t->SetLocalScale(aspect < kDesignAspect ? data.beginScale * (aspect / kDesignAspect) : data.beginScale);
  }
}

void UIParticleScale::Register() { engine::ComponentRegistry::Register<UIParticleScale>(); }

}  // namespace kx
