#pragma once
// The timed base of the lightning: a delay, a duration (-1 endless) and a pause switch. Each frame
// it advances its timer by the frame time and, between the delay and its end, hands the run time
// (counted from the delay) to _Run; past the end it deactivates its object. Unlike the effect
// base of the models it does not restart when enabled.

#include "engine/core/ScriptComponent.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"

namespace kx {

class HEffectBase : public engine::ScriptComponent {
 public:
  float delay = 0.0f;
  float duration = -1.0f;

  float RunTime() const { return _timer - delay > 0.0f ? _timer - delay : 0.0f; }
  static float FrameTime();
  float GetTimer() const { return _timer; }
  bool IsPaused() const { return _isPause; }

  virtual void _Run(float runTime, float frameTime);
  virtual void Restore() { _timer = 0.0f; }
  virtual void Pause() { _isPause = true; }
  virtual void Resume() { _isPause = false; }

  void Awake() override;
  void Update() override;


 protected:
  engine::Ref<engine::Transform> _transCache;
  float _timer = 0.0f;
  bool _isPause = false;
};

}  // namespace kx
