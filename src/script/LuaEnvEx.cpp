#include "script/LuaEnvEx.h"

#include <new>
#include <string>
#include <utility>

#include "core/Exceptions.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/Thunk.h"
#include "script/binding/VmCore.h"

namespace kx {

struct LuaLoaderList {
  std::vector<LuaEnvEx::CustomLoader> loaders;
};

namespace {

using ListHolder = std::shared_ptr<LuaLoaderList>;

int CollectListHolder(lua_State* L) {
  static_cast<ListHolder*>(lua_touserdata(L, 1))->~ListHolder();
  return 0;
}

// The host searcher; upvalue 1 is the userdata holding the loader list. Returns the compiled chunk
// and its chunk name, or the line that require adds to its "not found" message.
int HostSearcher(lua_State* L) {
  const std::string name = luaL_checkstring(L, 1);
  const ListHolder& list = *static_cast<ListHolder*>(lua_touserdata(L, lua_upvalueindex(1)));
  // A copy: a loader may add loaders.
  const std::vector<LuaEnvEx::CustomLoader> loaders = list->loaders;
  for (const auto& loader : loaders) {
    std::string chunkName = name;
    const std::optional<std::vector<std::uint8_t>> code = loader(chunkName);
    if (!code) continue;
    const std::string source = "@" + chunkName;
    if (luaL_loadbufferx(L, reinterpret_cast<const char*>(code->data()), code->size(), source.c_str(), "t") !=
        LUA_OK) {
      // As require reports a module file that does not compile.
      throw LuaException("error loading module '" + name + "' from '" + chunkName + "':\n\t" + lua::ErrorText(L, -1),
                         "");
    }
    lua_pushlstring(L, chunkName.data(), chunkName.size());
    return 2;
  }
  const std::string missing = "no host loader has '" + name + "'";
  lua_pushlstring(L, missing.data(), missing.size());
  return 1;
}

// The scripts' `load`: the standard one with the mode forced to text, so a precompiled chunk (which
// the Lua VM does not verify) never loads. Upvalue 1 is the standard `load`; the arguments are
// chunk, chunk name, mode (ignored), environment.
int TextOnlyLoad(lua_State* L) {
  const int argc = lua_gettop(L);
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TFUNCTION) {
    return luaL_typeerror(L, 1, "string or function");
  }
  lua_settop(L, 4);  // absent arguments become nil slots, so the pushes below never alias them
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushliteral(L, "t");
  // An environment only when one was passed: an explicit nil would become the chunk's _ENV.
  const int passed = argc >= 4 ? 4 : 3;
  if (passed == 4) lua_pushvalue(L, 4);
  lua_call(L, passed, LUA_MULTRET);
  return lua_gettop(L) - 4;
}

void Remove(lua_State* L, int table, const char* const* names) {
  for (; *names != nullptr; ++names) {
    lua_pushnil(L);
    lua_setfield(L, table, *names);
  }
}

}  // namespace

LuaEnvEx::LuaEnvEx(const lua::Binder& binder) : lua::LuaEnv(binder), m_loaders(std::make_shared<LuaLoaderList>()) {
  InstallSearchers();
  RestrictLibraries();
}

void LuaEnvEx::RestrictLibraries() {
  lua_State* L = State();
  lua::VmCore::CallScope scope(*Core());
  lua::StackGuard guard(L);

  lua_pushglobaltable(L);
  const int globals = lua_gettop(L);
  lua_getfield(L, globals, "load");
  lua_pushcclosure(L, &TextOnlyLoad, 1);
  lua_setfield(L, globals, "load");
  static const char* const kGlobals[] = {"loadfile", "dofile", "io", nullptr};
  Remove(L, globals, kGlobals);

  // os keeps its clock and dates; nothing that touches files, processes or the environment.
  if (lua_getfield(L, globals, "os") == LUA_TTABLE) {
    static const char* const kOs[] = {"execute", "remove", "rename", "tmpname", "exit", "getenv", nullptr};
    Remove(L, lua_gettop(L), kOs);
  }
  lua_pop(L, 1);

  if (lua_getfield(L, globals, "package") == LUA_TTABLE) {
    const int package = lua_gettop(L);
    static const char* const kPackage[] = {"loadlib", nullptr};
    Remove(L, package, kPackage);
    // require("io") must not hand the library back.
    if (lua_getfield(L, package, "loaded") == LUA_TTABLE) {
      static const char* const kLoaded[] = {"io", nullptr};
      Remove(L, lua_gettop(L), kLoaded);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);

  // The io library's default files stay reachable through the registry otherwise
  // (debug.getregistry), and with them the file methods.
  static const char* const kRegistry[] = {"_IO_input", "_IO_output", nullptr};
  Remove(L, LUA_REGISTRYINDEX, kRegistry);
}

void LuaEnvEx::InstallSearchers() {
  lua_State* L = State();
  lua::VmCore::CallScope scope(*Core());
  lua::StackGuard guard(L);

  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);  // the preload searcher
  lua_rawseti(L, -2, 1);
  // The state's share of the loader list, released when the searcher is collected.
  void* memory = lua_newuserdatauv(L, sizeof(ListHolder), 0);
  new (memory) ListHolder(m_loaders);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &CollectListHolder);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, &lua::Protected<&HostSearcher>, 1);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, -3, "searchers");
  lua_pop(L, 1);
  // Nothing is searched on disk; empty paths make that plain to anyone who reads them.
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
}

bool LuaEnvEx::TryDispose() {
  if (IsDisposed()) return true;
  Tick();
  if (HeldCallbacks() > 0) return false;
  Dispose();
  return true;
}

void LuaEnvEx::AddLoader(CustomLoader loader) {
  if (IsDisposed()) throw InvalidOperationException("the Lua environment has been disposed");
  if (!loader) throw ArgumentNullException("a loader is needed", "loader");
  m_loaders->loaders.push_back(std::move(loader));
}

}  // namespace kx
