/*
 * Manages the registry slot behind a script callback and turns a failed call into an exception.
 * The handler packs message and stack into a table at indices 1 and 2, and ThrowError unpacks the
 * same two, so they change together. Slot and counted reference are taken together in the
 * constructor and given up together in Reset.
 */
#include "script/ScriptCallback.h"

#include <string>
#include <utility>

#include "core/Exceptions.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/UncaughtError.h"
#include "script/binding/VmCore.h"

namespace kx {

int ScriptCallback::Traceback(lua_State* L) {
  const std::string message = lua::ErrorText(L, 1);
  lua_createtable(L, 2, 0);
  lua_pushlstring(L, message.data(), message.size());
  lua_rawseti(L, -2, 1);
  // Level 1 leaves this handler, level 0, out of the trace.
  luaL_traceback(L, L, nullptr, 1);
  lua_rawseti(L, -2, 2);
  return 1;
}

void ScriptCallback::ThrowError(lua_State* L) {
  const int base = lua_gettop(L) - 2;  // below the handler and the error value
  std::string message;
  std::string traceback;
  if (lua_type(L, -1) == LUA_TTABLE) {  // from the handler
    lua_rawgeti(L, -1, 1);
    message = lua::ErrorText(L, -1);
    // The message pushed above moved the table down to -2.
    lua_rawgeti(L, -2, 2);
    traceback = lua::ErrorText(L, -1);
  } else {  // memory errors skip the handler
    message = lua::ErrorText(L, -1);
  }
  // Both texts are C++ copies by now, so the Lua values can go.
  lua_settop(L, base);
  LuaException error(message, std::move(traceback));
  lua::ReportIfUncaught(L, error);
  throw error;
}

ScriptCallback::ScriptCallback(const lua::LuaRef& function) {
  if (!function.IsFunction() || !function.IsAlive()) return;
  m_function = function.IsCounted() ? function : function.Counted();
  m_core = m_function.Core();
  lua_State* L = m_function.State();
  lua::VmCore::CallScope scope(*m_function.Core());
  m_function.Push(L);
  // luaL_ref pops the pushed function, so the stack is level again.
  m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

ScriptCallback::~ScriptCallback() { Reset(); }

ScriptCallback::ScriptCallback(ScriptCallback&& other) noexcept
    : m_function(std::move(other.m_function)),
      m_core(std::exchange(other.m_core, nullptr)),
      m_ref(std::exchange(other.m_ref, kNone)) {
  other.m_function = {};
}

ScriptCallback& ScriptCallback::operator=(ScriptCallback&& other) noexcept {
  // Without this test a self-move would release the slot.
  if (this != &other) {
    Reset();
    m_function = std::move(other.m_function);
    other.m_function = {};
    m_core = std::exchange(other.m_core, nullptr);
    m_ref = std::exchange(other.m_ref, kNone);
  }
  return *this;
}

void ScriptCallback::Reset() {
  if (m_ref != kNone) {
    // Before the counted reference goes: its release may close the state.
    m_core->ReleaseRef(m_ref);
    m_ref = kNone;
  }
  m_core = nullptr;
  m_function = {};
}

}  // namespace kx
