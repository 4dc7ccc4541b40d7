#pragma once
// The root of an effect model: pauses, resumes and restarts everything below it (the timed
// effects, particle systems, trail renderers and animators it collected when it started; later
// children are not seen) and hides or destroys its object once its duration has passed.

#include <map>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/TrailRenderer.h"
#include "world/KXEffectBase.h"
#include "world/KestrixComponent.h"

namespace kx::Kestrix {

class KXEffectRester : public engine::ScriptComponent {
  KX_NAMED_COMPONENT(KXEffectRester, "Kestrix.KXEffectRester")

 public:
  enum class ENDACTION { DESTORY = 0, HIDE = 1 };

  ENDACTION endAction = ENDACTION::HIDE;
  float duration = -1.0f;

  void Pause();
  void Resume();
  bool IsPaused() const { return _isPause; }

  void Start() override;
  void OnEnable() override;
  void Update() override;

  static void Register();

 private:
  float _timer = 0.0f;
  bool _isStarted = false;
  bool _isPause = false;
  std::vector<engine::Ref<KXEffectBase>> _effects;
  std::vector<engine::Ref<engine::ParticleSystem>> _particleSystems;
  std::vector<engine::Ref<engine::TrailRenderer>> _trailRenderers;
  std::vector<engine::Ref<engine::Animator>> _animators;
  std::map<const engine::TrailRenderer*, float> _trailRenderersTime;
};

}  // namespace kx::Kestrix
