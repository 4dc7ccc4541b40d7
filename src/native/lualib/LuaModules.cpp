/*
 * Stores each kLuaModules opener in the registry's preload table, so a module is opened only when
 * first required.
 */
#include "native/lualib/LuaModules.h"

#include "lauxlib.h"

namespace native::lualib {

void PreloadLuaModules(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  for (const LuaModule& module : kLuaModules) {
    lua_pushcfunction(L, module.open);
    lua_setfield(L, -2, module.name);
  }
  lua_pop(L, 1);
}

}  // namespace native::lualib
