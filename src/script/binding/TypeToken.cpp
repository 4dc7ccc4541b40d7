/*
 * Maps class tables to their ClassInfo through one weak-keyed Lua table kept in the registry.
 * InstallMap must run before RegisterClassTable or a lookup; each call leaves the Lua stack as it
 * found it.
 */
#include "script/binding/TypeToken.h"

namespace kx::lua {

namespace {
// Only its address counts, as the registry key.
const char kTokenMapKey = 0;
const std::string kNoName;
}  // namespace

const std::string& TypeToken::Name() const { return m_class != nullptr ? m_class->name : kNoName; }

const ClassInfo* TypeToken::ClassAt(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
  // Made absolute because the pushes below shift negative indices.
  idx = lua_absindex(L, idx);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTokenMapKey);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  return cls;
}

void TypeToken::InstallMap(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kTokenMapKey);
}

void TypeToken::RegisterClassTable(lua_State* L, const ClassInfo* cls) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTokenMapKey);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(cls));
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace kx::lua
