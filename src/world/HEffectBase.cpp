/*
 * Accumulates frame time and lets _Run, which derived effects override, work only inside the
 * active window.
 */
#include "world/HEffectBase.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace kx {

float HEffectBase::FrameTime() { return engine::Time::DeltaTime(); }

void HEffectBase::_Run(float /*runTime*/, float /*frameTime*/) {}

void HEffectBase::Awake() { _transCache = GetTransform(); }

void HEffectBase::Update() {
  if (_isPause) return;
  const float frameTime = FrameTime();
  _timer += frameTime;
  if (_timer < delay) return;
  // With delay 1 and duration 2, _Run is called from timer 1 until just before 3.
  if (duration < 0.0f || _timer < delay + duration) {
    _Run(_timer - delay, frameTime);
  } else {
    GetGameObject()->SetActive(false);
  }
}

}  // namespace kx
