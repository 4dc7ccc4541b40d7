#pragma once
// A circle that fills up over a fixed alert time: Replay sets the renderer's own material to the
// colour with "_Scale" 0 and sizes the circle to the radius; each frame "_Scale" rises to 1 over
// `alertTime` and holds until `fadeoutTime` more has passed. Without a renderer it shows nothing.

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace kx {

class SkillCircleAlert : public engine::ScriptComponent {
  KX_COMPONENT(SkillCircleAlert)

 public:
  engine::Color color = engine::Color::Red();
  float fadeoutTime = 2.0f;
  float alertTime = 3.0f;
  float radius = 0.5f;

  void Replay();
  bool IsPlaying() const { return playing; }
  engine::Material* GetAlertMaterial() const { return material.Get(); }

  void Awake() override;
  void Update() override;

  static void Register();

 private:
  float elapsed = 0.0f;
  bool playing = false;
  engine::Ref<engine::Material> material;
  engine::Ref<engine::Transform> childTrans;
};

}  // namespace kx
