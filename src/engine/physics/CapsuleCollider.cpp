/*
 * Places a capsule in world space and tests rays against it. GetWorldSegment reduces the shape to
 * a segment and a radius, and both GetBounds and Raycast start from that. Raycast rejects a start
 * inside, then takes the nearest entry among the side wall and the two cap spheres.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// Nearest entry of a ray into a sphere from outside; false when it misses or starts inside.
bool EnterSphere(const Ray& ray, const Vector3& c, float r, float& t) {
  // Solves t*t + 2*b*t + k = 0, which holds only for a unit ray.direction. Origin 5 before the
  // centre, r = 1: b = -5, k = 24, disc = 1, t = 4.
  const Vector3 oc = ray.origin - c;
  const float b = Vector3::Dot(oc, ray.direction);
  const float k = oc.SqrMagnitude() - r * r;
  const float disc = b * b - k;
  if (disc < 0.0f) return false;
  t = -b - std::sqrt(disc);
  return t > 0.0f;
}

}  // namespace

void CapsuleCollider::SetDirection(int direction) {
  // GetWorldSegment indexes with m_direction, so a bad value is refused before it is stored.
  if (direction < 0 || direction > 2) {
    throw ArgumentOutOfRangeException("CapsuleCollider direction must be 0, 1 or 2");
  }
  m_direction = direction;
}

void CapsuleCollider::GetWorldSegment(Vector3& a, Vector3& b, float& radius) const {
  const Transform* t = GetTransform();
  const Vector3 s = t->GetLossyScale();
  const float axisScale = std::abs(s[m_direction]);
  const float other = std::max(std::abs(s[(m_direction + 1) % 3]), std::abs(s[(m_direction + 2) % 3]));
  radius = std::abs(m_radius) * other;
  // The height includes both caps: height 2 and radius 0.5 at scale 1 leave half = 0.5. A height
  // below the diameter gives 0, a plain sphere.
  const float half = std::max(0.0f, std::abs(m_height) * axisScale * 0.5f - radius);
  Vector3 localAxis;
  localAxis[m_direction] = 1.0f;
  const Vector3 axis = t->TransformDirection(localAxis);
  const Vector3 c = t->TransformPoint(m_center);
  a = c - axis * half;
  b = c + axis * half;
}

Bounds CapsuleCollider::GetBounds() const {
  Vector3 a, b;
  float r;
  GetWorldSegment(a, b, r);
  Bounds bounds(a, Vector3::Zero());
  bounds.Encapsulate(b);
  bounds.Expand(r * 2.0f);
  return bounds;
}

bool CapsuleCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  Vector3 a, b;
  float r;
  GetWorldSegment(a, b, r);
  if (r <= 0.0f) return false;
  const Vector3 ab = b - a;
  const float len2 = ab.SqrMagnitude();

  // Starting inside: the nearest point of the segment is within the radius.
  {
    const float s = len2 > 0.0f ? Mathf::Clamp01(Vector3::Dot(ray.origin - a, ab) / len2) : 0.0f;
    if ((ray.origin - (a + ab * s)).SqrMagnitude() <= r * r) return false;
  }

  float best = Mathf::Infinity;
  Vector3 bestNormal;
  // The cylinder between the caps.
  if (len2 > 0.0f) {
    const Vector3 axis = ab / std::sqrt(len2);
    const Vector3 ao = ray.origin - a;
    const Vector3 dPerp = ray.direction - axis * Vector3::Dot(ray.direction, axis);
    const Vector3 oPerp = ao - axis * Vector3::Dot(ao, axis);
    // Only motion across the axis matters for an endless cylinder, giving qa*t*t + 2*qb*t + qc =
    // 0; qa is 0 for a ray parallel to the axis, which can hit just the caps.
    const float qa = dPerp.SqrMagnitude();
    const float qb = Vector3::Dot(oPerp, dPerp);
    const float qc = oPerp.SqrMagnitude() - r * r;
    const float disc = qb * qb - qa * qc;
    if (qa > 0.0f && disc >= 0.0f) {
      const float t = (-qb - std::sqrt(disc)) / qa;
      const Vector3 p = ray.GetPoint(t);
      const float along = Vector3::Dot(p - a, axis);
      // Points beyond the segment's ends belong to the caps.
      if (t > 0.0f && along >= 0.0f && along * along <= len2) {
        best = t;
        bestNormal = (p - (a + axis * along)).Normalized();
      }
    }
  }
  // The caps.
  for (const Vector3& c : {a, b}) {
    float t;
    // EnterSphere must run first, as it sets t. Testing whole spheres works because their hidden
    // halves lie inside the capsule, so a nearer entry wins.
    if (EnterSphere(ray, c, r, t) && t < best) {
      best = t;
      bestNormal = (ray.GetPoint(t) - c).Normalized();
    }
  }
  if (best == Mathf::Infinity || best > maxDistance) return false;
  hit.point = ray.GetPoint(best);
  hit.normal = bestNormal;
  hit.distance = best;
  hit.collider = const_cast<CapsuleCollider*>(this);
  return true;
}

}  // namespace engine
