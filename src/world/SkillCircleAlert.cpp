/*
 * Drives a filling circle through one material value. Awake finds the material and transform,
 * Replay resets the clock and the look, and Update advances them until the run is over. Replay
 * during a run starts it again from zero.
 */
#include "world/SkillCircleAlert.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/render/Renderer.h"

namespace kx {

void SkillCircleAlert::Awake() {
  engine::Renderer* renderer = GetGameObject()->GetComponentInChildren<engine::Renderer>(true);
  if (renderer == nullptr) return;
  material = renderer->GetMaterial();
  if (material) childTrans = renderer->GetTransform();
}

void SkillCircleAlert::Replay() {
  if (engine::Material* m = material.Get()) {
    m->SetColor("_Color", color);
    m->SetFloat("_Scale", 0.0f);
  }
  elapsed = 0.0f;
  playing = true;
  // The scale is a diameter: the default radius 0.5 gives a scale of 1.
  if (engine::Transform* t = childTrans.Get()) t->SetLocalScale({2.0f * radius, 2.0f * radius, 1.0f});
}

void SkillCircleAlert::Update() {
  if (!playing) return;
  elapsed += engine::Time::DeltaTime();
  // With alertTime 3, 1.5 seconds give 0.5; from 3 seconds on the clamp holds 1, and with
  // fadeoutTime 2 playing ends past 5.
  if (engine::Material* m = material.Get()) m->SetFloat("_Scale", engine::Mathf::Clamp01(elapsed / alertTime));
  if (elapsed > fadeoutTime + alertTime) playing = false;
}

void SkillCircleAlert::Register() {
  engine::ComponentRegistry::Register<SkillCircleAlert>()
      .Field("color", &SkillCircleAlert::color)
      .Field("fadeoutTime", &SkillCircleAlert::fadeoutTime)
      .Field("alertTime", &SkillCircleAlert::alertTime)
      .Field("radius", &SkillCircleAlert::radius);
}

}  // namespace kx
