#pragma once
// The one boundary between Lua and C++ for the host library modules. Lua is built as C++ here, so
// luaL_error unwinds as a C++ exception of Lua's own type: destructors run, and C++ locals are safe
// in a lua_CFunction. A std::exception (bad_alloc, a library's error) must not travel through Lua's
// frames, so every exported function is wrapped: it is caught here and raised again as a Lua error
// with its message. Never catch (...): that would swallow Lua's own errors.
// Internal to the lualib modules.

#include <cstdarg>
#include <exception>
#include <string>

#include "lauxlib.h"
#include "lua.h"

namespace native::lualib {

template <lua_CFunction F>
int Guarded(lua_State* L) {
  std::string message;
  try {
    return F(L);
  } catch (const std::exception& e) {
    message = e.what();
  }
  return luaL_error(L, "%s", message.c_str());
}

// luaL_error for places that return a value rather than the int of a lua_CFunction.
[[noreturn]] inline void Raise(lua_State* L, const char* format, ...) {
  va_list args;
  va_start(args, format);
  luaL_where(L, 1);
  lua_pushvfstring(L, format, args);
  va_end(args);
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();  // lua_error never returns; its declaration just does not say so
}

}  // namespace native::lualib
