#pragma once
// Ref<T>: a handle to an engine object that turns null once the object is destroyed. It holds the
// object's table slot and generation, never a bare pointer, so it cannot dangle.

#include <cstddef>
#include <type_traits>
#include <unordered_map>

#include "engine/core/Exceptions.h"
#include "engine/core/Object.h"

namespace engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {  // NOLINT: implicit on purpose, a Ref stands in for a pointer
    if (object != nullptr) m_handle = static_cast<const Object*>(object)->GetHandle();
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  // Null when never set, destroyed or reclaimed.
  T* Get() const {
    Object* o = Object::Resolve(m_handle);
    return o != nullptr ? static_cast<T*>(o) : nullptr;
  }
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  explicit operator bool() const { return Get() != nullptr; }

  // Two dead refs are equal, and a dead ref equals nullptr.
  bool operator==(const Ref& other) const { return Get() == other.Get(); }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

  void Reset() { m_handle = {}; }
  ObjectHandle GetHandle() const { return m_handle; }

 private:
  T* Checked() const {
    T* o = Get();
    if (o == nullptr) throw NullReferenceException();
    return o;
  }

  ObjectHandle m_handle;
};

// Original -> clone, built by Instantiate. Components remap the Ref fields that point into the cloned
// hierarchy in Component::RemapReferences; references to outside objects are kept.
class ObjectRemap {
 public:
  void Add(const Object* original, Object* clone) { m_map[original] = clone; }
  // The clone of an original, or null when the original is not part of the cloned set.
  Object* Find(const Object* original) const {
    auto it = m_map.find(original);
    return it != m_map.end() ? it->second : nullptr;
  }
  template <class T>
  void Apply(Ref<T>& ref) const {
    if (T* mapped = Map(ref.Get())) ref = mapped;
  }
  template <class T>
  void Apply(T*& pointer) const {
    if (T* mapped = Map(pointer)) pointer = mapped;
  }

 private:
  template <class T>
  T* Map(T* original) const {
    if (original == nullptr) return nullptr;
    return dynamic_cast<T*>(Find(static_cast<const Object*>(original)));
  }

  std::unordered_map<const Object*, Object*> m_map;
};

}  // namespace engine
