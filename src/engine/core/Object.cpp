/*
 * Gives each object its identity in ObjectTable and implements the static operations on objects:
 * destruction, survival across scene loads and cloning. Construction registers the object and the
 * destructor unregisters it. Destroy hands the work to the table for later, while DestroyImmediate
 * tears the object down within the call; both refuse a GameObject's own transform.
 */
#include "engine/core/Object.h"

#include <cmath>
#include <unordered_map>

#include "engine/core/ComponentLifecycle.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTable.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

bool IsTransformOfItsObject(const Object* o) {
  const auto* c = dynamic_cast<const Component*>(o);
  return c != nullptr && c->GetGameObject() != nullptr && c->GetGameObject()->GetTransform() == c;
}

void RefuseTransform(const Object* o) {
  Log::Error("Destroying the transform component is not permitted. Destroy the GameObject instead.", o);
}

}  // namespace

Object::Object() : m_instanceId(ObjectTable::NextInstanceId()), m_handle(ObjectTable::Register(this)) {}

Object::Object(std::string name) : Object() { m_name = std::move(name); }

// A copy is a new object with its own id and handle; only the name is taken over.
Object::Object(const Object& other) : Object() { m_name = other.m_name; }

Object::~Object() { ObjectTable::Unregister(this); }

void Object::DestroyNow() {}

Object* Object::Resolve(ObjectHandle handle) { return ObjectTable::Resolve(handle); }

Object* Object::Adopt(std::unique_ptr<Object> object) {
  // The raw pointer is read before ownership moves away, since the unique_ptr is empty afterwards.
  Object* raw = object.get();
  if (raw != nullptr) ObjectTable::TakeOwnership(raw, std::move(object));
  return raw;
}

void Object::Destroy(Object* o, float delaySeconds) {
  if (!IsAlive(o)) return;
  if (IsTransformOfItsObject(o)) {
    RefuseTransform(o);
    return;
  }
  // At time 10 a delay of 2.5 schedules destruction for 12.5. Zero, negative, NaN and infinite
  // delays take the other branch and are requested without a delay.
  if (delaySeconds > 0.0f && std::isfinite(delaySeconds)) {
    ObjectTable::ScheduleDestroy(o, Time::GetTime() + static_cast<double>(delaySeconds));
  } else {
    ObjectTable::RequestDestroy(o);
  }
}

void Object::DestroyImmediate(Object* o) {
  // Checks the state instead of IsAlive, so only a teardown that is running or finished stops the
  // call. This also ends re-entry when teardown code destroys the same object again.
  if (o == nullptr || o->m_destroyState == DestroyState::TearingDown ||
      o->m_destroyState == DestroyState::Done) {
    return;
  }
  if (IsTransformOfItsObject(o)) {
    RefuseTransform(o);
    return;
  }
  ObjectTable::BusyGuard guard(true);  // reclaims on exit when nothing else is running
  ObjectTable::Teardown(o);
}

void Object::DontDestroyOnLoad(Object* o) {
  GameObject* go = dynamic_cast<GameObject*>(o);
  if (go == nullptr) {
    if (auto* c = dynamic_cast<Component*>(o)) go = c->GetGameObject();
  }
  if (!IsAlive(go)) return;
  // Scenes list roots, so passing a child or a component moves the whole hierarchy above it as
  // well.
  GameObject* root = go->GetTransform()->GetRoot()->GetGameObject();
  const int ddol = SceneManager::DontDestroyOnLoadHandle();
  // Leaving early keeps a repeated call from removing and re-adding the root.
  if (root->m_sceneHandle == ddol) return;
  SceneManager::RemoveRoot(root);
  SceneManager::AddRoot(ddol, root);
}

Object* Object::InstantiateObject(const Object* original, Transform* parent) {
  if (!IsAlive(original)) throw ArgumentException("The Object you want to instantiate is null.", "original");
  if (parent != nullptr && !IsAlive(parent)) {
    throw ArgumentException("The parent you want to instantiate under has been destroyed.", "parent");
  }
  const auto* sourceObject = dynamic_cast<const GameObject*>(original);
  const auto* sourceComponent = dynamic_cast<const Component*>(original);
  if (sourceObject == nullptr) {
    if (sourceComponent == nullptr || sourceComponent->GetGameObject() == nullptr) {
      throw NotSupportedException("Only GameObjects and components can be instantiated.");
    }
    sourceObject = sourceComponent->GetGameObject();
  }
  ObjectRemap remap;
  GameObject* clone = GameObject::CloneHierarchy(*sourceObject, parent, remap);
  // A component is cloned by cloning its whole GameObject; the remap filled on the way then leads
  // from the source component to its counterpart, which is returned instead of the clone.
  return sourceComponent != nullptr ? remap.Find(sourceComponent) : clone;
}

}  // namespace engine
