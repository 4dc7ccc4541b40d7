#pragma once
// How the launch services hold their listeners: weakly. A listener that is an engine object (the
// launcher component) is followed by its object handle and reads as null from the moment it is
// destroyed, so a service that outlives the launcher scene never calls into a dead launcher. Any
// other listener (a plain object of a test or a tool) must stay valid while it is set.

#include <cstddef>
#include <utility>

#include "engine/core/Exceptions.h"
#include "engine/core/Object.h"

namespace kx {

template <class I>
class ListenerHandle {
 public:
  ListenerHandle() = default;
  ListenerHandle(std::nullptr_t) {}  // NOLINT: implicit, it stands in for a pointer
  ListenerHandle(I* listener) : m_listener(listener) {  // NOLINT
    if (const auto* object = dynamic_cast<const engine::Object*>(listener)) m_object = object->GetHandle();
  }

  // Null when never set, or once the listener object is destroyed.
  I* Get() const {
    if (m_listener == nullptr) return nullptr;
    if (m_object.slot != 0 && engine::Object::Resolve(m_object) == nullptr) return nullptr;
    return m_listener;
  }
  explicit operator bool() const { return Get() != nullptr; }
  I* operator->() const {
    I* listener = Get();
    if (listener == nullptr) throw engine::NullReferenceException();
    return listener;
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  bool operator==(const I* other) const { return Get() == other; }

  // Calls the member when the listener is there; nothing otherwise.
  template <class... P, class... A>
  void Notify(void (I::*member)(P...), A&&... args) const {
    if (I* listener = Get()) (listener->*member)(std::forward<A>(args)...);
  }

 private:
  I* m_listener = nullptr;
  engine::ObjectHandle m_object;
};

}  // namespace kx
