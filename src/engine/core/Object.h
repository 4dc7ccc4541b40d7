#pragma once
// The base of every engine object: an instance id, a name and a destroyed flag, plus the object
// table that lets Ref<T> find out whether an object still lives.
//
// Ownership: the engine owns its objects. GameObjects and components always live in the object
// table (created through GameObject::Create / AddComponent / Instantiate); other objects (assets)
// may be handed to the table with Object::New / Object::Adopt, or be owned by whoever made them.
// A destroyed object is dead at once (IsAlive false, every Ref to it null); the table frees the
// memory of the objects it owns at the end of the frame, or at once for a DestroyImmediate made
// outside a frame step, but never while the engine is iterating over it.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Transform;
class GameObject;
class Component;

// Slot index + generation in the object table. A slot's generation changes when its object's memory
// is reclaimed, so an old handle never resolves to a newer object in the same slot.
struct ObjectHandle {
  std::uint32_t slot = 0;        // 0 is the null handle
  std::uint32_t generation = 0;
  bool operator==(const ObjectHandle&) const = default;
};

class Object {
 public:
  Object();
  explicit Object(std::string name);
  // A copy is a new object (its own instance id and slot) with the same name; cloning uses it.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  int GetInstanceID() const { return m_instanceId; }   // unique, never reused in a process
  const std::string& GetName() const { return m_name; }
  void SetName(std::string name) { m_name = std::move(name); }
  ObjectHandle GetHandle() const { return m_handle; }

  bool IsDestroyed() const { return m_destroyState != DestroyState::Alive; }  // requested or done
  static bool IsAlive(const Object* o) { return o != nullptr && !o->IsDestroyed(); }

  // The live object behind a handle, or null when it was destroyed or reclaimed.
  static Object* Resolve(ObjectHandle handle);

  // Deferred: the object dies now (delay 0) and is torn down (OnDisable/OnDestroy) at the end of the
  // frame. With a delay, it lives on until the first end of frame at which that much scaled time has
  // passed. Null and already destroyed objects are ignored.
  static void Destroy(Object* o, float delaySeconds = 0.0f);
  // Now: the life-cycle calls run before this returns. Memory is reclaimed before it returns when
  // called from outside a frame step and outside any other engine call (such as an Awake run by
  // AddComponent, which must be able to hand back the dead component); otherwise at the end of the
  // frame.
  static void DestroyImmediate(Object* o);
  // A GameObject (or a component's GameObject): its root survives single scene loads.
  static void DontDestroyOnLoad(Object* o);

  // Deep clone of a GameObject hierarchy, or of a component's GameObject (returning the clone's
  // matching component). Throws ArgumentException for a null or destroyed original.
  template <class T>
  static T* Instantiate(const T* original, Transform* parent = nullptr);

  // An object owned by the table from the start (its memory is reclaimed after it is destroyed).
  template <class T, class... Args>
  static T* New(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>);
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    Adopt(std::move(object));
    return raw;
  }
  static Object* Adopt(std::unique_ptr<Object> object);

 protected:
  // Tears the object down when its destruction takes effect (the object is already dead);
  // GameObject and Component run their life cycle here. The default does nothing.
  virtual void DestroyNow();

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class Engine;
  friend class SceneManager;
  friend class ObjectTable;

  enum class DestroyState : std::uint8_t { Alive, Requested, TearingDown, Done };

  static Object* InstantiateObject(const Object* original, Transform* parent);

  int m_instanceId = 0;
  ObjectHandle m_handle;
  DestroyState m_destroyState = DestroyState::Alive;
  std::string m_name;
};

template <class T>
T* Object::Instantiate(const T* original, Transform* parent) {
  static_assert(std::is_base_of_v<Object, T>);
  return dynamic_cast<T*>(InstantiateObject(original, parent));
}

}  // namespace engine
