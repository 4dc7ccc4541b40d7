#pragma once
// A reference from C++ to one Lua value (a table, a function, anything): a registry reference,
// shared by copies and released with the last of them. It keeps the bookkeeping of its state
// (VmCore) alive, never the state itself: once the state is closed the reference is inert (it
// pushes nil, and using it throws).
//
// A counted reference is a callback made from a script function (a delegate): the state counts
// them, so its owner can tell whether scripts' callbacks are still held (LuaEnv::HeldCallbacks).
//
// Main thread: every operation but release, which may happen on any thread (VmCore queues it).

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Exceptions.h"
#include "core/Value.h"
#include "script/binding/LuaHeaders.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/Stack.h"
#include "script/binding/VmCore.h"

namespace kx::lua {

class LuaRef {
 public:
  LuaRef() = default;
  // The value at idx; nil and none give an empty reference.
  static LuaRef FromStack(lua_State* L, int idx);
  static LuaRef CountedFromStack(lua_State* L, int idx);

  bool IsEmpty() const { return m_holder == nullptr; }
  // Set, and its state still open.
  bool IsAlive() const { return m_holder != nullptr && !m_holder->core->IsClosed(); }
  bool IsCounted() const { return m_holder != nullptr && m_holder->counted; }
  int Type() const { return m_holder != nullptr ? m_holder->type : LUA_TNIL; }
  bool IsFunction() const { return Type() == LUA_TFUNCTION; }
  bool IsTable() const { return Type() == LUA_TTABLE; }
  // The state, or null when empty or closed.
  lua_State* State() const { return IsAlive() ? m_holder->core->State() : nullptr; }
  VmCore* Core() const { return m_holder != nullptr ? m_holder->core.get() : nullptr; }
  // The referenced value's address (lua_topointer): equal for the same table or function.
  const void* Identity() const { return m_holder != nullptr ? m_holder->identity : nullptr; }

  // Nil when empty or closed; InvalidOperationException when L belongs to another state.
  void Push(lua_State* L) const;
  // Another reference to the same value, counted as a callback.
  LuaRef Counted() const;
  // The same value of the same state.
  bool operator==(const LuaRef& other) const {
    return Core() == other.Core() && Identity() == other.Identity() && Type() == other.Type() &&
           (Type() != LUA_TNIL || IsEmpty() == other.IsEmpty());
  }

  // Table access through metamethods (__index, __newindex), protected: a Lua error becomes
  // LuaException, a value of the wrong type InvalidCastException.
  template <class T>
  T Get(std::string_view key) const;
  template <class T>
  void Set(std::string_view key, const T& value) const;
  void SetMetatable(const LuaRef& metatable) const;

  // Calls the referenced function (protected, with a traceback); R may be void, or any type Stack
  // reads, or std::vector<Value> for every result.
  template <class R = void, class... A>
  R Call(const A&... args) const;

 private:
  struct Holder {
    Holder(std::shared_ptr<VmCore> core_, int ref_, const void* identity_, int type_, bool counted_);
    ~Holder();
    std::shared_ptr<VmCore> core;
    int ref;
    const void* identity;
    int type;
    bool counted;
  };
  static LuaRef Make(lua_State* L, int idx, bool counted);
  // The open state, else InvalidOperationException.
  lua_State* LiveState() const;
  template <class R>
  static R Read(lua_State* L, int idx);
  static std::vector<Value> ReadAll(lua_State* L, int first);
  void GetField(lua_State* L, std::string_view key) const;  // pushes self[key]
  void SetField(lua_State* L, std::string_view key) const;  // self[key] = top, popped

  std::shared_ptr<Holder> m_holder;
};

template <>
struct Stack<LuaRef> {
  static int Match(lua_State*, int) { return kConvertible; }
  static LuaRef Get(lua_State* L, int idx) { return LuaRef::FromStack(L, idx); }
  static void Push(lua_State* L, const LuaRef& ref) { ref.Push(L); }
  static std::string Name(lua_State*) { return "value"; }
};

template <class R>
R LuaRef::Read(lua_State* L, int idx) {
  static_assert(!std::is_reference_v<R>, "read results by value");
  try {
    return R(Stack<std::remove_cv_t<R>>::Get(L, idx));
  } catch (const BadArgument& e) {
    throw InvalidCastException(std::string("Lua value of the wrong type: ") + e.what());
  }
}

template <class T>
T LuaRef::Get(std::string_view key) const {
  lua_State* L = LiveState();
  VmCore::CallScope scope(*Core());
  StackGuard guard(L);
  GetField(L, key);
  return Read<T>(L, -1);
}

template <class T>
void LuaRef::Set(std::string_view key, const T& value) const {
  lua_State* L = LiveState();
  VmCore::CallScope scope(*Core());
  StackGuard guard(L);
  Stack<std::decay_t<T>>::Push(L, value);
  SetField(L, key);
}

template <class R, class... A>
R LuaRef::Call(const A&... args) const {
  lua_State* L = LiveState();
  VmCore::CallScope scope(*Core());
  StackGuard guard(L);
  Push(L);
  (Stack<std::decay_t<A>>::Push(L, args), ...);
  if constexpr (std::is_void_v<R>) {
    ProtectedCall(L, static_cast<int>(sizeof...(A)), 0);
  } else if constexpr (std::is_same_v<R, std::vector<Value>>) {
    ProtectedCall(L, static_cast<int>(sizeof...(A)), LUA_MULTRET);
    return ReadAll(L, guard.Top() + 1);
  } else {
    ProtectedCall(L, static_cast<int>(sizeof...(A)), 1);
    return Read<R>(L, -1);
  }
}

}  // namespace kx::lua
