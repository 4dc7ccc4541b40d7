#pragma once
// The userdata behind every bound object in Lua, and the one-userdata-per-object cache.
//
// A box holds a Struct by value (the value sits in the same userdata, after the box), an engine
// object by handle (so a destroyed object is seen as dead, never dangling), or any other object by
// std::shared_ptr (Lua co-owns it) or as a borrowed pointer (C++ keeps it alive; the owner promises
// it outlives the scripts' use).
//
// Recognition: a box begins with a tag made from its own address, so that neither another
// library's userdata nor a byte copy of a box is taken for one, and the check costs two API calls
// (a metatable lookup, exact as it would be, costs about a third of a whole bound call).
//
// Identity: objects are cached per state in a weak-valued registry table, keyed by the engine
// object's instance id (never reused) or by the address of the complete object, so pushing the same
// object twice gives the same userdata and `==` holds. The entry goes when Lua collects the userdata.

#include <cstdint>
#include <memory>

#include "engine/core/Object.h"
#include "script/binding/ClassInfo.h"
#include "script/binding/LuaHeaders.h"

namespace kx::lua {

enum class BoxKind : std::uint8_t { Value, Engine, Shared, Borrowed };

struct ObjectBox {
  std::uintptr_t tag = 0;          // TagFor(this) once the box is made
  const ClassInfo* cls = nullptr;  // the most derived bound class known for the object
  void* ptr = nullptr;             // the object as a cls pointer; a Value not yet constructed: null
  engine::ObjectHandle handle;     // Engine
  BoxKind kind = BoxKind::Value;
  std::shared_ptr<void> owner;     // Shared

  // Our userdata at idx, or null for anything else (other userdata included).
  static ObjectBox* At(lua_State* L, int idx) {
    void* memory = lua_touserdata(L, idx);  // null for anything but userdata
    if (memory == nullptr || lua_rawlen(L, idx) < sizeof(ObjectBox)) return nullptr;  // light: 0
    auto* box = static_cast<ObjectBox*>(memory);
    return box->tag == TagFor(box) ? box : nullptr;
  }
  static std::uintptr_t TagFor(const ObjectBox* box) {
    return reinterpret_cast<std::uintptr_t>(box) ^ static_cast<std::uintptr_t>(0x6b78626f78746167ull);
  }

  // An engine object that has been destroyed.
  bool IsDead() const { return kind == BoxKind::Engine && engine::Object::Resolve(handle) == nullptr; }
  // The object as a pointer of `want`; null when the class is not a `want` or the object is dead.
  void* As(const ClassInfo* want) const {
    if (ptr == nullptr || IsDead()) return nullptr;
    const int distance = cls->Distance(want);
    return distance < 0 ? nullptr : cls->CastTo(ptr, want);
  }
  // The engine object, null when dead or not an engine object.
  engine::Object* EngineObject() const {
    return kind == BoxKind::Engine ? engine::Object::Resolve(handle) : nullptr;
  }

  // `object` as a `cls` pointer and as the engine's root; pushes nil for null or dead objects.
  static void PushEngine(lua_State* L, const ClassInfo* cls, void* object, engine::Object* root);
  // An empty owner pushes a borrowed pointer. A null object pushes nil.
  static void PushShared(lua_State* L, const ClassInfo* cls, void* object, std::shared_ptr<void> owner);
  // Pushes an empty value box and returns the storage to construct the value in; the caller sets
  // `ptr` (through Constructed) once the value exists, so a failed construction is never destroyed.
  static void* PushValue(lua_State* L, const ClassInfo* cls);
  static void Constructed(lua_State* L, int idx, void* value);

  // Live entries of the identity cache (tests).
  static int CachedCount(lua_State* L);
  // Registry set-up, once per state.
  static void InstallCache(lua_State* L);
  // The __gc of every box.
  static int Collect(lua_State* L);
};

}  // namespace kx::lua
