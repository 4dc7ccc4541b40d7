#pragma once
// Every call from C++ into Lua goes through here: lua_pcall with a message handler that keeps the
// traceback of the failing point, and a failure turned into kx::LuaException(message, traceback)
// with the stack restored to below the function. Hold a VmCore::CallScope around the whole sequence
// (push, call, read the results), so the state cannot be closed under it.

#include <string>

#include "script/binding/LuaHeaders.h"

namespace kx::lua {

// The function and nargs arguments are on top. On success their place holds the results
// (nresults, or all of them with LUA_MULTRET); returns how many there are.
int ProtectedCall(lua_State* L, int nargs, int nresults);

// The message handler: the error text stays the error value, the traceback is kept aside.
int TracebackHandler(lua_State* L);

// The text of an error value: strings and numbers as they are, else through __tostring, else
// "(error object is a <type> value)".
std::string ErrorText(lua_State* L, int idx);

// Restores the stack top when it goes out of scope; used inside a CallScope, so the state is open.
class StackGuard {
 public:
  explicit StackGuard(lua_State* L) : m_state(L), m_top(lua_gettop(L)) {}
  ~StackGuard();
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;
  int Top() const { return m_top; }

 private:
  lua_State* m_state;
  int m_top;
};

}  // namespace kx::lua
