/*
 * Keeps Lua values reachable from C++ by storing them in the registry and sharing the slot through
 * a Holder. Make builds every non-empty reference, and the last copy to go frees the slot. Field
 * access goes through small C functions run by ProtectedCall, because a metamethod may raise an
 * error; the header's Get and Set open the scope and guard that GetField and SetField rely on.
 */
#include "script/binding/LuaRef.h"

namespace kx::lua {

namespace {

// (table, key) -> table[key]
int GetFieldBody(lua_State* L) {
  // The key on top of the stack is replaced by the result.
  lua_gettable(L, 1);
  return 1;
}

// (table, key, value): table[key] = value
int SetFieldBody(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

}  // namespace

LuaRef::Holder::Holder(std::shared_ptr<VmCore> core_, int ref_, const void* identity_, int type_, bool counted_)
    : core(std::move(core_)), ref(ref_), identity(identity_), type(type_), counted(counted_) {
  // The count is per Holder, not per LuaRef: three copies of one counted reference add one
  // callback.
  if (counted) core->AddCallback();
}

LuaRef::Holder::~Holder() {
  core->ReleaseRef(ref);
  // After the ref: the release of the last callback may close the state.
  if (counted) core->ReleaseCallback();
  // This comes last because both releases above still need the core.
  VmCore::ReleaseOwner(core);
}

LuaRef LuaRef::Make(lua_State* L, int idx, bool counted) {
  LuaRef result;
  if (lua_isnoneornil(L, idx)) return result;
  // Type and address are read before anything is pushed, since a push would shift a negative idx.
  // The registry slot then keeps the value from being collected, so its address is not reused
  // while the state is open.
  const int type = lua_type(L, idx);
  const void* identity = lua_topointer(L, idx);
  // luaL_ref pops what it stores, so it gets a copy and the caller's slot stays.
  lua_pushvalue(L, idx);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  result.m_holder = std::make_shared<Holder>(VmCore::Of(L)->shared_from_this(), ref, identity, type, counted);
  return result;
}

LuaRef LuaRef::FromStack(lua_State* L, int idx) { return Make(L, idx, false); }

LuaRef LuaRef::CountedFromStack(lua_State* L, int idx) { return Make(L, idx, true); }

// Unless it throws, this adds exactly one slot, so callers can rely on stack positions even for an
// empty reference.
void LuaRef::Push(lua_State* L) const {
  if (!IsAlive()) {
    lua_pushnil(L);
    return;
  }
  // Registry references mean nothing in another state (its threads share this one's registry).
  if (VmCore::Of(L) != m_holder->core.get()) {
    throw InvalidOperationException("a Lua reference cannot be used in another Lua state");
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_holder->ref);
}

LuaRef LuaRef::Counted() const {
  if (IsEmpty()) return {};
  lua_State* L = LiveState();
  VmCore::CallScope scope(*Core());
  Push(L);
  // The new reference has its own registry slot and Holder, so the original stays uncounted.
  LuaRef counted = Make(L, -1, true);
  lua_pop(L, 1);
  return counted;
}

lua_State* LuaRef::LiveState() const {
  if (m_holder == nullptr) throw InvalidOperationException("the Lua reference is empty");
  if (m_holder->core->IsClosed()) throw InvalidOperationException("the Lua state of this reference has been closed");
  return m_holder->core->State();
}

void LuaRef::GetField(lua_State* L, std::string_view key) const {
  lua_pushcfunction(L, GetFieldBody);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  ProtectedCall(L, 2, 1);
}

void LuaRef::SetField(lua_State* L, std::string_view key) const {
  // The index is fixed before the pushes move the top. With the value in slot 5, the function,
  // table, key and copy take 6 to 9; the call consumes those, and the last pop removes slot 5.
  const int value = lua_gettop(L);
  lua_pushcfunction(L, SetFieldBody);
  Push(L);
  lua_pushlstring(L, key.data(), key.size());
  lua_pushvalue(L, value);
  ProtectedCall(L, 3, 0);
  lua_pop(L, 1);
}

void LuaRef::SetMetatable(const LuaRef& metatable) const {
  lua_State* L = LiveState();
  VmCore::CallScope scope(*Core());
  StackGuard guard(L);
  Push(L);
  metatable.Push(L);
  // An empty metatable reference was pushed as nil, which removes the current metatable.
  lua_setmetatable(L, -2);
}

std::vector<Value> LuaRef::ReadAll(lua_State* L, int first) {
  std::vector<Value> results;
  for (int i = first; i <= lua_gettop(L); ++i) results.push_back(Stack<Value>::Get(L, i));
  return results;
}

}  // namespace kx::lua
