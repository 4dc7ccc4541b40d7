/*
 * Runs Lua functions under lua_pcall and turns a failure into a C++ exception. TracebackHandler
 * runs before the stack unwinds, so it can still record the failing calls, and leaves the
 * traceback in the registry under a private address. ProtectedCall then collects it, clears the
 * slot, restores the stack and throws. Both read the error value through ErrorText.
 */
#include "script/binding/ProtectedCall.h"

#include "core/Exceptions.h"
#include "script/binding/UncaughtError.h"

namespace kx::lua {

namespace {
const char kTracebackKey = 0;
}

std::string ErrorText(lua_State* L, int idx) {
  const int type = lua_type(L, idx);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    std::size_t length = 0;
    lua_pushvalue(L, idx);  // a number is converted in the copy, not in place
    const char* text = lua_tolstring(L, -1, &length);
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
  }
  if (luaL_getmetafield(L, idx, "__tostring") != LUA_TNIL) {
    lua_pop(L, 1);
    std::size_t length = 0;
    const char* text = luaL_tolstring(L, idx, &length);
    std::string result(text, length);
    lua_pop(L, 1);
    return result;
  }
  return std::string("(error object is a ") + luaL_typename(L, idx) + " value)";
}

int TracebackHandler(lua_State* L) {
  const std::string message = ErrorText(L, 1);
  luaL_traceback(L, L, nullptr, 1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kTracebackKey);
  lua_pushlstring(L, message.data(), message.size());
  return 1;
}

int ProtectedCall(lua_State* L, int nargs, int nresults) {
  // With the function at 4 and two arguments at 5 and 6, base is 6 - 2 = 4; inserting the handler
  // there moves the function to 5.
  const int base = lua_gettop(L) - nargs;  // the function's index
  lua_pushcfunction(L, TracebackHandler);
  lua_insert(L, base);
  const int status = lua_pcall(L, nargs, nresults, base);
  if (status != LUA_OK) {
    std::string message = ErrorText(L, -1);
    std::string traceback;
    // Memory errors skip the handler, so there may be no traceback (or a stale one: cleared below).
    if (status != LUA_ERRMEM && lua_rawgetp(L, LUA_REGISTRYINDEX, &kTracebackKey) == LUA_TSTRING) {
      traceback = lua_tostring(L, -1);
    }
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kTracebackKey);
    lua_settop(L, base - 1);
    LuaException error(message, traceback);
    ReportIfUncaught(L, error);
    throw error;
  }
  lua_remove(L, base);
  // The handler is gone, so the results start at base itself.
  return lua_gettop(L) - (base - 1);
}

StackGuard::~StackGuard() { lua_settop(m_state, m_top); }

}  // namespace kx::lua
