#pragma once
// Ease functions: each maps the linear progress t of a tween (0 at its start, 1 at its end) to the
// eased progress. They are pure functions of t with the usual definitions; every one gives exactly 0
// at t = 0 and exactly 1 at t = 1. Back, Elastic and the overshooting eases leave [0, 1] in between.
//
// The default ease of a tween is OutQuad (a sequence's own timeline defaults to Linear).

#include <limits>

namespace native::tween {

enum class Ease {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,
};

class Easing {
 public:
  Easing() = delete;

  // Means "the ease's own default" for the parameter and period below.
  static constexpr float kDefault = std::numeric_limits<float>::quiet_NaN();
  static constexpr float kDefaultOvershoot = 1.70158f;  // Back: about 10% overshoot
  static constexpr float kDefaultAmplitude = 1.0f;      // Elastic
  static constexpr float kDefaultPeriod = 0.3f;         // Elastic In/Out; InOut uses 1.5 times it
  static constexpr float kDefaultFlashes = 3.0f;        // Flash

  // The ease at t, with t clamped to [0, 1]. parameter: Back's overshoot, Elastic's amplitude (below
  // 1 counts as 1), Flash's number of flashes (rounded, at least 1). period: Elastic's period in units
  // of the tween's length; other eases ignore it. kDefault (NaN) picks the defaults above.
  static float Evaluate(Ease ease, float t, float parameter = kDefault, float period = kDefault);

  static float Linear(float t);
  static float InSine(float t);
  static float OutSine(float t);
  static float InOutSine(float t);
  static float InQuad(float t);
  static float OutQuad(float t);
  static float InOutQuad(float t);
  static float InCubic(float t);
  static float OutCubic(float t);
  static float InOutCubic(float t);
  static float InQuart(float t);
  static float OutQuart(float t);
  static float InOutQuart(float t);
  static float InQuint(float t);
  static float OutQuint(float t);
  static float InOutQuint(float t);
  static float InExpo(float t);
  static float OutExpo(float t);
  static float InOutExpo(float t);
  static float InCirc(float t);
  static float OutCirc(float t);
  static float InOutCirc(float t);
  static float InElastic(float t, float amplitude = kDefaultAmplitude, float period = kDefaultPeriod);
  static float OutElastic(float t, float amplitude = kDefaultAmplitude, float period = kDefaultPeriod);
  static float InOutElastic(float t, float amplitude = kDefaultAmplitude,
                            float period = kDefaultPeriod * 1.5f);
  static float InBack(float t, float overshoot = kDefaultOvershoot);
  static float OutBack(float t, float overshoot = kDefaultOvershoot);
  static float InOutBack(float t, float overshoot = kDefaultOvershoot);
  static float InBounce(float t);
  static float OutBounce(float t);
  static float InOutBounce(float t);
  // The progress blinks: it rises to 1 `flashes` times and falls back to 0 in between, ending at 1.
  // The In/Out/InOut forms shape each rise and fall with InQuad/OutQuad/InOutQuad.
  static float Flash(float t, float flashes = kDefaultFlashes);
  static float InFlash(float t, float flashes = kDefaultFlashes);
  static float OutFlash(float t, float flashes = kDefaultFlashes);
  static float InOutFlash(float t, float flashes = kDefaultFlashes);
};

}  // namespace native::tween
