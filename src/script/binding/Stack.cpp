/*
 * Moves boxed values between kx::Value and the Lua stack, and words the errors of the conversion
 * templates. Pushing visits the alternative the Value holds. Reading switches on the Lua type
 * first, then on how a bound object is held, and keeps whatever is left as a LuaRef. The
 * engine::Ref and LuaRef wrappers made while reading are the ones PushVisitor unwraps again.
 */
#include "script/binding/Stack.h"

#include <fmt/format.h>

#include "script/binding/LuaRef.h"

namespace kx::lua {

std::string DescribeValue(lua_State* L, int idx) {
  // Tested first because Lua itself would call a bound object just "userdata".
  if (const ObjectBox* box = ObjectBox::At(L, idx)) return box->cls->name;
  if (lua_isnone(L, idx)) return "no value";
  return luaL_typename(L, idx);
}

void ThrowBadArgument(lua_State* L, int idx, std::string_view expected) {
  throw BadArgument(idx, fmt::format("{} expected, got {}", expected, DescribeValue(L, idx)));
}

void ThrowDestroyed(const ClassInfo* cls) {
  throw NullReferenceException("attempt to use a destroyed " + cls->name);
}

namespace {

struct PushVisitor {
  lua_State* L;
  void operator()(std::monostate) const { lua_pushnil(L); }
  void operator()(bool v) const { lua_pushboolean(L, v ? 1 : 0); }
  // A character travels as its code, so u'A' arrives as 65, not as a string.
  void operator()(char16_t v) const { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  void operator()(float v) const { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  void operator()(double v) const { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  void operator()(const std::string& v) const { lua_pushlstring(L, v.data(), v.size()); }
  void operator()(const Value::ObjectRef& ref) const {
    if (!ref.ptr) {
      lua_pushnil(L);
    } else if (*ref.type == typeid(LuaRef)) {
      static_cast<const LuaRef*>(ref.ptr.get())->Push(L);
    } else if (*ref.type == typeid(engine::Ref<engine::Object>)) {
      Stack<engine::Object*>::Push(L, static_cast<const engine::Ref<engine::Object>*>(ref.ptr.get())->Get());
    } else if (const ClassInfo* cls = VmCore::Of(L)->GetBinder().ClassOf(*ref.type)) {
      if (cls->kind == ClassKind::Struct) {
        // The script gets its own copy inside the userdata; Constructed is called only once the
        // storage holds a live object.
        void* storage = ObjectBox::PushValue(L, cls);
        cls->copyValue(storage, ref.ptr.get());
        ObjectBox::Constructed(L, -1, storage);
      } else if (cls->kind == ClassKind::Shared) {
        // ref.ptr goes along as the owner, so the box shares ownership with the Value.
        ObjectBox::PushShared(L, cls, ref.ptr.get(), ref.ptr);
      } else {
        throw NotSupportedException(std::string("cannot pass a boxed ") + cls->name + " to Lua");
      }
    } else {
      throw NotSupportedException(std::string("cannot pass an object of type ") + ref.type->name() + " to Lua");
    }
  }
  // Every integer kind: a Lua integer (an unsigned 64-bit value keeps its bit pattern).
  template <class T>
    requires std::is_integral_v<T>
  void operator()(T v) const {
    // The largest uint64_t arrives as -1. bool and char16_t take their own overloads, which win
    // over this template.
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
};

}  // namespace

Value Stack<Value>::Get(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return Value();
    case LUA_TBOOLEAN:
      return Value(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      // Keeps Lua's number subtype: 3 becomes an int64_t, 3.0 a double.
      if (lua_isinteger(L, idx)) return Value(static_cast<std::int64_t>(lua_tointeger(L, idx)));
      return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING:
      return Value(std::string(GetStringView(L, idx)));
    default:
      break;
  }
  if (const ObjectBox* box = ObjectBox::At(L, idx)) {
    switch (box->kind) {
      case BoxKind::Engine: {
        engine::Object* object = box->EngineObject();
        // A destroyed engine object reads the same as nil.
        if (object == nullptr) return Value();
        return Value::FromObject(std::make_shared<engine::Ref<engine::Object>>(object));
      }
      case BoxKind::Value:
        // Copied, so later changes by the script do not reach the Value.
        return box->cls->toValue(box->cls->copyToShared(box->ptr));
      case BoxKind::Shared:
        // Shares the owner's reference count while pointing at box->ptr.
        return box->cls->toValue(std::shared_ptr<void>(box->owner, box->ptr));
      case BoxKind::Borrowed:
        // Not owned by Lua either: the value borrows it as the script did.
        return box->cls->toValue(std::shared_ptr<void>(std::shared_ptr<void>(), box->ptr));
    }
  }
  // Tables, functions and other unbound values stay in Lua and are held by reference.
  return Value::FromObject(std::make_shared<LuaRef>(LuaRef::FromStack(L, idx)));
}

void Stack<Value>::Push(lua_State* L, const Value& value) {
  std::visit(PushVisitor{L}, value.Data());
}

}  // namespace kx::lua
