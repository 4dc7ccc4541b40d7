#pragma once
// The base of every manager: a singleton component that lives on its own persistent scene object
// "_" + class name, created the first time anything asks for it. Main thread only.
//
// T is the concrete manager (it puts KX_COMPONENT(T) in its body). The creation step is Awake, the
// destruction step OnDestroy; a manager may replace either.

#include <atomic>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace kx {

template <class T>
class ComponentSingleton : public engine::ScriptComponent {
 public:
  // The live instance, created on first use; null once the live instance of T has been destroyed.
  static T* Instance() {
    EnsureRegistered();
    if (!instance) {
      if (applicationQuiting) return nullptr;
      CreateInstance();
    }
    return instance.Get();
  }

  // False when quitting or when an instance is live; otherwise creates "_" + class name with a T on
  // it, whose creation step (and so OnCreateInstance) has run when this returns.
  static bool CreateInstance() {
    EnsureRegistered();
    if (applicationQuiting || instance) return false;
    engine::GameObject* object = engine::GameObject::Create("_" + std::string(T::StaticClassName));
    object->AddComponent<T>();
    return true;
  }

  static bool IsApplicationQuiting() { return applicationQuiting; }

 protected:
  virtual void OnCreateInstance() {}

  void Awake() override {
    EnsureRegistered();
    if (instance) {
      // A second copy (placed in a scene or cloned): only this component goes, its object stays.
      engine::Object::DestroyImmediate(this);
      engine::Log::Info(fmt::format("Duplicated singlton({0}) in scene", T::StaticClassName));
      return;
    }
    instance = static_cast<T*>(this);
    s_instanceId = GetInstanceID();
    engine::Object::DontDestroyOnLoad(GetGameObject());
    OnCreateInstance();
  }

  // A destroyed object is already dead for Refs here, so the live instance is recognised by its id.
  void OnDestroy() override {
    if (s_instanceId && *s_instanceId == GetInstanceID()) {
      instance.Reset();
      s_instanceId.reset();
      applicationQuiting = true;
    }
  }

  static inline engine::Ref<T> instance;
  // Atomic: the socket's I/O thread asks whether the bus is still there.
  static inline std::atomic<bool> applicationQuiting{false};

 private:
  static void ResetForTests() {
    instance.Reset();
    s_instanceId.reset();
    applicationQuiting = false;
  }

  static void EnsureRegistered() {
    static const bool registered = (SingletonRegistry::Register(&ResetForTests), true);
    (void)registered;
  }

  static inline std::optional<int> s_instanceId;
};

}  // namespace kx
