/*
 * Hands C++ functions to Lua as closures, each over a userdata whose shared_ptr keeps the function
 * alive until Lua collects it.
 */
#include "script/binding/Call.h"

namespace kx::lua::detail {

namespace {

// Only the address matters: it is the shared metatable's registry key.
const char kNativeFunctionKey = 0;

int CollectNativeFunction(lua_State* L) {
  auto* owned = static_cast<std::shared_ptr<void>*>(lua_touserdata(L, 1));
  owned->reset();
  return 0;
}

}  // namespace

void PushNativeFunction(lua_State* L, std::shared_ptr<void> function, lua_CFunction thunk) {
  void* memory = lua_newuserdatauv(L, sizeof(std::shared_ptr<void>), 0);
  new (memory) std::shared_ptr<void>(std::move(function));
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeFunctionKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectNativeFunction);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kNativeFunctionKey);
  }
  // Lua marks the userdata for finalization here only if the metatable already has __gc.
  lua_setmetatable(L, -2);
  // Pops the userdata into upvalue 1, where NativeFunctionOf reads it.
  lua_pushcclosure(L, thunk, 1);
}

void* NativeFunctionOf(lua_State* L) {
  return static_cast<std::shared_ptr<void>*>(lua_touserdata(L, lua_upvalueindex(1)))->get();
}

}  // namespace kx::lua::detail
