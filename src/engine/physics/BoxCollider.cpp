#include "engine/physics/BoxCollider.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Transform.h"

namespace engine {

namespace {

Bounds ToWorld(const Bounds& local, const Matrix4x4& m) {
  const Vector3 lo = local.Min(), hi = local.Max();
  Bounds result(m.MultiplyPoint3x4(lo), Vector3::Zero());
  for (int i = 1; i < 8; ++i) {
    const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    result.Encapsulate(m.MultiplyPoint3x4(corner));
  }
  return result;
}

Vector3 Abs(const Vector3& v) { return {std::abs(v.x), std::abs(v.y), std::abs(v.z)}; }

}  // namespace

Bounds BoxCollider::GetBounds() const {
  return ToWorld(Bounds(m_center, m_size), GetTransform()->GetLocalToWorldMatrix());
}

bool BoxCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  const Transform* t = GetTransform();
  const Matrix4x4& toWorld = t->GetLocalToWorldMatrix();
  if (toWorld.Determinant() == 0.0f) return false;  // flattened: no volume to hit
  const Matrix4x4& toLocal = t->GetWorldToLocalMatrix();
  // The map is affine, so the local ray o + s d reaches the same point at the same s as the world
  // ray does at distance s: the parameter is the world distance.
  const Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
  const Vector3 d = toLocal.MultiplyVector(ray.direction);
  const Vector3 lo = m_center - Abs(m_size) * 0.5f;
  const Vector3 hi = m_center + Abs(m_size) * 0.5f;

  float enter = -Mathf::Infinity, exit = Mathf::Infinity;
  int enterAxis = -1;
  float enterSign = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    const float oa = o[axis], da = d[axis];
    if (da == 0.0f) {
      if (oa < lo[axis] || oa > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - oa) / da;
    float t1 = (hi[axis] - oa) / da;
    float sign = -1.0f;  // entering through the low face: the normal points to -axis
    if (t0 > t1) {
      std::swap(t0, t1);
      sign = 1.0f;
    }
    if (t0 > enter) {
      enter = t0;
      enterAxis = axis;
      enterSign = sign;
    }
    exit = std::min(exit, t1);
    if (enter > exit) return false;
  }
  if (enterAxis < 0 || enter <= 0.0f || enter > maxDistance) return false;  // inside, or too far

  Vector3 localNormal;
  localNormal[enterAxis] = enterSign;
  hit.point = ray.GetPoint(enter);
  hit.normal = toLocal.Transpose().MultiplyVector(localNormal).Normalized();
  hit.distance = enter;
  hit.collider = const_cast<BoxCollider*>(this);
  return true;
}

Vector3 BoxCollider::ClosestPoint(const Vector3& position) const {
  const Transform* t = GetTransform();
  if (t->GetLocalToWorldMatrix().Determinant() == 0.0f) return GetBounds().ClosestPoint(position);
  const Vector3 local = t->GetWorldToLocalMatrix().MultiplyPoint3x4(position);
  const Bounds box(m_center, Abs(m_size));
  if (box.Contains(local)) return position;
  // Clamping in local space is exact only without shear from a rotated, non-uniformly scaled
  // parent; that case is rare enough to accept.
  return t->GetLocalToWorldMatrix().MultiplyPoint3x4(box.ClosestPoint(local));
}

}  // namespace engine
