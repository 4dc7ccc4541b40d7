#pragma once
// Conversions between C++ values and the Lua stack: Stack<T> for each supported (decayed) type.
//
//   Push(L, value)   pushes one Lua value.
//   Get(L, idx)      reads an argument; throws BadArgument when it does not fit. Class types give a
//                    reference into the object (a Struct's value lives in its userdata, so a T& changes it).
//   Match(L, idx)    how well the Lua value fits, for overload resolution: 0 not at all, 1 by
//                    conversion (an integer for a float, a number for a string, nil for a pointer),
//                    2 a derived class, 3 exact.
//   Name(L)          the Lua-side type name, for messages.
//
// The mapping: bool <-> boolean; integers <-> integers (64-bit exact; an unsigned 64-bit value keeps
// its bit pattern; a float with an integral value is accepted, anything else is an error, as is a
// value outside a narrower type's range); floats <-> numbers; enums <-> their integer value;
// std::string, std::string_view, const char* <-> strings; byte vectors and spans <-> strings, byte
// for byte (embedded zeros kept); std::optional<T> <-> nil or T; std::vector<T> <-> arrays;
// kx::Value <-> any of these (objects as bound objects, script tables and functions as LuaRef);
// engine objects <-> their box by handle (null and destroyed objects push nil; a destroyed object
// passed where a pointer is expected arrives as null, where a reference is expected it is an error);
// other bound classes by shared_ptr (shared ownership), by pointer or reference (borrowed), by value
// (Struct: copied; other classes: moved into a new shared object). Trailing std::optional parameters
// may be left out; a trailing Params takes every remaining argument (a C# params array).

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "core/Value.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "script/binding/Binder.h"
#include "script/binding/ClassInfo.h"
#include "script/binding/LuaHeaders.h"
#include "script/binding/ObjectBox.h"
#include "script/binding/VmCore.h"

namespace kx::lua {

// An argument that does not fit; MethodInfo::Dispatch adds the argument number and the function.
class BadArgument : public std::exception {
 public:
  BadArgument(int index, std::string message) : m_index(index), m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  int Index() const { return m_index; }

 private:
  int m_index;
  std::string m_message;
};

// "Vector3 expected, got string".
[[noreturn]] void ThrowBadArgument(lua_State* L, int idx, std::string_view expected);
// The use of an engine object that has been destroyed: "attempt to use a destroyed GameObject".
[[noreturn]] void ThrowDestroyed(const ClassInfo* cls);
// The Lua type name of the value, or the bound class name for our objects.
std::string DescribeValue(lua_State* L, int idx);

enum : int { kNoMatch = 0, kConvertible = 1, kDerived = 2, kExact = 3 };

template <class T>
inline constexpr bool kIsEngineObject = std::is_base_of_v<engine::Object, std::remove_cv_t<T>>;

// The class bound for T in the state's binder; InvalidOperationException when none is.
template <class T>
const ClassInfo* ClassFor(lua_State* L) {
  const ClassInfo* cls = VmCore::Of(L)->GetBinder().ClassOf(TypeIndexOf<std::remove_cv_t<T>>());
  if (cls == nullptr) {
    throw InvalidOperationException(std::string("type is not bound for scripts: ") + typeid(T).name());
  }
  return cls;
}

// Class types (the primary template); the specialisations below take every other kind.
template <class T, class Enable = void>
struct Stack {
  static_assert(std::is_class_v<T>, "no Lua conversion for this type");
  using Class = std::remove_cv_t<T>;

  static int Match(lua_State* L, int idx) {
    const ObjectBox* box = ObjectBox::At(L, idx);
    if (box == nullptr) return kNoMatch;
    const int distance = box->cls->Distance(ClassFor<Class>(L));
    return distance < 0 ? kNoMatch : distance == 0 ? kExact : kDerived;
  }
  static T& Get(lua_State* L, int idx) {
    const ClassInfo* want = ClassFor<Class>(L);
    const ObjectBox* box = ObjectBox::At(L, idx);
    if (box == nullptr || box->cls->Distance(want) < 0) ThrowBadArgument(L, idx, want->name);
    void* object = box->As(want);
    if (object == nullptr) ThrowDestroyed(box->cls);
    return *static_cast<T*>(object);
  }
  // A reference: engine objects and shared classes are pushed as themselves, Structs are copied.
  static void Push(lua_State* L, const T& value) { PushPointer(L, const_cast<Class*>(&value)); }
  // A temporary: a Struct is copied in, another class moves into a new shared object.
  static void PushTemporary(lua_State* L, Class&& value) {
    static_assert(!kIsEngineObject<Class>, "engine objects are never returned by value");
    const ClassInfo* cls = ClassFor<Class>(L);
    if (cls->kind == ClassKind::Struct) {
      void* storage = ObjectBox::PushValue(L, cls);
      auto* made = new (storage) Class(std::move(value));
      ObjectBox::Constructed(L, -1, made);
    } else {
      auto owner = std::make_shared<Class>(std::move(value));
      // The pointer first: the order in which the arguments below are evaluated is unspecified.
      Class* object = owner.get();
      ObjectBox::PushShared(L, cls, object, std::move(owner));
    }
  }
  static void PushPointer(lua_State* L, Class* object) {
    if (object == nullptr) {
      lua_pushnil(L);
      return;
    }
    const ClassInfo* cls = ClassFor<Class>(L);
    if constexpr (kIsEngineObject<Class>) {
      ObjectBox::PushEngine(L, cls, object, object);
    } else if constexpr (std::is_copy_constructible_v<Class>) {
      if (cls->kind == ClassKind::Struct) {
        void* storage = ObjectBox::PushValue(L, cls);
        auto* made = new (storage) Class(*object);
        ObjectBox::Constructed(L, -1, made);
        return;
      }
      ObjectBox::PushShared(L, cls, object, nullptr);
    } else {
      ObjectBox::PushShared(L, cls, object, nullptr);
    }
  }
  static std::string Name(lua_State* L) { return ClassFor<Class>(L)->name; }
};

// Pointers to bound classes: nil is null, and so is a destroyed engine object.
template <class T>
struct Stack<T*, std::enable_if_t<std::is_class_v<T>>> {
  using Class = std::remove_cv_t<T>;
  static int Match(lua_State* L, int idx) {
    return lua_isnil(L, idx) ? kConvertible : Stack<Class>::Match(L, idx);
  }
  static T* Get(lua_State* L, int idx) {
    if (lua_isnil(L, idx)) return nullptr;
    const ClassInfo* want = ClassFor<Class>(L);
    const ObjectBox* box = ObjectBox::At(L, idx);
    if (box == nullptr || box->cls->Distance(want) < 0) ThrowBadArgument(L, idx, want->name);
    return static_cast<T*>(box->As(want));
  }
  static void Push(lua_State* L, T* object) { Stack<Class>::PushPointer(L, const_cast<Class*>(object)); }
  static std::string Name(lua_State* L) { return Stack<Class>::Name(L); }
};

template <class T>
struct Stack<engine::Ref<T>> {
  static int Match(lua_State* L, int idx) { return Stack<T*>::Match(L, idx); }
  static engine::Ref<T> Get(lua_State* L, int idx) { return engine::Ref<T>(Stack<T*>::Get(L, idx)); }
  static void Push(lua_State* L, const engine::Ref<T>& ref) { Stack<T*>::Push(L, ref.Get()); }
  static std::string Name(lua_State* L) { return Stack<T*>::Name(L); }
};

// Shared ownership: only an object Lua co-owns can be handed out as a shared_ptr.
template <class T>
struct Stack<std::shared_ptr<T>> {
  using Class = std::remove_cv_t<T>;
  static_assert(!kIsEngineObject<Class>, "engine objects are held by engine::Ref, not shared_ptr");
  static int Match(lua_State* L, int idx) { return Stack<T*>::Match(L, idx); }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    T* object = Stack<T*>::Get(L, idx);
    if (object == nullptr) return nullptr;
    const ObjectBox* box = ObjectBox::At(L, idx);
    if (!box->owner) ThrowBadArgument(L, idx, "a shared " + ClassFor<Class>(L)->name);
    return std::shared_ptr<T>(box->owner, object);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& object) {
    ObjectBox::PushShared(L, ClassFor<Class>(L), const_cast<Class*>(object.get()),
                          std::const_pointer_cast<Class>(object));
  }
  static std::string Name(lua_State* L) { return Stack<T*>::Name(L); }
};

template <class T>
struct Stack<std::unique_ptr<T>> {
  static void Push(lua_State* L, std::unique_ptr<T>& object) {
    Stack<std::shared_ptr<T>>::Push(L, std::shared_ptr<T>(std::move(object)));
  }
  static void PushTemporary(lua_State* L, std::unique_ptr<T>&& object) { Push(L, object); }
};

template <>
struct Stack<bool> {
  static int Match(lua_State* L, int idx) { return lua_isboolean(L, idx) ? kExact : kNoMatch; }
  static bool Get(lua_State* L, int idx) {
    if (!lua_isboolean(L, idx)) ThrowBadArgument(L, idx, "boolean");
    return lua_toboolean(L, idx) != 0;
  }
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value ? 1 : 0); }
  static std::string Name(lua_State*) { return "boolean"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static int Match(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return kNoMatch;
    if (lua_isinteger(L, idx)) return kExact;
    int isInteger = 0;
    lua_tointegerx(L, idx, &isInteger);
    return isInteger ? kConvertible : kNoMatch;
  }
  static T Get(lua_State* L, int idx) {
    int isInteger = 0;
    const lua_Integer value = lua_type(L, idx) == LUA_TNUMBER ? lua_tointegerx(L, idx, &isInteger) : 0;
    if (!isInteger) {
      ThrowBadArgument(L, idx, lua_type(L, idx) == LUA_TNUMBER ? "number with an integer representation" : "integer");
    }
    if constexpr (sizeof(T) < sizeof(lua_Integer) ||
                  (std::is_signed_v<T> && sizeof(T) == sizeof(lua_Integer))) {
      if (value < static_cast<lua_Integer>(std::numeric_limits<T>::min()) ||
          value > static_cast<lua_Integer>(std::numeric_limits<T>::max())) {
        ThrowBadArgument(L, idx, "integer in range");
      }
    }
    return static_cast<T>(value);
  }
  static void Push(lua_State* L, T value) { lua_pushinteger(L, static_cast<lua_Integer>(value)); }
  static std::string Name(lua_State*) { return "integer"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static int Match(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return kNoMatch;
    return lua_isinteger(L, idx) ? kConvertible : kExact;
  }
  static T Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) ThrowBadArgument(L, idx, "number");
    return static_cast<T>(lua_tonumber(L, idx));
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
  static std::string Name(lua_State*) { return "number"; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  static int Match(lua_State* L, int idx) { return Stack<Underlying>::Match(L, idx); }
  static T Get(lua_State* L, int idx) { return static_cast<T>(Stack<Underlying>::Get(L, idx)); }
  static void Push(lua_State* L, T value) { Stack<Underlying>::Push(L, static_cast<Underlying>(value)); }
  static std::string Name(lua_State*) { return "integer"; }
};

// Strings: a number is accepted by conversion, as Lua's own string functions do.
inline int MatchString(lua_State* L, int idx) {
  const int type = lua_type(L, idx);
  return type == LUA_TSTRING ? kExact : type == LUA_TNUMBER ? kConvertible : kNoMatch;
}
inline std::string_view GetStringView(lua_State* L, int idx, std::string_view expected = "string") {
  if (MatchString(L, idx) == kNoMatch) ThrowBadArgument(L, idx, expected);
  std::size_t length = 0;
  const char* data = lua_tolstring(L, idx, &length);
  return {data, length};
}

template <>
struct Stack<std::string> {
  static int Match(lua_State* L, int idx) { return MatchString(L, idx); }
  static std::string Get(lua_State* L, int idx) { return std::string(GetStringView(L, idx)); }
  static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
  static std::string Name(lua_State*) { return "string"; }
};

// A view into the Lua string, valid while the argument stays on the stack (the call).
template <>
struct Stack<std::string_view> {
  static int Match(lua_State* L, int idx) { return MatchString(L, idx); }
  static std::string_view Get(lua_State* L, int idx) { return GetStringView(L, idx); }
  static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
  static std::string Name(lua_State*) { return "string"; }
};

template <>
struct Stack<const char*> {
  static int Match(lua_State* L, int idx) { return MatchString(L, idx); }
  static const char* Get(lua_State* L, int idx) { return GetStringView(L, idx).data(); }
  static void Push(lua_State* L, const char* value) {
    if (value == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, value);
    }
  }
  static std::string Name(lua_State*) { return "string"; }
};

// Bytes travel as Lua strings.
template <>
struct Stack<std::span<const std::uint8_t>> {
  static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? kExact : kNoMatch; }
  static std::span<const std::uint8_t> Get(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TSTRING) ThrowBadArgument(L, idx, "string");
    std::size_t length = 0;
    const char* data = lua_tolstring(L, idx, &length);
    return {reinterpret_cast<const std::uint8_t*>(data), length};
  }
  static void Push(lua_State* L, std::span<const std::uint8_t> bytes) {
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static std::string Name(lua_State*) { return "string"; }
};

template <>
struct Stack<std::vector<std::uint8_t>> {
  static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? kExact : kNoMatch; }
  static std::vector<std::uint8_t> Get(lua_State* L, int idx) {
    auto bytes = Stack<std::span<const std::uint8_t>>::Get(L, idx);
    return {bytes.begin(), bytes.end()};
  }
  static void Push(lua_State* L, const std::vector<std::uint8_t>& bytes) {
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  static std::string Name(lua_State*) { return "string"; }
};

// Absent arguments (none) read as nil too.
template <class T>
struct Stack<std::optional<T>> {
  static int Match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? kExact : Stack<T>::Match(L, idx); }
  static std::optional<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return std::optional<T>(Stack<T>::Get(L, idx));
  }
  static void Push(lua_State* L, const std::optional<T>& value) {
    if (value) {
      Stack<T>::Push(L, *value);
    } else {
      lua_pushnil(L);
    }
  }
  static std::string Name(lua_State* L) { return Stack<T>::Name(L) + " or nil"; }
};

// Arrays (1-based, up to the first nil).
template <class T>
struct Stack<std::vector<T>, std::enable_if_t<!std::is_same_v<T, std::uint8_t>>> {
  static int Match(lua_State* L, int idx) { return lua_istable(L, idx) ? kExact : kNoMatch; }
  static std::vector<T> Get(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) ThrowBadArgument(L, idx, "table");
    idx = lua_absindex(L, idx);
    std::vector<T> items;
    const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, idx));
    items.reserve(static_cast<std::size_t>(count));
    for (lua_Integer i = 1; i <= count; ++i) {
      lua_rawgeti(L, idx, i);
      items.push_back(Stack<T>::Get(L, -1));
      lua_pop(L, 1);
    }
    return items;
  }
  static void Push(lua_State* L, const std::vector<T>& items) {
    lua_createtable(L, static_cast<int>(items.size()), 0);
    lua_Integer i = 0;
    for (const T& item : items) {
      Stack<T>::Push(L, item);
      lua_rawseti(L, -2, ++i);
    }
  }
  static std::string Name(lua_State*) { return "table"; }
};

// Boxed values: none is nil; integers are Lua integers, floats numbers, strings strings; objects are
// bound objects (shared classes and Structs; engine objects as engine::Ref<engine::Object>), and
// script tables and functions LuaRef objects.
template <>
struct Stack<Value> {
  static int Match(lua_State*, int) { return kConvertible; }
  static Value Get(lua_State* L, int idx);
  static void Push(lua_State* L, const Value& value);
  static std::string Name(lua_State*) { return "value"; }
};

// The remaining Lua arguments, as a C# params array takes them; only as the last parameter.
struct Params {
  std::vector<Value> values;
};

template <>
struct Stack<Params> {
  static int Match(lua_State*, int) { return kConvertible; }
  static Params Get(lua_State* L, int idx) {
    Params params;
    for (int i = idx; i <= lua_gettop(L); ++i) params.values.push_back(Stack<Value>::Get(L, i));
    return params;
  }
  static std::string Name(lua_State*) { return "..."; }
};

// Pushes a result: by reference when the function returned one, as a temporary otherwise.
template <class R>
void PushResult(lua_State* L, R&& result) {
  using D = std::remove_cvref_t<R>;
  if constexpr (!std::is_reference_v<R> && requires { Stack<D>::PushTemporary(L, std::move(result)); }) {
    Stack<D>::PushTemporary(L, std::move(result));
  } else {
    Stack<D>::Push(L, result);
  }
}

}  // namespace kx::lua
