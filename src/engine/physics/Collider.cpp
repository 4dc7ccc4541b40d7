#include "engine/physics/Collider.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {

// Colliders register themselves on construction, so resets and clones can neither miss one nor
// leave one dangling.
std::vector<Collider*>& Registry() {
  // Never destroyed: objects still alive at exit unregister after static destruction began.
  static auto* colliders = new std::vector<Collider*>;
  return *colliders;
}

}  // namespace

Collider::Collider() { Registry().push_back(this); }

Collider::Collider(const Collider& other) : Component(other), m_isTrigger(other.m_isTrigger) {
  Registry().push_back(this);
}

Collider::~Collider() {
  auto& colliders = Registry();
  colliders.erase(std::remove(colliders.begin(), colliders.end(), this), colliders.end());
}

const std::vector<Collider*>& Collider::AllColliders() { return Registry(); }

Transform* RaycastHit::GetTransform() const {
  const Collider* c = collider.Get();
  return c != nullptr ? c->GetTransform() : nullptr;
}

GameObject* RaycastHit::GetGameObject() const {
  const Collider* c = collider.Get();
  return c != nullptr ? c->GetGameObject() : nullptr;
}

bool RaycastHit::HasHit() const { return collider.Get() != nullptr; }

}  // namespace engine
