#pragma once
// The base of the physics shapes. A collider on an active object, when enabled, takes part in
// raycasts against its shape placed by the object's world transform (position, rotation and scale).
// Rays that start inside a shape do not hit it (only surfaces facing the ray are hit).

#include <vector>

#include "engine/math/Bounds.h"
#include "engine/core/Component.h"
#include "engine/math/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

class Collider : public Component {
 public:
  Collider();
  Collider(const Collider& other);
  ~Collider() override;

  bool GetIsTrigger() const { return m_isTrigger; }
  void SetIsTrigger(bool value) { m_isTrigger = value; }
  // There is no rigid-body simulation: always null.
  Component* GetAttachedRigidbody() const { return nullptr; }

  // World-space axis-aligned bounds of the placed shape.
  virtual Bounds GetBounds() const = 0;
  // The nearest hit along the ray within maxDistance, ignoring enabled state and layers.
  virtual bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const = 0;
  // The point of the shape nearest to position (position itself when inside); boxes and spheres
  // answer exactly, other shapes by their bounds.
  virtual Vector3 ClosestPoint(const Vector3& position) const { return GetBounds().ClosestPoint(position); }

  // Takes part in queries: enabled on an active object.
  bool IsQueryable() const { return IsActiveAndEnabled(); }

  // Every live collider, in creation order (queries filter them).
  static const std::vector<Collider*>& AllColliders();

 private:
  bool m_isTrigger = false;
};

}  // namespace engine
