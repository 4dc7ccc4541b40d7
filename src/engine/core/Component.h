#pragma once
// A component lives on one GameObject and receives the frame's life-cycle calls.
//
// Order of calls: Awake (once, when added to an object active in the hierarchy, or when the object
// first becomes active), OnEnable (after Awake and whenever it becomes enabled and active), Start
// (once, in the start phase of the first frame in which it is enabled and active; a component added
// during a frame starts in the next frame), Update, LateUpdate, OnDisable (when disabled, deactivated,
// or before OnDestroy if it was enabled), OnDestroy (once, only if Awake ran). An exception thrown
// from any of them is logged and the frame goes on.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Exceptions.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class Task;
class Coroutine;
class GameObject;
class Transform;

class Component : public Object {
 public:
  Component();
  // A copy keeps the state and the enabled flag, but belongs to no GameObject and has not awoken.
  Component(const Component& other);
  ~Component() override;

  GameObject* GetGameObject() const { return m_gameObject; }
  Transform* GetTransform() const;

  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  virtual std::string_view GetClassName() const = 0;
  virtual int GetExecutionOrder() const { return 0; }  // lower updates first; creation order otherwise

  template <class T>
  T* GetComponent() const;  // on the same GameObject (defined in GameObject.h)

  // Runs synchronously to its first wait. Refused (logged, null handle) unless alive and active.
  Coroutine StartCoroutine(Task task);
  void StopCoroutine(Coroutine coroutine);  // null and finished tasks are ignored
  void StopAllCoroutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  virtual void OnApplicationPause(bool /*pause*/) {}
  virtual void OnApplicationQuit() {}

  // Cloning. KX_COMPONENT generates CloneComponent from the copy constructor; a clone's Ref fields
  // that point into the cloned hierarchy are remapped here (fields registered with the
  // ComponentRegistry as object references are remapped automatically).
  virtual std::unique_ptr<Component> CloneComponent() const = 0;
  virtual void RemapReferences(const ObjectRemap& /*remap*/) {}

  // Life-cycle state, for tools and tests.
  bool HasAwoken() const { return m_awoken; }
  bool HasStarted() const { return m_started; }
  // Creation order among components; ties of the execution order update in this order.
  std::uint64_t GetCreationSequence() const { return m_sequence; }

 protected:
  template <class T>
  static std::unique_ptr<Component> CloneAs(const T& source) {
    if constexpr (std::is_copy_constructible_v<T>) {
      return std::make_unique<T>(source);
    } else {
      throw NotSupportedException("Component " + std::string(T::StaticClassName) +
                                  " cannot be cloned");
    }
  }

  void DestroyNow() override;

 private:
  friend class GameObject;
  friend class Transform;
  friend class Engine;
  friend class ObjectTable;
  friend class ComponentLifecycle;

  GameObject* m_gameObject = nullptr;
  std::uint64_t m_sequence = 0;
  bool m_enabled = true;
  bool m_awoken = false;
  bool m_started = false;
  bool m_enableCalled = false;  // OnEnable ran and OnDisable has not yet
  bool m_registered = false;    // in the engine's update list
  int m_addedFrame = 0;         // Time::FrameCount() when attached; starts in a later frame
};

}  // namespace engine

// Inside every concrete component class body. Leaves access public.
#define KX_COMPONENT(ClassName)                                                      \
 public:                                                                             \
  static constexpr std::string_view StaticClassName = #ClassName;                    \
  std::string_view GetClassName() const override { return StaticClassName; }         \
  std::unique_ptr<::engine::Component> CloneComponent() const override {             \
    return ::engine::Component::CloneAs<ClassName>(*this);                           \
  }
