#pragma once
// A sphere in the object's own space. Under a non-uniform scale it stays a sphere, its radius scaled
// by the largest absolute scale component.

#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
  KX_COMPONENT(SphereCollider)

  const Vector3& GetCenter() const { return m_center; }
  void SetCenter(const Vector3& center) { m_center = center; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float radius) { m_radius = radius; }

  Vector3 GetWorldCenter() const;
  float GetWorldRadius() const;

  Bounds GetBounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
  Vector3 ClosestPoint(const Vector3& position) const override;

 private:
  Vector3 m_center;
  float m_radius = 0.5f;
};

}  // namespace engine
