/*
 * Treats the collider as a true sphere in world space, whatever the object's scale. The ray test,
 * the bounds and the closest point all start from the same world centre and radius, so they agree
 * with each other.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Transform.h"

namespace engine {

Vector3 SphereCollider::GetWorldCenter() const { return GetTransform()->TransformPoint(m_center); }

float SphereCollider::GetWorldRadius() const {
  const Vector3 s = GetTransform()->GetLossyScale();
  // A radius of 0.5 under scale (1, -3, 2) becomes 1.5.
  return std::abs(m_radius) * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
}

Bounds SphereCollider::GetBounds() const {
  const float r = GetWorldRadius();
  return Bounds(GetWorldCenter(), Vector3(r, r, r) * 2.0f);
}

bool SphereCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  const Vector3 c = GetWorldCenter();
  const float r = GetWorldRadius();
  if (r <= 0.0f) return false;
  // |o + t d - c|^2 = r^2 with |d| = 1: t^2 + 2 b t + k = 0.
  const Vector3 oc = ray.origin - c;
  const float b = Vector3::Dot(oc, ray.direction);
  const float k = oc.SqrMagnitude() - r * r;
  if (k <= 0.0f) return false;  // starts inside
  if (b > 0.0f) return false;   // moving away
  const float disc = b * b - k;
  if (disc < 0.0f) return false;
  // The smaller root is the entry point. Head-on from 5 units away with radius 1, b is -5, k is 24
  // and disc is 1, so t is 4.
  const float t = -b - std::sqrt(disc);
  if (t <= 0.0f || t > maxDistance) return false;
  hit.point = ray.GetPoint(t);
  hit.normal = (hit.point - c).Normalized();
  hit.distance = t;
  hit.collider = const_cast<SphereCollider*>(this);
  return true;
}

Vector3 SphereCollider::ClosestPoint(const Vector3& position) const {
  const Vector3 c = GetWorldCenter();
  const Vector3 offset = position - c;
  const float r = GetWorldRadius();
  // This also catches a position at the centre, where the offset has no direction to normalize.
  if (offset.SqrMagnitude() <= r * r) return position;
  return c + offset.Normalized() * r;
}

}  // namespace engine
