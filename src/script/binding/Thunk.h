#pragma once
// The one adapter between the Lua C API and C++ bodies: every C function the binder hands to Lua is
// Protected<Body>.
//
// Convention (lua_CFunction): the arguments are at stack indices 1..lua_gettop(L); the body pushes
// its results and returns how many there are. A std::exception thrown by the body becomes a Lua
// error whose message is exactly what() (no position prefix), so a script's pcall sees the C++
// text. Nothing else is caught: in Lua's C++ build a Lua error is itself a C++ exception (not a
// std::exception) and must travel on untouched, unwinding the body's destructors on the way.
// Only the finalisers (__gc), which cannot throw, are plain functions.

#include <exception>

#include "script/binding/LuaHeaders.h"

namespace kx::lua {

template <lua_CFunction Body>
int Protected(lua_State* L) {
  try {
    return Body(L);
  } catch (const std::exception& e) {
    // The message goes onto the stack here; the error is raised after the handler has ended, so
    // the C++ exception object is gone before Lua's own exception starts.
    lua_pushstring(L, e.what());
  }
  return lua_error(L);
}

}  // namespace kx::lua
