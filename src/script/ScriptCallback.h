#pragma once
// A script function without arguments that C++ calls often (the per-frame calls of the script
// behaviours): counted as a held callback of its state like any delegate, and called on a short
// road (its own registry slot, the traceback handler pushed below it, lua_pcall) under the state's
// call scope. A Lua error throws LuaException with the message and the traceback, as every call into
// Lua does. A callback whose state has closed does nothing. Main thread only; move-only.

#include "script/binding/LuaRef.h"
#include "script/binding/VmCore.h"

namespace kx {

class ScriptCallback {
 public:
  ScriptCallback() = default;
  // Empty unless `function` is a function.
  explicit ScriptCallback(const lua::LuaRef& function);
  ~ScriptCallback();
  ScriptCallback(ScriptCallback&& other) noexcept;
  ScriptCallback& operator=(ScriptCallback&& other) noexcept;
  ScriptCallback(const ScriptCallback&) = delete;
  ScriptCallback& operator=(const ScriptCallback&) = delete;

  bool IsSet() const { return m_ref != kNone; }
  const lua::LuaRef& Function() const { return m_function; }
  void Reset();
  // Inline: it is the whole per-frame cost of a script behaviour. The call scope counts no
  // reference: m_function owns the core, and should the call release this callback, the core keeps
  // itself until the call has returned (VmCore::ReleaseOwner). Nothing here reads `this` after the
  // call for the same reason.
  void Call() const {
    if (m_ref == kNone) return;
    lua::VmCore* core = m_core;
    lua_State* L = core->State();
    if (L == nullptr) return;
    lua::VmCore::CallScope scope(*core);
    lua_pushcfunction(L, &Traceback);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
    if (lua_pcall(L, 0, 0, -2) != LUA_OK) ThrowError(L);
    lua_pop(L, 1);  // the handler
  }

 private:
  static constexpr int kNone = -2;  // LUA_NOREF

  // The message handler: the error as {message, traceback}, so both survive the unwinding.
  static int Traceback(lua_State* L);
  // The failed call's LuaException, the handler and the error value (on top) popped.
  [[noreturn]] static void ThrowError(lua_State* L);

  lua::LuaRef m_function;          // counted: keeps the count and the state's bookkeeping
  lua::VmCore* m_core = nullptr;   // m_function's, read without going through it
  int m_ref = kNone;               // our own registry slot for the function
};

}  // namespace kx
