#include "script/binding/ObjectBox.h"

#include <new>
#include <typeinfo>

#include "core/Exceptions.h"
#include "script/binding/Binder.h"
#include "script/binding/VmCore.h"

namespace kx::lua {

namespace {

const char kCacheKey = 0;

// The state must know the class: a class registered after the state was made is not in it.
void PushMetatable(lua_State* L, const ClassInfo* cls) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &cls->metatableKey) != LUA_TTABLE) {
    lua_pop(L, 1);
    throw InvalidOperationException("class '" + cls->name + "' is not installed in this Lua state");
  }
}

ObjectBox* NewBox(lua_State* L, const ClassInfo* cls, BoxKind kind, std::size_t extra) {
  PushMetatable(L, cls);
  void* memory = lua_newuserdatauv(L, sizeof(ObjectBox) + extra, 0);
  auto* box = new (memory) ObjectBox();
  box->tag = ObjectBox::TagFor(box);
  box->cls = cls;
  box->kind = kind;
  lua_rotate(L, -2, 1);  // userdata below its metatable
  lua_setmetatable(L, -2);
  return box;
}

// A later push may know a more derived class than the first (a pointer to the base first, the
// derived class later, for classes without a dynamic type): the box moves down to it.
void Refine(lua_State* L, ObjectBox* box, const ClassInfo* cls, void* object) {
  if (cls == box->cls || !cls->IsA(box->cls)) return;
  PushMetatable(L, cls);
  lua_setmetatable(L, -2);
  box->cls = cls;
  box->ptr = object;
}

// With the cache table and the key pushed: the cached box (left on the stack in place of both), or
// null with both left for StoreCached.
ObjectBox* TakeCached(lua_State* L) {
  lua_pushvalue(L, -1);
  if (lua_rawget(L, -3) == LUA_TUSERDATA) {
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, -1));
    lua_replace(L, -3);
    lua_pop(L, 1);
    return box;
  }
  lua_pop(L, 1);
  return nullptr;
}

// With the cache table and the key pushed, and the new box on top: cache[key] = box, box left alone.
void StoreCached(lua_State* L) {
  lua_pushvalue(L, -2);  // key
  lua_pushvalue(L, -2);  // box
  lua_rawset(L, -5);
  lua_replace(L, -3);
  lua_pop(L, 1);
}

}  // namespace

void ObjectBox::PushEngine(lua_State* L, const ClassInfo* cls, void* object, engine::Object* root) {
  if (!engine::Object::IsAlive(root)) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* dynamic = VmCore::Of(L)->GetBinder().ClassOf(typeid(*root));
  if (dynamic != nullptr && dynamic != cls && dynamic->IsA(cls)) {
    cls = dynamic;
    object = dynamic->fromObject(root);
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheKey);
  lua_pushinteger(L, root->GetInstanceID());
  if (ObjectBox* box = TakeCached(L)) {
    Refine(L, box, cls, object);
    return;
  }
  ObjectBox* box = NewBox(L, cls, BoxKind::Engine, 0);
  box->ptr = object;
  box->handle = root->GetHandle();
  StoreCached(L);
}

void ObjectBox::PushShared(lua_State* L, const ClassInfo* cls, void* object, std::shared_ptr<void> owner) {
  if (object == nullptr) {
    lua_pushnil(L);
    return;
  }
  if (cls->dynamicType != nullptr) {
    const std::type_info& type = cls->dynamicType(object);
    if (type != *cls->type) {
      const ClassInfo* dynamic = VmCore::Of(L)->GetBinder().ClassOf(type);
      if (dynamic != nullptr && dynamic->IsA(cls)) {
        // For the exact dynamic type, the complete object's address is a pointer of that type.
        object = const_cast<void*>(cls->mostDerived(object));
        cls = dynamic;
      }
    }
  }
  const void* identity = cls->mostDerived != nullptr ? cls->mostDerived(object) : object;
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheKey);
  lua_pushlightuserdata(L, const_cast<void*>(identity));
  if (ObjectBox* box = TakeCached(L)) {
    Refine(L, box, cls, object);
    if (!box->owner && owner) {
      box->owner = std::move(owner);
      box->kind = BoxKind::Shared;
    }
    return;
  }
  ObjectBox* box = NewBox(L, cls, owner ? BoxKind::Shared : BoxKind::Borrowed, 0);
  box->ptr = object;
  box->owner = std::move(owner);
  StoreCached(L);
}

void* ObjectBox::PushValue(lua_State* L, const ClassInfo* cls) {
  const std::size_t offset = (sizeof(ObjectBox) + cls->valueAlign - 1) / cls->valueAlign * cls->valueAlign;
  NewBox(L, cls, BoxKind::Value, offset - sizeof(ObjectBox) + cls->valueSize);
  return static_cast<char*>(lua_touserdata(L, -1)) + offset;
}

void ObjectBox::Constructed(lua_State* L, int idx, void* value) {
  static_cast<ObjectBox*>(lua_touserdata(L, idx))->ptr = value;
}

int ObjectBox::CachedCount(lua_State* L) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kCacheKey);
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    ++count;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return count;
}

void ObjectBox::InstallCache(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCacheKey);
}

int ObjectBox::Collect(lua_State* L) {
  // Lua frees the memory without a destructor: release what the box owns, and leave it empty in
  // case a finaliser elsewhere brings the userdata back.
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
  if (box == nullptr) return 0;
  if (box->kind == BoxKind::Value && box->ptr != nullptr) box->cls->destroyValue(box->ptr);
  box->ptr = nullptr;
  box->owner.reset();
  box->handle = {};
  return 0;
}

}  // namespace kx::lua
