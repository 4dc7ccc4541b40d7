#pragma once
// What the binder knows of one bound class: its kind, its base, how to convert its pointers, and its
// members by name. Built by ClassBuilder, owned by a Binder, read by every Lua state the binder
// installs into. Nothing here is per state: a state keeps only a metatable and a class table per
// class, found in its registry under the addresses of metatableKey and classTableKey.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "core/Value.h"
#include "script/binding/LuaHeaders.h"

namespace engine {
class Object;
}

namespace kx::lua {

class ClassInfo;

enum class ClassKind : std::uint8_t {
  Static,  // members only, no instances (Time, Logger)
  Struct,  // copied by value into its userdata (Vector3, Color)
  Engine,  // an engine object, held by handle so that it tests as null once destroyed
  Shared,  // any other object: owned through std::shared_ptr, or borrowed as a plain pointer
};

// Kinds as the coverage table names them.
enum class MemberKind : std::uint8_t {
  Constructor,
  Method,          // instance methods, extension methods and metamethods ("__add")
  StaticMethod,
  Property,        // instance get/set through accessors
  Field,           // instance get/set of a data member
  StaticProperty,
  StaticField,
  StaticEvent,
  EnumValue,
};
const char* MemberKindName(MemberKind kind);

// One overload of a method, a constructor or a property accessor. Arguments sit at stack indices
// 1..top (self first for instance members); Call pushes its results and returns how many.
class Callable {
 public:
  // luaArgs: the arguments taken from Lua, self included, a trailing Params counted as one;
  // minArgs: fewer when trailing std::optional parameters (and Params) may be left out.
  Callable(int luaArgs, int minArgs, bool variadic) : m_luaArgs(luaArgs), m_minArgs(minArgs), m_variadic(variadic) {}
  virtual ~Callable() = default;

  int LuaArgCount() const { return m_luaArgs; }
  int MinLuaArgs() const { return m_minArgs; }
  // Ends with Params: takes any number of arguments beyond the others.
  bool IsVariadic() const { return m_variadic; }
  bool Accepts(int argc) const { return argc >= m_minArgs && (argc <= m_luaArgs || m_variadic); }

  // How well the arguments fit, self not counted: -1 when one does not fit at all, else the sum of
  // per-argument scores (3 exact, 2 a derived class, 1 convertible).
  virtual int Score(lua_State* L) const = 0;
  virtual int Call(lua_State* L) const = 0;
  // "(integer, string)": the Lua types the overload wants (self left out), for error messages.
  virtual std::string Signature(lua_State* L) const = 0;

 private:
  int m_luaArgs;
  int m_minArgs;
  bool m_variadic;
};

class MethodInfo {
 public:
  std::string name;
  std::string qualifiedName;  // "Vector3.Lerp", for messages
  bool isStatic = false;
  std::vector<std::shared_ptr<const Callable>> overloads;

  // Picks the overload by argument count, then by the Lua types of the arguments (the first
  // registered wins a tie), and calls it. Throws ArgumentException when none fits.
  int Dispatch(lua_State* L) const {
    if (overloads.size() == 1 && overloads.front()->Accepts(lua_gettop(L))) return CallChosen(L, *overloads.front());
    return DispatchAmongOverloads(L);
  }

 private:
  int DispatchAmongOverloads(lua_State* L) const;
  int CallChosen(lua_State* L, const Callable& chosen) const;
};

class PropertyInfo {
 public:
  std::string name;
  MemberKind kind = MemberKind::Property;
  std::shared_ptr<const Callable> getter;
  std::shared_ptr<const Callable> setter;  // null: read-only
};

class ClassInfo {
 public:
  std::string name;
  ClassKind kind = ClassKind::Static;
  std::size_t typeIndex = 0;               // TypeIndexOf<T>(); 0 for static classes
  const std::type_info* type = nullptr;
  const ClassInfo* base = nullptr;
  std::size_t baseTypeIndex = 0;           // resolved into base when the binder is finalised
  void* (*toBase)(void*) = nullptr;        // this class's pointer -> the base's pointer

  // Struct: the value lives in the userdata.
  std::size_t valueSize = 0;
  std::size_t valueAlign = 1;
  void (*copyValue)(void* storage, const void* from) = nullptr;
  void (*destroyValue)(void* value) = nullptr;

  // Polymorphic classes: the dynamic type and the address of the complete object.
  const std::type_info& (*dynamicType)(const void* object) = nullptr;
  const void* (*mostDerived)(const void* object) = nullptr;

  // Engine: the engine object as a pointer of this class; null when it is not one.
  void* (*fromObject)(engine::Object* object) = nullptr;
  // Engine: the class derives from the engine's script-component base. Known from the class, so
  // it can still be told of an object that has been destroyed (ObjectArg).
  bool scriptComponent = false;

  // Boxing into a kx::Value (Shared and Struct).
  Value (*toValue)(const std::shared_ptr<void>& object) = nullptr;
  std::shared_ptr<void> (*copyToShared)(const void* value) = nullptr;  // Struct

  // Members declared by this class.
  std::shared_ptr<MethodInfo> constructor;
  std::map<std::string, std::shared_ptr<MethodInfo>, std::less<>> methods;
  std::map<std::string, std::shared_ptr<MethodInfo>, std::less<>> staticMethods;
  std::map<std::string, std::shared_ptr<PropertyInfo>, std::less<>> properties;
  std::map<std::string, std::shared_ptr<PropertyInfo>, std::less<>> staticProperties;

  // What an instance sees: this class's members over its bases' (filled when finalised). Overload
  // sets of the same name merge, the derived class's overloads first.
  std::map<std::string, std::shared_ptr<MethodInfo>, std::less<>> instanceMethods;
  std::map<std::string, std::shared_ptr<PropertyInfo>, std::less<>> instanceProperties;

  // Per-state registry keys (their addresses are used, never their values).
  char metatableKey = 0;
  char classTableKey = 0;

  // True for this class and every class derived from `ancestor`.
  bool IsA(const ClassInfo* ancestor) const { return Distance(ancestor) >= 0; }
  // Steps up to `ancestor`, or -1 when it is not one.
  int Distance(const ClassInfo* ancestor) const {
    int steps = 0;
    for (const ClassInfo* c = this; c != nullptr; c = c->base, ++steps) {
      if (c == ancestor) return steps;
    }
    return -1;
  }
  // This class's pointer as a pointer of `ancestor` (which must be one).
  void* CastTo(void* object, const ClassInfo* ancestor) const {
    const ClassInfo* c = this;
    while (c != ancestor) {
      object = c->toBase(object);
      c = c->base;
    }
    return object;
  }
};

}  // namespace kx::lua
