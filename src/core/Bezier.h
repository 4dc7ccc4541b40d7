#pragma once
// A cubic curve from two end points and two end tangents: control points p0, p0 + p1, p3 + p2, p3.
// The polynomial coefficients are cached and recomputed when a control value has moved (by more
// than 1e-5) since they were computed. t is not clamped.

#include "engine/math/Vector3.h"

namespace kx {

class Bezier {
 public:
  Bezier() = default;
  Bezier(const engine::Vector3& v0, const engine::Vector3& v1, const engine::Vector3& v2, const engine::Vector3& v3)
      : p0(v0), p1(v1), p2(v2), p3(v3) {}

  engine::Vector3 GetPointAtTime(float t);

  engine::Vector3 p0;  // start point
  engine::Vector3 p1;  // start tangent, relative to p0
  engine::Vector3 p2;  // end tangent, relative to p3
  engine::Vector3 p3;  // end point

  // The control values the coefficients belong to.
  engine::Vector3 b0, b1, b2, b3;
  // Cubic, square and linear coefficients per axis.
  float ax = 0, ay = 0, az = 0, bx = 0, by = 0, bz = 0, cx = 0, cy = 0, cz = 0;

 private:
  void CheckConstant();
  void SetConstant();
};

}  // namespace kx
