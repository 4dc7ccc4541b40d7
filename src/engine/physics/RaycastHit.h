#pragma once
// What a raycast found: where, the surface normal there, how far along the ray, and which collider.

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"

namespace engine {

class Collider;
class Transform;
class GameObject;

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  Ref<Collider> collider;  // null: no hit

  // The collider's transform and object; null without a hit.
  Transform* GetTransform() const;
  GameObject* GetGameObject() const;
  bool HasHit() const;
};

}  // namespace engine
