#pragma once
// A Lua environment: one Lua state (Lua 5.4) with the standard libraries and a binder's classes,
// and the operations a host needs on it. The script host's own environment derives from it.
//
// Life: Dispose() closes the state now; script callbacks still held (delegates made from its
// functions) turn inert, and calling one throws LuaException. Destroying the environment without
// Dispose closes the state at once when no such callback is held, otherwise when the last of them
// is released, so an abandoned state neither dangles nor lingers. Either way a close requested from
// inside a call into the state waits until that call has returned.
//
// Chunks load in text mode only. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "script/binding/Binder.h"
#include "script/binding/LuaHeaders.h"
#include "script/binding/LuaRef.h"
#include "script/binding/VmCore.h"

namespace kx::lua {

class LuaEnv {
 public:
  explicit LuaEnv(const Binder& binder = Binder::Default());
  virtual ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  lua_State* State() const { return m_core->State(); }  // null once disposed
  const std::shared_ptr<VmCore>& Core() const { return m_core; }
  bool IsDisposed() const { return m_core->IsClosed(); }
  void Dispose() { m_core->Close(); }

  // Callbacks made from script functions that C++ still holds.
  int HeldCallbacks() const { return m_core->HeldCallbacks(); }
  // Per-frame housekeeping: releases queued from other threads.
  void Tick() { m_core->Tick(); }
  // A full collection of the Lua state.
  void FullGc();
  // Userdata currently in the object identity cache.
  int CachedObjectCount() const;

  // Runs a chunk in the global table, or with `env` as its environment; returns its results. A syntax
  // or run-time error throws LuaException.
  std::vector<Value> DoString(std::string_view code, std::string_view chunkName = "chunk", const LuaRef& env = {});
  // The compiled chunk as a function (not run); LuaException on a syntax error.
  LuaRef Load(std::string_view code, std::string_view chunkName, const LuaRef& env = {});
  // Sets a loaded chunk's environment (its _ENV upvalue).
  static void SetEnvironment(const LuaRef& chunk, const LuaRef& env);

  LuaRef Globals();
  LuaRef NewTable();
  template <class T>
  T GetGlobal(std::string_view name) {
    return Globals().Get<T>(name);
  }
  template <class T>
  void SetGlobal(std::string_view name, const T& value) {
    Globals().Set(name, value);
  }
  // require(name) opens the module with `opener` (package.preload).
  void AddPreload(const std::string& name, lua_CFunction opener);

 private:
  lua_State* OpenState() const;  // InvalidOperationException once disposed

  std::shared_ptr<VmCore> m_core;
};

}  // namespace kx::lua
