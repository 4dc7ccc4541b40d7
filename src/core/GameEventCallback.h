#pragma once
// A callback of the event bus: a small delegate that is both callable and comparable. Two callbacks
// are equal when they call the same function on the same target object, so a subscriber can
// unsubscribe by building the same callback again:
//
//   GameEventManager::RegisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//   GameEventManager::UnregisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//
// The delegate does not own its target; the subscriber unsubscribes before the target goes away.

#include <cstring>
#include <type_traits>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameEventTypes.h"
#include "core/Value.h"

namespace kx {

// The argument objects of one event.
using GameEventArgs = std::vector<Value>;

class GameEventCallback {
 public:
  using Function = void (*)(GameEventTypes eventType, const GameEventArgs& args);

  GameEventCallback() = default;
  GameEventCallback(std::nullptr_t) {}

  // A free or static function.
  GameEventCallback(Function function) {  // NOLINT: implicit, like a function pointer
    if (function == nullptr) return;
    Store(function);
    m_thunk = &CallFunction;
  }

  // A member function on a target object.
  template <class C, class Obj>
    requires std::is_convertible_v<Obj*, C*>
  GameEventCallback(Obj* target, void (C::*method)(GameEventTypes, const GameEventArgs&)) {
    if (target == nullptr || method == nullptr) return;
    m_target = static_cast<C*>(target);
    Store(method);
    m_thunk = &CallMember<C, decltype(method)>;
  }
  template <class C, class Obj>
    requires std::is_convertible_v<const Obj*, const C*>
  GameEventCallback(const Obj* target, void (C::*method)(GameEventTypes, const GameEventArgs&) const) {
    if (target == nullptr || method == nullptr) return;
    m_target = const_cast<C*>(static_cast<const C*>(target));
    Store(method);
    m_thunk = &CallConstMember<C, decltype(method)>;
  }

  // Same as the (target, method) constructor, with the method named first.
  template <auto Method, class Obj>
  static GameEventCallback Bind(Obj* target) {
    return GameEventCallback(target, Method);
  }

  // A callable object (a lambda, a functor) that outlives its registrations; its identity is the
  // object's address.
  template <class F>
    requires std::is_invocable_v<F&, GameEventTypes, const GameEventArgs&>
  static GameEventCallback FromFunctor(F* functor) {
    GameEventCallback callback;
    if (functor == nullptr) return callback;
    callback.m_target = const_cast<void*>(static_cast<const void*>(functor));
    callback.m_thunk = &CallFunctor<F>;
    return callback;
  }

  // An empty callback throws NullReferenceException when called.
  void operator()(GameEventTypes eventType, const GameEventArgs& args) const {
    if (m_thunk == nullptr) throw NullReferenceException();
    m_thunk(*this, eventType, args);
  }

  explicit operator bool() const { return m_thunk != nullptr; }

  bool operator==(const GameEventCallback& other) const {
    return m_thunk == other.m_thunk && m_target == other.m_target &&
           std::memcmp(m_function, other.m_function, sizeof(m_function)) == 0;
  }

  const void* Target() const { return m_target; }

 private:
  using Thunk = void (*)(const GameEventCallback&, GameEventTypes, const GameEventArgs&);
  struct Probe;
  static constexpr std::size_t kStorage = sizeof(void (Probe::*)());

  template <class F>
  void Store(F function) {
    static_assert(sizeof(F) <= kStorage && std::is_trivially_copyable_v<F>);
    std::memcpy(m_function, &function, sizeof(F));
  }
  template <class F>
  F Load() const {
    F function;
    std::memcpy(&function, m_function, sizeof(F));
    return function;
  }

  static void CallFunction(const GameEventCallback& self, GameEventTypes type, const GameEventArgs& args) {
    self.Load<Function>()(type, args);
  }
  template <class C, class M>
  static void CallMember(const GameEventCallback& self, GameEventTypes type, const GameEventArgs& args) {
    (static_cast<C*>(self.m_target)->*self.Load<M>())(type, args);
  }
  template <class C, class M>
  static void CallConstMember(const GameEventCallback& self, GameEventTypes type, const GameEventArgs& args) {
    (static_cast<const C*>(self.m_target)->*self.Load<M>())(type, args);
  }
  template <class F>
  static void CallFunctor(const GameEventCallback& self, GameEventTypes type, const GameEventArgs& args) {
    (*static_cast<F*>(self.m_target))(type, args);
  }

  void* m_target = nullptr;
  Thunk m_thunk = nullptr;
  alignas(void*) unsigned char m_function[kStorage] = {};
};

}  // namespace kx
