#pragma once
// Get a component, adding it when missing.

#include "core/Exceptions.h"
#include "engine/core/GameObject.h"

namespace kx {

class GameObjectUtil {
 public:
  // The object's component of type T, or a new one added to it. ArgumentNullException for null.
  template <class T>
  static T* SafeAddComponent(engine::GameObject* object) {
    if (object == nullptr) throw ArgumentNullException("object");
    if (T* existing = object->GetComponent<T>()) return existing;
    return object->AddComponent<T>();
  }
};

}  // namespace kx
