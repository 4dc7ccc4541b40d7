/*
 * Does the stepping, wrapping, smoothing and rounding behind the scalar helpers. The angle
 * functions rest on DeltaAngle, and both it and PingPong rest on Repeat, so a change to the
 * wrapping reaches them all. The int conversions round first and then share one saturating cast.
 */
#include "engine/math/Mathf.h"

#include <climits>

#include "engine/core/Time.h"

namespace engine {

namespace {

int SaturatingToInt(float f) {
  if (std::isnan(f)) return 0;
  // 2^31 is exactly representable; every float below it converts without overflow.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

}  // namespace

float Mathf::MoveTowards(float current, float target, float maxDelta) {
  // Returning target itself ends the motion exactly, without a rounding remainder. A negative
  // maxDelta cannot pass this test and so steps away.
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}

float Mathf::LerpAngle(float a, float b, float t) {
  // The result is not wrapped: from 350 to 10 at 0.5 the delta is 20 and the answer is 360.
  return a + DeltaAngle(a, b) * Clamp01(t);
}

float Mathf::MoveTowardsAngle(float current, float target, float maxDelta) {
  const float delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

bool Mathf::Approximately(float a, float b) {
  // The absolute term is what makes 0 equal to 0, since the relative one is then 0 and the
  // comparison is strict.
  return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float Mathf::Repeat(float t, float length) {
  // Floor keeps negative input in range: -1 with length 3 gives 2. The clamp absorbs rounding
  // error.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float Mathf::PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  // With length 3, t = 4 stays 4 in the doubled range and folds back to 2.
  return length - std::fabs(t - length);
}

float Mathf::DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  // From 10 to 350 the wrapped difference is 340, which becomes -20.
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float maxSpeed, float deltaTime) {
  // Written as a negation so that a NaN deltaTime also returns here.
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Rational approximation of exp(-x), good for the small steps a frame takes.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float originalTarget = target;
  const float maxChange = maxSpeed * smoothTime;
  const float change = Clamp(current - target, -maxChange, maxChange);
  // Moving the target closer is how maxSpeed takes effect; the real one is kept for the overshoot
  // test.
  target = current - change;
  const float temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the real target.
  if ((originalTarget - current > 0.0f) == (output > originalTarget)) {
    output = originalTarget;
    currentVelocity = (output - originalTarget) / deltaTime;
  }
  return output;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                        float maxSpeed) {
  return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, Time::DeltaTime());
}

float Mathf::Round(float f) {
  if (!std::isfinite(f)) return f;
  const float low = std::floor(f);
  const float fraction = f - low;  // exact for floats
  if (fraction < 0.5f) return low;
  if (fraction > 0.5f) return low + 1.0f;
  // For -2.5, low is -3, which is odd, so the result is -2.
  return std::fmod(low, 2.0f) == 0.0f ? low : low + 1.0f;
}

int Mathf::RoundToInt(float f) { return SaturatingToInt(Round(f)); }
int Mathf::FloorToInt(float f) { return SaturatingToInt(std::floor(f)); }
int Mathf::CeilToInt(float f) { return SaturatingToInt(std::ceil(f)); }

}  // namespace engine
