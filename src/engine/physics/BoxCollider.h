#pragma once
// A box in the object's own space (center and size), placed by the full world transform, so a
// rotated or non-uniformly scaled object gets an oriented, stretched box.

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
  KX_COMPONENT(BoxCollider)

  const Vector3& GetCenter() const { return m_center; }
  void SetCenter(const Vector3& center) { m_center = center; }
  const Vector3& GetSize() const { return m_size; }
  void SetSize(const Vector3& size) { m_size = size; }

  Bounds GetBounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
  Vector3 ClosestPoint(const Vector3& position) const override;

 private:
  Vector3 m_center;
  Vector3 m_size = Vector3::One();
};

}  // namespace engine
