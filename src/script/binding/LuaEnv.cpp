/*
 * Runs and compiles script text in a Lua state that is reached through a shared VmCore. The
 * operations follow one pattern: fetch a state that is still open, enter a CallScope so that a
 * close asked for meanwhile has to wait, and, where values are pushed, let a StackGuard restore
 * the stack. Results leave as Values or registry references, taken before the guard drops the
 * stack slots.
 */
#include "script/binding/LuaEnv.h"

#include "core/Exceptions.h"
#include "script/binding/ObjectBox.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/UncaughtError.h"

namespace kx::lua {

namespace {

// Compiles text (never bytecode) and pushes the function; LuaException for a syntax error.
void LoadChunk(lua_State* L, std::string_view code, std::string_view chunkName, const LuaRef& env) {
  // A string_view need not end in a null character, but Lua takes the chunk name as a C string,
  // hence the copy.
  const std::string name(chunkName);
  if (luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
    // The text is copied out before the pop, since Lua may free the string once it has left the
    // stack.
    std::string message = ErrorText(L, -1);
    lua_pop(L, 1);
    LuaException error(message, "");
    ReportIfUncaught(L, error);
    throw error;
  }
  // A freshly loaded chunk has _ENV as its first upvalue, set to the global table; this swaps in
  // env. If Push throws, the function stays on the stack for the caller's guard to remove.
  if (!env.IsEmpty()) {
    env.Push(L);
    lua_setupvalue(L, -2, 1);
  }
}

}  // namespace

LuaEnv::LuaEnv(const Binder& binder) : m_core(VmCore::Create(binder)) {}

LuaEnv::~LuaEnv() {
  // The close request comes first because the next line gives up this environment's hold on the
  // core.
  m_core->CloseWhenUnused();
  VmCore::ReleaseOwner(m_core);  // a script may drop its own environment (a host reset)
}

lua_State* LuaEnv::OpenState() const {
  lua_State* L = m_core->State();
  if (L == nullptr) throw InvalidOperationException("the Lua environment has been disposed");
  return L;
}

void LuaEnv::FullGc() {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  // A full collection runs pending __gc finalizers, which may call back into C++ or scripts, so it
  // counts as a call into the state.
  lua_gc(L, LUA_GCCOLLECT);
}

int LuaEnv::CachedObjectCount() const {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  return ObjectBox::CachedCount(L);
}

std::vector<Value> LuaEnv::DoString(std::string_view code, std::string_view chunkName, const LuaRef& env) {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  StackGuard guard(L);
  LoadChunk(L, code, chunkName, env);
  const int count = ProtectedCall(L, 0, LUA_MULTRET);
  std::vector<Value> results;
  results.reserve(static_cast<std::size_t>(count));
  // Results start just above the guard's mark. With a top of 3 beforehand, a chunk returning two
  // values leaves them in slots 4 and 5, and the loop reads exactly those.
  for (int i = guard.Top() + 1; i <= lua_gettop(L); ++i) results.push_back(Stack<Value>::Get(L, i));
  return results;
}

LuaRef LuaEnv::Load(std::string_view code, std::string_view chunkName, const LuaRef& env) {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  StackGuard guard(L);
  LoadChunk(L, code, chunkName, env);
  return LuaRef::FromStack(L, -1);
}

void LuaEnv::SetEnvironment(const LuaRef& chunk, const LuaRef& env) {
  lua_State* L = chunk.State();
  // State() is null for an empty reference as well as for a closed state, so both end here.
  if (L == nullptr || !chunk.IsFunction()) throw InvalidOperationException("SetEnvironment needs a loaded chunk");
  VmCore::CallScope scope(*chunk.Core());
  StackGuard guard(L);
  chunk.Push(L);
  env.Push(L);
  const char* name = lua_setupvalue(L, -2, 1);
  // The name is null when the function has no upvalue at all, as with a nested function that uses
  // no global and no outer local.
  if (name == nullptr || std::string_view(name) != "_ENV") {
    throw InvalidOperationException("the function's first upvalue is not its environment");
  }
}

LuaRef LuaEnv::Globals() {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  StackGuard guard(L);
  lua_pushglobaltable(L);
  return LuaRef::FromStack(L, -1);
}

LuaRef LuaEnv::NewTable() {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  StackGuard guard(L);
  lua_newtable(L);
  return LuaRef::FromStack(L, -1);
}

void LuaEnv::AddPreload(const std::string& name, lua_CFunction opener) {
  lua_State* L = OpenState();
  VmCore::CallScope scope(*m_core);
  StackGuard guard(L);
  // This is the table behind package.preload, created if it is absent. The opener does not run
  // until a script requires the name, and a second opener for the same name replaces the first.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, opener);
  lua_setfield(L, -2, name.c_str());
}

}  // namespace kx::lua
