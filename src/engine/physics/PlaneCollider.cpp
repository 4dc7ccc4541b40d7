/*
 * Intersects rays with a finite, one-sided rectangle by taking the ray into local space, where the
 * surface is simply y = center.y. The facing test and the reported normal use world space. The
 * distance needs no conversion back, because the local direction is left unnormalized.
 */
#include "engine/physics/PlaneCollider.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace engine {

Vector3 PlaneCollider::GetWorldNormal() const {
  const Transform* t = GetTransform();
  // Normals go through the inverse transpose so that scaling keeps them perpendicular.
  return t->GetWorldToLocalMatrix().Transpose().MultiplyVector(Vector3::Up()).Normalized();
}

Bounds PlaneCollider::GetBounds() const {
  const Matrix4x4& m = GetTransform()->GetLocalToWorldMatrix();
  // The size is two-dimensional: its y is the extent along local z. The absolute value lets a
  // negative size act like a positive one.
  const float hx = std::abs(m_size.x) * 0.5f, hz = std::abs(m_size.y) * 0.5f;
  Bounds b(m.MultiplyPoint3x4(m_center + Vector3(-hx, 0.0f, -hz)), Vector3::Zero());
  b.Encapsulate(m.MultiplyPoint3x4(m_center + Vector3(hx, 0.0f, -hz)));
  b.Encapsulate(m.MultiplyPoint3x4(m_center + Vector3(-hx, 0.0f, hz)));
  b.Encapsulate(m.MultiplyPoint3x4(m_center + Vector3(hx, 0.0f, hz)));
  return b;
}

bool PlaneCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  const Transform* t = GetTransform();
  // A zero scale on an axis leaves no inverse to work with, so this must precede the local-space
  // steps.
  if (t->GetLocalToWorldMatrix().Determinant() == 0.0f) return false;
  const Matrix4x4& toLocal = t->GetWorldToLocalMatrix();
  const Vector3 normal = GetWorldNormal();
  if (Vector3::Dot(ray.direction, normal) >= 0.0f) return false;  // parallel or from behind
  const Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
  // Keeping the scaled length makes s the same in both spaces. With y scale 2 and a ray straight
  // down from height 10, o.y is 5 and d.y is -0.5, so s is 10.
  const Vector3 d = toLocal.MultiplyVector(ray.direction);
  if (d.y == 0.0f) return false;
  const float s = (m_center.y - o.y) / d.y;  // the world distance (see BoxCollider)
  if (s <= 0.0f || s > maxDistance) return false;
  const Vector3 p = o + d * s;
  if (std::abs(p.x - m_center.x) > std::abs(m_size.x) * 0.5f ||
      std::abs(p.z - m_center.z) > std::abs(m_size.y) * 0.5f) {
    return false;
  }
  hit.point = ray.GetPoint(s);
  hit.normal = normal;
  hit.distance = s;
  hit.collider = const_cast<PlaneCollider*>(this);
  return true;
}

}  // namespace engine
