#pragma once
// A small delegate: callable and comparable. Two delegates are equal when they call the same
// function on the same target, so a subscriber unsubscribes by building the same delegate again:
//
//   GameEventManager::RegisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//   GameEventManager::UnregisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//
// A plain target is not owned: the subscriber unsubscribes before it goes away. FromShared keeps a
// callable object (a script function holder, a lambda) alive for as long as any copy of the
// delegate is registered; its identity is the object's address, or one given with it. The event
// bus's callbacks and the custom-message callbacks are delegates of their signatures.

#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/Exceptions.h"

namespace kx {

template <class Signature>
class Delegate;

template <class... Args>
class Delegate<void(Args...)> {
 public:
  using Function = void (*)(Args...);

  Delegate() = default;
  Delegate(std::nullptr_t) {}

  // A free or static function.
  Delegate(Function function) {  // NOLINT: implicit, like a function pointer
    if (function == nullptr) return;
    Store(function);
    m_thunk = &CallFunction;
  }

  // A member function on a target object.
  template <class C, class Obj>
    requires std::is_convertible_v<Obj*, C*>
  Delegate(Obj* target, void (C::*method)(Args...)) {
    if (target == nullptr || method == nullptr) return;
    m_target = static_cast<C*>(target);
    Store(method);
    m_thunk = &CallMember<C, decltype(method)>;
  }
  template <class C, class Obj>
    requires std::is_convertible_v<const Obj*, const C*>
  Delegate(const Obj* target, void (C::*method)(Args...) const) {
    if (target == nullptr || method == nullptr) return;
    m_target = const_cast<C*>(static_cast<const C*>(target));
    Store(method);
    m_thunk = &CallConstMember<C, decltype(method)>;
  }

  // Same as the (target, method) constructor, with the method named first.
  template <auto Method, class Obj>
  static Delegate Bind(Obj* target) {
    return Delegate(target, Method);
  }

  // A callable object that outlives its registrations.
  template <class F>
    requires std::is_invocable_v<F&, Args...>
  static Delegate FromFunctor(F* functor) {
    Delegate d;
    if (functor == nullptr) return d;
    d.m_target = const_cast<void*>(static_cast<const void*>(functor));
    d.m_thunk = &CallFunctor<F>;
    return d;
  }

  // A callable object kept alive by the delegate and its copies.
  template <class F>
    requires std::is_invocable_v<F&, Args...>
  static Delegate FromShared(std::shared_ptr<F> functor) {
    Delegate d = FromFunctor(functor.get());
    d.m_owner = std::move(functor);
    return d;
  }

  // A callable object kept alive by the delegate and its copies, known by an identity the caller
  // picks (a script function's own), so that wrapping the same script function twice gives equal
  // delegates and either one unsubscribes the other. A null identity gives an empty delegate.
  template <class F>
    requires std::is_invocable_v<F&, Args...>
  static Delegate FromShared(std::shared_ptr<F> functor, const void* identity) {
    Delegate d;
    if (functor == nullptr || identity == nullptr) return d;
    d.m_target = const_cast<void*>(identity);
    d.m_thunk = &CallOwned<F>;
    d.m_owner = std::move(functor);
    return d;
  }

  // An empty delegate throws NullReferenceException when called.
  void operator()(Args... args) const {
    if (m_thunk == nullptr) throw NullReferenceException();
    m_thunk(*this, std::forward<Args>(args)...);
  }

  explicit operator bool() const { return m_thunk != nullptr; }

  bool operator==(const Delegate& other) const {
    return m_thunk == other.m_thunk && m_target == other.m_target &&
           std::memcmp(m_function, other.m_function, sizeof(m_function)) == 0;
  }

  const void* Target() const { return m_target; }

 private:
  using Thunk = void (*)(const Delegate&, Args...);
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

  static void CallFunction(const Delegate& self, Args... args) {
    self.Load<Function>()(std::forward<Args>(args)...);
  }
  template <class C, class M>
  static void CallMember(const Delegate& self, Args... args) {
    (static_cast<C*>(self.m_target)->*self.Load<M>())(std::forward<Args>(args)...);
  }
  template <class C, class M>
  static void CallConstMember(const Delegate& self, Args... args) {
    (static_cast<const C*>(self.m_target)->*self.Load<M>())(std::forward<Args>(args)...);
  }
  template <class F>
  static void CallFunctor(const Delegate& self, Args... args) {
    (*static_cast<F*>(self.m_target))(std::forward<Args>(args)...);
  }

  template <class F>
  static void CallOwned(const Delegate& self, Args... args) {
    (*static_cast<F*>(self.m_owner.get()))(std::forward<Args>(args)...);
  }

  void* m_target = nullptr;
  Thunk m_thunk = nullptr;
  alignas(void*) unsigned char m_function[kStorage] = {};
  std::shared_ptr<void> m_owner;  // FromShared only
};

}  // namespace kx
