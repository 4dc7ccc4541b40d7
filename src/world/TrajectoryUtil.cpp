/*
 * Pure curve arithmetic with no stored state. The overloads taking world points first compute a
 * point in the curve's own space, then map it through TransformPointFromLocalToWorld, which builds
 * one Frame for the local axis and one for the world segment.
 */
#include "world/TrajectoryUtil.h"

#include <algorithm>
#include <cmath>

namespace kx {

using engine::Vector3;

namespace {

struct Frame {
  Vector3 forward;
  Vector3 right;
  Vector3 up;
  float length = 0.0f;
};

// The two points must be apart, since the direction is divided by their distance. right and up
// shrink as the segment steepens: a forward of (0, 0.6, 0.8) gives both a length of 0.8.
Frame MakeFrame(const Vector3& from, const Vector3& to) {
  Frame f;
  const Vector3 d = to - from;
  f.length = d.Magnitude();
  f.forward = d / f.length;
  // Straight up, the cross product would be zero, so a fixed side vector stands in.
  f.right = TrajectoryUtil::Same(f.forward, Vector3::Up()) ? Vector3::Back() : Vector3::Cross(Vector3::Up(), f.forward);
  f.up = Vector3::Cross(f.forward, f.right);
  return f;
}

}  // namespace

Vector3 TrajectoryUtil::GetBezierPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                       float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float u = 1.0f - t;
  return u * u * u * p0 + 3.0f * u * u * t * p1 + 3.0f * u * t * t * p2 + t * t * t * p3;
}

Vector3 TrajectoryUtil::GetBezierPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                       float t, const Vector3& worldStart, const Vector3& worldEnd) {
  return TransformPointFromLocalToWorld(GetBezierPoint(p0, p1, p2, p3, t), p0, p3, worldStart, worldEnd);
}

Vector3 TrajectoryUtil::GetCatmullRomPoint(const Vector3& previous, const Vector3& start, const Vector3& end,
                                           const Vector3& next, float t, float s) {
  // The four weights sum to 1. At t = 0.5 and s = 0.5 they are -0.0625, 0.5625, 0.5625 and
  // -0.0625.
  const float t2 = t * t;
  const float t3 = t2 * t;
  return previous * (2.0f * s * t2 - s * t3 - s * t) + start * ((2.0f - s) * t3 + (s - 3.0f) * t2 + 1.0f) +
         end * (s * t + (s - 2.0f) * t3 + (3.0f - 2.0f * s) * t2) + next * (s * t3 - s * t2);
}

Vector3 TrajectoryUtil::GetCatmullRomPoint(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
                                           float t, float tension, const Vector3& worldStart,
                                           const Vector3& worldEnd) {
  return TransformPointFromLocalToWorld(GetCatmullRomPoint(p0, p1, p2, p3, t, tension), p0, p3, worldStart, worldEnd);
}

Vector3 TrajectoryUtil::GetParabolaPoint(const Vector3& start, const Vector3& end, float g, float e, float D) {
  const float r = std::clamp(e / D, 0.0f, 1.0f);
  Vector3 p;
  p.x = start.x + (end.x - start.x) * r;
  p.z = start.z + (end.z - start.z) * r;
  const float h = end.y - start.y;
  // Time of the peak for a downward (negative) g. With g = -10, D = 2 and h = 0 it is 1, and the
  // path rises 5 before falling back.
  const float tp = (2.0f * h / std::fabs(g) + D * D) / (2.0f * D);
  if (tp > 0.0f && tp < D) {
    if (e <= tp) {
      p.y = start.y - g * tp * e + 0.5f * g * e * e;
    } else {
      const float after = e - tp;
      p.y = start.y - 0.5f * g * tp * tp + 0.5f * g * after * after;
    }
  } else {
    // No peak inside the flight, so one launch speed covers it all: h = -30, g = -10, D = 2 gives
    // -5, and y ends 30 lower.
    p.y = start.y + ((h - 0.5f * g * D * D) / D) * e + 0.5f * g * e * e;
  }
  return p;
}

Vector3 TrajectoryUtil::TransformPointFromLocalToWorld(const Vector3& pos, const Vector3& localP0,
                                                       const Vector3& localP1, const Vector3& worldP0,
                                                       const Vector3& worldP1) {
  const Frame local = MakeFrame(localP0, localP1);
  const Vector3 d = pos - localP0;
  // Dividing by the local length makes offsets scale with the flight: (0, 2, 5) on a local axis of
  // 10 along z becomes (10, 4, 0) on a world segment of 20 along x from the origin.
  const Vector3 q = Vector3(Vector3::Dot(local.right, d), Vector3::Dot(local.up, d), Vector3::Dot(local.forward, d)) /
                    local.length;
  const Frame world = MakeFrame(worldP0, worldP1);
  return worldP0 + world.length * (q.x * world.right + q.y * world.up + q.z * world.forward);
}

}  // namespace kx
