#pragma once
// A class as a value: scripts pass the class table itself where a type is expected
// (go:GetComponent(Transform)), and C++ receives it as a TypeToken. Pushing a TypeToken gives the
// class table back.

#include <string>

#include "engine/core/Object.h"
#include "script/binding/ClassInfo.h"
#include "script/binding/Stack.h"

namespace kx::lua {

class TypeToken {
 public:
  TypeToken() = default;
  explicit TypeToken(const ClassInfo* cls) : m_class(cls) {}

  const ClassInfo* Class() const { return m_class; }
  explicit operator bool() const { return m_class != nullptr; }
  const std::string& Name() const;
  // Whether the engine object is an instance of the class (false for null and for non-engine classes).
  bool IsInstance(const engine::Object* object) const {
    return m_class != nullptr && m_class->fromObject != nullptr && object != nullptr &&
           m_class->fromObject(const_cast<engine::Object*>(object)) != nullptr;
  }
  bool operator==(const TypeToken& other) const { return m_class == other.m_class; }

  // The class behind a class table at idx, or null.
  static const ClassInfo* ClassAt(lua_State* L, int idx);
  // Registry set-up, once per state, and the registration of one class table (on top, left there).
  static void InstallMap(lua_State* L);
  static void RegisterClassTable(lua_State* L, const ClassInfo* cls);

 private:
  const ClassInfo* m_class = nullptr;
};

template <>
struct Stack<TypeToken> {
  static int Match(lua_State* L, int idx) {
    return TypeToken::ClassAt(L, idx) != nullptr ? kExact : lua_isnil(L, idx) ? kConvertible : kNoMatch;
  }
  static TypeToken Get(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return TypeToken();
    const ClassInfo* cls = TypeToken::ClassAt(L, idx);
    if (cls == nullptr) ThrowBadArgument(L, idx, "class");
    return TypeToken(cls);
  }
  static void Push(lua_State* L, const TypeToken& token) {
    if (!token) {
      lua_pushnil(L);
    } else {
      lua_rawgetp(L, LUA_REGISTRYINDEX, &token.Class()->classTableKey);
    }
  }
  static std::string Name(lua_State*) { return "class"; }
};

}  // namespace kx::lua
