/*
 * Evaluates the curve as one cubic polynomial per axis. GetPointAtTime refreshes the cached
 * coefficients through CheckConstant first, so control values may be changed freely between calls.
 */
#include "core/Bezier.h"

namespace kx {

void Bezier::CheckConstant() {
  // Vector3's == is the approximate comparison (squared distance below 1e-10).
  if (p0 == b0 && p1 == b1 && p2 == b2 && p3 == b3) return;
  SetConstant();
  b0 = p0;
  b1 = p1;
  b2 = p2;
  b3 = p3;
}

void Bezier::SetConstant() {
  const engine::Vector3 start = p0 + p1;
  const engine::Vector3 end = p3 + p2;
  const engine::Vector3 c = (start - p0) * 3.0f;
  const engine::Vector3 b = (end - start) * 3.0f - c;
  // The cubic term takes what remains, so that a + b + c + p0 gives p3 at t = 1.
  const engine::Vector3 a = p3 - p0 - c - b;
  ax = a.x, ay = a.y, az = a.z;
  bx = b.x, by = b.y, bz = b.z;
  cx = c.x, cy = c.y, cz = c.z;
}

engine::Vector3 Bezier::GetPointAtTime(float t) {
  CheckConstant();
  const float t2 = t * t;
  const float t3 = t2 * t;
  return {ax * t3 + bx * t2 + cx * t + p0.x, ay * t3 + by * t2 + cy * t + p0.y, az * t3 + bz * t2 + cz * t + p0.z};
}

}  // namespace kx
