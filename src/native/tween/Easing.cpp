/*
 * Evaluate clamps the progress, replaces NaN parameters with the defaults of the chosen ease and
 * dispatches to one formula per ease. The formulas can also be called directly, and each pins its
 * ends itself, so a progress outside 0 to 1 gives 0 or 1 there too. In/out forms join two
 * half-length curves at t = 0.5, where both give 0.5. The functions keep no state between calls.
 */
#include "native/tween/Easing.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace native::tween {
namespace {

constexpr float kPi = engine::Mathf::PI;
constexpr float kHalfPi = kPi / 2.0f;
constexpr float kTwoPi = kPi * 2.0f;

// Every ease pins its ends, so float rounding in a formula never leaves a tween short of its end.
#define KX_EASE_PIN_ENDS(t) \
  if ((t) <= 0.0f) return 0.0f; \
  if ((t) >= 1.0f) return 1.0f

// NaN compares unequal to everything, itself included, so the default marker has to be found with
// isnan.
float Param(float value, float fallback) { return std::isnan(value) ? fallback : value; }

// The offset that makes a sine of the given amplitude start at zero; amplitudes below 1 become 1.
float ElasticPhase(float& amplitude, float period) {
  // The amplitude is a reference because the caller must multiply by the raised value too. It also
  // keeps 1 / amplitude within the range of asin. At amplitude 1 both branches agree: asin(1) is a
  // quarter turn, so a period of 0.3 gives 0.075.
  if (amplitude < 1.0f) {
    amplitude = 1.0f;
    return period / 4.0f;
  }
  return period / kTwoPi * std::asin(1.0f / amplitude);
}

float FlashShaped(float t, float flashes, float (*shape)(float)) {
  KX_EASE_PIN_ENDS(t);
  const int n = std::isnan(flashes) ? 1 : engine::Mathf::Max(1, engine::Mathf::RoundToInt(flashes));
  const int segments = 2 * n - 1;  // up, down, up, ..., up
  const float scaled = t * static_cast<float>(segments);
  // Rounding in the product could reach the segment count itself; the cap keeps k on the last
  // rise.
  const int k = engine::Mathf::Min(static_cast<int>(scaled), segments - 1);
  const float u = scaled - static_cast<float>(k);
  return (k % 2 == 0) ? shape(u) : 1.0f - shape(u);
}

}  // namespace

float Easing::Evaluate(Ease ease, float t, float parameter, float period) {
  t = engine::Mathf::Clamp01(t);
  switch (ease) {
    case Ease::Linear: return Linear(t);
    case Ease::InSine: return InSine(t);
    case Ease::OutSine: return OutSine(t);
    case Ease::InOutSine: return InOutSine(t);
    case Ease::InQuad: return InQuad(t);
    case Ease::OutQuad: return OutQuad(t);
    case Ease::InOutQuad: return InOutQuad(t);
    case Ease::InCubic: return InCubic(t);
    case Ease::OutCubic: return OutCubic(t);
    case Ease::InOutCubic: return InOutCubic(t);
    case Ease::InQuart: return InQuart(t);
    case Ease::OutQuart: return OutQuart(t);
    case Ease::InOutQuart: return InOutQuart(t);
    case Ease::InQuint: return InQuint(t);
    case Ease::OutQuint: return OutQuint(t);
    case Ease::InOutQuint: return InOutQuint(t);
    case Ease::InExpo: return InExpo(t);
    case Ease::OutExpo: return OutExpo(t);
    case Ease::InOutExpo: return InOutExpo(t);
    case Ease::InCirc: return InCirc(t);
    case Ease::OutCirc: return OutCirc(t);
    case Ease::InOutCirc: return InOutCirc(t);
    case Ease::InElastic:
      return InElastic(t, Param(parameter, kDefaultAmplitude), Param(period, kDefaultPeriod));
    case Ease::OutElastic:
      return OutElastic(t, Param(parameter, kDefaultAmplitude), Param(period, kDefaultPeriod));
    case Ease::InOutElastic:
      // The in/out form has a longer default period, 0.45 instead of 0.3, so it cannot share the
      // fallback of the other two.
      return InOutElastic(t, Param(parameter, kDefaultAmplitude), Param(period, kDefaultPeriod * 1.5f));
    case Ease::InBack: return InBack(t, Param(parameter, kDefaultOvershoot));
    case Ease::OutBack: return OutBack(t, Param(parameter, kDefaultOvershoot));
    case Ease::InOutBack: return InOutBack(t, Param(parameter, kDefaultOvershoot));
    case Ease::InBounce: return InBounce(t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOutBounce(t);
    case Ease::Flash: return Flash(t, Param(parameter, kDefaultFlashes));
    case Ease::InFlash: return InFlash(t, Param(parameter, kDefaultFlashes));
    case Ease::OutFlash: return OutFlash(t, Param(parameter, kDefaultFlashes));
    case Ease::InOutFlash: return InOutFlash(t, Param(parameter, kDefaultFlashes));
  }
  // Reached when the value matches no enumerator, for instance after a cast from an integer; the
  // progress then stays linear.
  return t;
}

float Easing::Linear(float t) {
  KX_EASE_PIN_ENDS(t);
  return t;
}

float Easing::InSine(float t) {
  KX_EASE_PIN_ENDS(t);
  return 1.0f - std::cos(t * kHalfPi);
}
float Easing::OutSine(float t) {
  KX_EASE_PIN_ENDS(t);
  return std::sin(t * kHalfPi);
}
float Easing::InOutSine(float t) {
  KX_EASE_PIN_ENDS(t);
  return -0.5f * (std::cos(kPi * t) - 1.0f);
}

float Easing::InQuad(float t) {
  KX_EASE_PIN_ENDS(t);
  return t * t;
}
float Easing::OutQuad(float t) {
  KX_EASE_PIN_ENDS(t);
  return -t * (t - 2.0f);
}
float Easing::InOutQuad(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 2.0f * t * t;
  // Restarts the second half at 0. At t = 0.5, u is 0 and the result is -0.5 * (0 - 1) = 0.5,
  // which meets 2 * t * t.
  const float u = 2.0f * t - 1.0f;
  return -0.5f * (u * (u - 2.0f) - 1.0f);
}

float Easing::InCubic(float t) {
  KX_EASE_PIN_ENDS(t);
  return t * t * t;
}
float Easing::OutCubic(float t) {
  KX_EASE_PIN_ENDS(t);
  const float u = t - 1.0f;
  return u * u * u + 1.0f;
}
float Easing::InOutCubic(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 4.0f * t * t * t;
  // Runs from -1 to 0 over the second half; at -1 the result is 0.5 * (-1 + 2) = 0.5, which meets
  // the first half.
  const float u = 2.0f * t - 2.0f;
  return 0.5f * (u * u * u + 2.0f);
}

float Easing::InQuart(float t) {
  KX_EASE_PIN_ENDS(t);
  return t * t * t * t;
}
float Easing::OutQuart(float t) {
  KX_EASE_PIN_ENDS(t);
  const float u = t - 1.0f;
  // An even power loses the sign of u, so the curve is negated here, unlike the cubic and quintic
  // forms.
  return -(u * u * u * u - 1.0f);
}
float Easing::InOutQuart(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 8.0f * t * t * t * t;
  const float u = 2.0f * t - 2.0f;
  return -0.5f * (u * u * u * u - 2.0f);
}

float Easing::InQuint(float t) {
  KX_EASE_PIN_ENDS(t);
  return t * t * t * t * t;
}
float Easing::OutQuint(float t) {
  KX_EASE_PIN_ENDS(t);
  const float u = t - 1.0f;
  return u * u * u * u * u + 1.0f;
}
float Easing::InOutQuint(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 16.0f * t * t * t * t * t;
  const float u = 2.0f * t - 2.0f;
  return 0.5f * (u * u * u * u * u + 2.0f);
}

float Easing::InExpo(float t) {
  KX_EASE_PIN_ENDS(t);
  // The formula alone starts at 2^-10, about 0.001, so the pin is what makes the start exactly 0.
  return std::pow(2.0f, 10.0f * (t - 1.0f));
}
float Easing::OutExpo(float t) {
  KX_EASE_PIN_ENDS(t);
  return 1.0f - std::pow(2.0f, -10.0f * t);
}
float Easing::InOutExpo(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 0.5f * std::pow(2.0f, 10.0f * (2.0f * t - 1.0f));
  return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (2.0f * t - 1.0f)));
}

float Easing::InCirc(float t) {
  KX_EASE_PIN_ENDS(t);
  // The pins leave t strictly between 0 and 1, so the square root never gets a negative argument.
  return 1.0f - std::sqrt(1.0f - t * t);
}
float Easing::OutCirc(float t) {
  KX_EASE_PIN_ENDS(t);
  const float u = t - 1.0f;
  return std::sqrt(1.0f - u * u);
}
float Easing::InOutCirc(float t) {
  KX_EASE_PIN_ENDS(t);
  const float u = 2.0f * t;
  if (u < 1.0f) return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
  const float v = u - 2.0f;
  return 0.5f * (std::sqrt(1.0f - v * v) + 1.0f);
}

float Easing::InElastic(float t, float amplitude, float period) {
  KX_EASE_PIN_ENDS(t);
  // The negated test also catches NaN. It must precede ElasticPhase and the division by period
  // below.
  if (!(period > 0.0f)) period = kDefaultPeriod;
  const float s = ElasticPhase(amplitude, period);
  const float u = t - 1.0f;
  // Near t = 1 the sine tends to -1 / amplitude, so the product tends to 1 whatever the amplitude.
  return -(amplitude * std::pow(2.0f, 10.0f * u) * std::sin((u - s) * kTwoPi / period));
}
float Easing::OutElastic(float t, float amplitude, float period) {
  KX_EASE_PIN_ENDS(t);
  if (!(period > 0.0f)) period = kDefaultPeriod;
  const float s = ElasticPhase(amplitude, period);
  return amplitude * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * kTwoPi / period) + 1.0f;
}
float Easing::InOutElastic(float t, float amplitude, float period) {
  KX_EASE_PIN_ENDS(t);
  if (!(period > 0.0f)) period = kDefaultPeriod * 1.5f;
  const float s = ElasticPhase(amplitude, period);
  const float u = 2.0f * t - 1.0f;
  const float wave = std::sin((u - s) * kTwoPi / period);
  // At u = 0 the wave is -1 / amplitude, so this branch tends to 0.5 and the next one starts at
  // 0.5.
  if (u < 0.0f) return -0.5f * amplitude * std::pow(2.0f, 10.0f * u) * wave;
  return 0.5f * amplitude * std::pow(2.0f, -10.0f * u) * wave + 1.0f;
}

float Easing::InBack(float t, float overshoot) {
  KX_EASE_PIN_ENDS(t);
  // Negative while t is below overshoot / (overshoot + 1). With the default overshoot, t = 0.5
  // gives 0.25 * (1.35079 - 1.70158), about -0.088.
  return t * t * ((overshoot + 1.0f) * t - overshoot);
}
float Easing::OutBack(float t, float overshoot) {
  KX_EASE_PIN_ENDS(t);
  const float u = t - 1.0f;
  return u * u * ((overshoot + 1.0f) * u + overshoot) + 1.0f;
}
float Easing::InOutBack(float t, float overshoot) {
  KX_EASE_PIN_ENDS(t);
  // The scaled overshoot serves both halves. It cancels where they meet, so changing the factor
  // alters the swing but not the 0.5 at the middle.
  const float s = overshoot * 1.525f;
  const float u = 2.0f * t;
  if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
  const float v = u - 2.0f;
  return 0.5f * (v * v * ((s + 1.0f) * v + s) + 2.0f);
}

float Easing::OutBounce(float t) {
  KX_EASE_PIN_ENDS(t);
  // k equals d * d, which makes the four parabolas meet at height 1. At t = 1 / d the first gives
  // 1, and the second has u = -0.5 / d and gives 0.25 + 0.75 = 1. The added constants are the low
  // points of the later bounces, so these numbers must change together.
  constexpr float k = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return k * t * t;
  if (t < 2.0f / d) {
    const float u = t - 1.5f / d;
    return k * u * u + 0.75f;
  }
  if (t < 2.5f / d) {
    const float u = t - 2.25f / d;
    return k * u * u + 0.9375f;
  }
  const float u = t - 2.625f / d;
  return k * u * u + 0.984375f;
}
float Easing::InBounce(float t) {
  KX_EASE_PIN_ENDS(t);
  // OutBounce turned around in both time and value, so the small bounces come first.
  return 1.0f - OutBounce(1.0f - t);
}
float Easing::InOutBounce(float t) {
  KX_EASE_PIN_ENDS(t);
  if (t < 0.5f) return 0.5f * InBounce(2.0f * t);
  // At t = 0.5 OutBounce receives 0 and returns its pinned 0, so the second half starts at exactly
  // 0.5.
  return 0.5f * OutBounce(2.0f * t - 1.0f) + 0.5f;
}

// The shape is applied within each segment, not to the whole progress, so the flashes stay evenly
// spaced in all four forms.
float Easing::Flash(float t, float flashes) { return FlashShaped(t, flashes, &Linear); }
float Easing::InFlash(float t, float flashes) { return FlashShaped(t, flashes, &InQuad); }
float Easing::OutFlash(float t, float flashes) { return FlashShaped(t, flashes, &OutQuad); }
float Easing::InOutFlash(float t, float flashes) { return FlashShaped(t, flashes, &InOutQuad); }

#undef KX_EASE_PIN_ENDS

}  // namespace native::tween
