#pragma once
// A capsule along one local axis (direction 0 = x, 1 = y, 2 = z): a cylinder of the given radius with
// half-sphere caps, height end to end. The height scales with the object's scale along that axis and
// the radius with the larger of the two other scale components.

#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider : public Collider {
  KX_COMPONENT(CapsuleCollider)

  const Vector3& GetCenter() const { return m_center; }
  void SetCenter(const Vector3& center) { m_center = center; }
  float GetRadius() const { return m_radius; }
  void SetRadius(float radius) { m_radius = radius; }
  float GetHeight() const { return m_height; }
  void SetHeight(float height) { m_height = height; }
  int GetDirection() const { return m_direction; }
  // Values outside 0..2 throw ArgumentOutOfRangeException.
  void SetDirection(int direction);

  // The world segment between the caps' centres, and the world radius.
  void GetWorldSegment(Vector3& a, Vector3& b, float& radius) const;

  Bounds GetBounds() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;

 private:
  Vector3 m_center;
  float m_radius = 0.5f;
  float m_height = 2.0f;
  int m_direction = 1;
};

}  // namespace engine
