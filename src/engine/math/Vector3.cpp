/*
 * Eases a position toward a target like a critically damped spring, with the caller keeping
 * currentVelocity between calls.
 */
#include "engine/math/Vector3.h"

namespace engine {

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
  if (!(deltaTime > 0.0f)) return current;
  // Keeps omega finite when smoothTime is 0 or negative.
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  const float omega = 2.0f / smoothTime;
  const float x = omega * deltaTime;
  // Rational approximation of exp(-x), good for the small steps a frame takes.
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
  const Vector3 limitedTarget = current - change;
  const Vector3 temp = (currentVelocity + change * omega) * deltaTime;
  currentVelocity = (currentVelocity - temp * omega) * decay;
  Vector3 output = limitedTarget + (change + temp) * decay;
  // A positive dot means the step went beyond the real target, so it lands there and drops the
  // velocity.
  if (Dot(target - current, output - target) > 0.0f) {
    output = target;
    currentVelocity = Zero();
  }
  return output;
}

}  // namespace engine
