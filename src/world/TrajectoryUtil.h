#pragma once
// The curve arithmetic of trajectories: cubic Bezier and cardinal-spline points, a parabola under a
// vertical acceleration that lands on the target height at the end of its duration, and the
// mapping of a curve's local axis onto the world segment of a flight.

#include "engine/math/Vector3.h"

namespace kx {

class TrajectoryUtil {
 public:
  using Vector3 = engine::Vector3;

  // t clamped to 0 .. 1.
  static Vector3 GetBezierPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t);
  // The Bezier point mapped by the local axis p0 -> p3 onto worldStart -> worldEnd.
  static Vector3 GetBezierPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t,
                                const Vector3& worldStart, const Vector3& worldEnd);
  // A cardinal spline through start (t = 0) and end (t = 1); t is not clamped; tension 0.5 is
  // Catmull-Rom.
  static Vector3 GetCatmullRomPoint(const Vector3& previous, const Vector3& start, const Vector3& end,
                                    const Vector3& next, float t, float tension);
  static Vector3 GetCatmullRomPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, float t,
                                    float tension, const Vector3& worldStart, const Vector3& worldEnd);
  // x and z blended linearly (clamped); y on the parabola of acceleration gravity that leaves
  // start and reaches end.y at elapsed = duration.
  static Vector3 GetParabolaPoint(const Vector3& start, const Vector3& end, float gravity, float elapsed,
                                  float duration);
  // Maps localP0 onto worldP0 and localP1 onto worldP1, keeping a point's sideways and upward
  // offsets in the frames built from world up (the sideways vectors are not normalised).
  static Vector3 TransformPointFromLocalToWorld(const Vector3& pos, const Vector3& localP0, const Vector3& localP1,
                                                const Vector3& worldP0, const Vector3& worldP1);

  // Vector equality of the trajectories: a squared distance below 1e-10.
  static bool Same(const Vector3& a, const Vector3& b) { return (a - b).SqrMagnitude() < 1e-10f; }
};

}  // namespace kx
