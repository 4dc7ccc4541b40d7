#pragma once
// A flat rectangle for the ground: in the object's own x-z plane at center, size.x by size.y, facing
// local +y. It is one-sided: rays hit it only from the side its normal faces.

#include "engine/physics/Collider.h"
#include "engine/math/Vector2.h"

namespace engine {

class PlaneCollider : public Collider {
  KX_COMPONENT(PlaneCollider)

  const Vector3& GetCenter() const { return m_center; }
  void SetCenter(const Vector3& center) { m_center = center; }
  const Vector2& GetSize() const { return m_size; }
  void SetSize(const Vector2& size) { m_size = size; }

  Vector3 GetWorldNormal() const;

  Bounds GetBounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;

 private:
  Vector3 m_center;
  Vector2 m_size{10.0f, 10.0f};
};

}  // namespace engine
