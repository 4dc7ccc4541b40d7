/*
 * Feeds Run a clock that starts at zero once the delay is over; Run is empty here, so a derived
 * effect supplies the visible part.
 */
#include "world/KXEffectBase.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace kx::Kestrix {

void KXEffectBase::Run(float /*runTime*/, float /*frameTime*/) {}

void KXEffectBase::Update() {
  if (_isPause) return;
  const float frameTime = engine::Time::DeltaTime();
  _timer += frameTime;
  if (_timer < delay) return;
  // With delay 1 and duration 2, the object is deactivated at timer 3.
  if (duration < 0.0f || _timer < delay + duration) {
    Run(_timer - delay, frameTime);
  } else {
    GetGameObject()->SetActive(false);
  }
}

void KXEffectBase::Register() {
  engine::ComponentRegistry::Register<KXEffectBase>()
      .Field("duration", &KXEffectBase::duration)
      .Field("delay", &KXEffectBase::delay);
}

}  // namespace kx::Kestrix
