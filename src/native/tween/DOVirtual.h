#pragma once
// Tweens of plain values that belong to no object.

#include <functional>
#include <memory>

#include "native/tween/Easing.h"
#include "native/tween/Tween.h"
#include "native/tween/Tweener.h"

namespace native::tween {

class DOVirtual {
 public:
  DOVirtual() = delete;

  // A value running from `from` to `to`; onUpdate (may be empty) receives it each time it is applied.
  static std::shared_ptr<Tweener<float>> Float(float from, float to, float duration,
                                               std::function<void(float)> onUpdate);
  // Calls `callback` once `delay` seconds have passed (as its OnComplete).
  static TweenPtr DelayedCall(float delay, TweenCallback callback, bool unscaledTime = false);
  // The value between from and to at linear progress t under an ease, without a tween.
  static float EasedValue(float from, float to, float t, Ease ease);
};

}  // namespace native::tween
