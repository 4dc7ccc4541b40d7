#pragma once
// A plane as a unit normal and a distance: the points p with Dot(normal, p) + distance == 0, so
// distance is the signed distance of the origin from the plane. The side the normal points to is
// positive.

#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Plane {
  Vector3 normal = Vector3::Up();
  float distance = 0.0f;

  Plane() = default;
  // The normal is normalised.
  Plane(const Vector3& inNormal, float d) : normal(inNormal.Normalized()), distance(d) {}
  Plane(const Vector3& inNormal, const Vector3& inPoint)
      : normal(inNormal.Normalized()), distance(-Vector3::Dot(normal, inPoint)) {}
  // Through three points; the normal is Cross(b - a, c - a) normalised, so a, b, c turning clockwise
  // seen from the positive side (left-handed).
  Plane(const Vector3& a, const Vector3& b, const Vector3& c)
      : normal(Vector3::Cross(b - a, c - a).Normalized()), distance(-Vector3::Dot(normal, a)) {}

  void SetNormalAndPosition(const Vector3& inNormal, const Vector3& inPoint) {
    *this = Plane(inNormal, inPoint);
  }
  void Set3Points(const Vector3& a, const Vector3& b, const Vector3& c) { *this = Plane(a, b, c); }

  // Signed: positive on the side the normal points to.
  float GetDistanceToPoint(const Vector3& p) const { return Vector3::Dot(normal, p) + distance; }
  bool GetSide(const Vector3& p) const { return GetDistanceToPoint(p) > 0.0f; }
  bool SameSide(const Vector3& a, const Vector3& b) const {
    const float da = GetDistanceToPoint(a), db = GetDistanceToPoint(b);
    return (da > 0.0f && db > 0.0f) || (da <= 0.0f && db <= 0.0f);
  }
  Vector3 ClosestPointOnPlane(const Vector3& p) const { return p - normal * GetDistanceToPoint(p); }

  // Distance along the ray to the plane. True when the ray hits it ahead of its origin; a ray
  // pointing away gives false with the (negative) distance behind it; a parallel ray gives false
  // with 0.
  bool Raycast(const Ray& ray, float& enter) const;

  void Flip() { normal = -normal; distance = -distance; }
  Plane Flipped() const { return Plane(-normal, -distance); }
  // Moves the plane by translation (in world space).
  void Translate(const Vector3& translation) { distance -= Vector3::Dot(normal, translation); }
};

inline bool Plane::Raycast(const Ray& ray, float& enter) const {
  const float along = Vector3::Dot(ray.direction, normal);
  const float toPlane = -Vector3::Dot(ray.origin, normal) - distance;
  if (Mathf::Approximately(along, 0.0f)) {
    enter = 0.0f;
    return false;
  }
  enter = toPlane / along;
  return enter > 0.0f;
}

}  // namespace engine
