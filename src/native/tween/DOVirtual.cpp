/*
 * Builds value tweens on To with captured values in place of an object's property.
 */
#include "native/tween/DOVirtual.h"

#include <utility>

#include "engine/core/Exceptions.h"

namespace native::tween {

std::shared_ptr<Tweener<float>> DOVirtual::Float(float from, float to, float duration,
                                                 std::function<void(float)> onUpdate) {
  return To<float>([from] { return from; },
                   [onUpdate = std::move(onUpdate)](const float& value) {
                     if (onUpdate) onUpdate(value);
                   },
                   to, duration);
}

TweenPtr DOVirtual::DelayedCall(float delay, TweenCallback callback, bool unscaledTime) {
  if (!callback) throw engine::ArgumentNullException("DelayedCall needs a callback", "callback");
  // Written as a negated comparison so that NaN is rejected along with negative delays.
  if (!(delay >= 0.0f)) throw engine::ArgumentOutOfRangeException("DelayedCall needs a delay of 0 or more", "delay");
  // The tween runs from 0 to 0 in no time, so its delay is the whole wait: with a delay of 2,
  // completion is due after 2 seconds.
  auto tween = To<float>([] { return 0.0f; }, [](const float&) {}, 0.0f, 0.0f);
  tween->SetDelay(delay).SetUpdate(unscaledTime).OnComplete(std::move(callback));
  return tween;
}

float DOVirtual::EasedValue(float from, float to, float t, Ease ease) {
  return from + (to - from) * Easing::Evaluate(ease, t);
}

}  // namespace native::tween
