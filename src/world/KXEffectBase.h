#pragma once
// The timed base of the effect models' components: a delay, a duration (-1 endless) and a pause
// switch. Each frame it advances its timer by the frame time and, from the delay until the
// duration has passed, hands Run the run time (counted from the delay) and the frame time; after
// that it deactivates its object. Enabling the object restarts the timer.

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "world/KestrixComponent.h"

namespace kx::Kestrix {

class KXEffectBase : public engine::ScriptComponent {
  KX_NAMED_COMPONENT(KXEffectBase, "Kestrix.KXEffectBase")

 public:
  float duration = -1.0f;
  float delay = 0.0f;

  virtual void Run(float runTime, float frameTime);
  virtual void Restore() { _timer = 0.0f; }
  virtual void Pause() { _isPause = true; }
  virtual void Resume() { _isPause = false; }

  void Awake() override { _transCache = GetTransform(); }
  void OnEnable() override { Restore(); }
  void Update() override;

  float GetTimer() const { return _timer; }
  bool IsPaused() const { return _isPause; }

  static void Register();

 protected:
  engine::Ref<engine::Transform> _transCache;
  float _timer = 0.0f;
  bool _isPause = false;
};

}  // namespace kx::Kestrix
