#pragma once
// A listener of the replica: a std::function that also has an identity, so a listener registered
// once can be removed later by building an equal one again (the bus's GameEventCallback does the
// same for bus subscribers). Identities:
//   - a member function on a target: equal when target and member function are the same;
//   - a free function: equal when the function is the same;
//   - a callable keyed by (owner, key): equal when owner and key are the same, whatever the
//     callable (a script facade keys its lambdas by the script function it wraps);
//   - FromFunction: a fresh identity, equal only to copies of that very callback.
// A member-function callback does not own its target: the registrant removes it before the target
// goes away (or keys a guarded lambda instead, as NetView does).

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

#include "core/Exceptions.h"

namespace kx {

// One counter for every callable type: a counter per FromFunction instantiation would hand two
// different lambdas the same key.
inline std::uint64_t NextUniqueNetCallbackKey() {
  static std::uint64_t s_nextKey = 0;  // main thread only, like the replica
  return ++s_nextKey;
}

template <class Signature>
class NetCallback;

template <class... Args>
class NetCallback<void(Args...)> {
 public:
  using Function = std::function<void(Args...)>;

  NetCallback() = default;
  NetCallback(std::nullptr_t) {}

  NetCallback(void (*function)(Args...)) {  // NOLINT: implicit, like a function pointer
    if (function == nullptr) return;
    m_kind = Kind::Free;
    Store(function);
    m_function = function;
  }

  template <class C, class Obj>
    requires std::is_convertible_v<Obj*, C*>
  NetCallback(Obj* target, void (C::*method)(Args...)) {
    if (target == nullptr || method == nullptr) return;
    C* self = static_cast<C*>(target);
    m_kind = Kind::Member;
    m_owner = self;
    Store(method);
    m_function = [self, method](Args... args) { (self->*method)(std::forward<Args>(args)...); };
  }

  template <class F>
    requires std::is_invocable_v<F&, Args...>
  NetCallback(const void* owner, std::uint64_t key, F function) : m_function(std::move(function)) {
    if (!m_function) return;
    m_kind = Kind::Keyed;
    m_owner = owner;
    m_key = key;
  }

  template <class F>
    requires std::is_invocable_v<F&, Args...>
  static NetCallback FromFunction(F function) {
    NetCallback callback;
    callback.m_function = Function(std::move(function));
    if (!callback.m_function) return callback;
    callback.m_kind = Kind::Unique;
    callback.m_key = NextUniqueNetCallbackKey();
    return callback;
  }

  // An empty callback throws NullReferenceException when called.
  void operator()(Args... args) const {
    if (!m_function) throw NullReferenceException();
    m_function(std::forward<Args>(args)...);
  }

  explicit operator bool() const { return static_cast<bool>(m_function); }

  bool operator==(const NetCallback& other) const {
    return m_kind == other.m_kind && m_owner == other.m_owner && m_key == other.m_key &&
           std::memcmp(m_method, other.m_method, sizeof(m_method)) == 0;
  }

  const void* Owner() const { return m_owner; }

 private:
  enum class Kind : std::uint8_t { Empty, Free, Member, Keyed, Unique };
  struct Probe;
  static constexpr std::size_t kStorage = sizeof(void (Probe::*)());

  template <class F>
  void Store(F function) {
    static_assert(sizeof(F) <= kStorage && std::is_trivially_copyable_v<F>);
    std::memcpy(m_method, &function, sizeof(F));
  }

  Function m_function;
  Kind m_kind = Kind::Empty;
  const void* m_owner = nullptr;
  std::uint64_t m_key = 0;
  alignas(void*) unsigned char m_method[kStorage] = {};
};

}  // namespace kx
