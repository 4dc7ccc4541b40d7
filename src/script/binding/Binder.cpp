/*
 * Collects the classes and enums that C++ registers and builds their Lua form in a state.
 * Registration fills the ClassInfo and EnumInfo lists; Finalize then resolves base classes and
 * flattens inherited members into maps per class, and Install turns those maps into metatables,
 * class tables and global names. At run time a script's read, write or call on them enters one of
 * the C closures here, which finds a PropertyInfo or MethodInfo through its upvalues and calls it.
 * The closures hold plain pointers into the Binder's data, so the Binder must outlive the states,
 * and registration must be complete before the first Install.
 */
#include "script/binding/Binder.h"

#include <atomic>
#include <set>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "script/binding/ClassBuilder.h"
#include "script/binding/ObjectBox.h"
#include "script/binding/Registrations.h"
#include "script/binding/ScriptEvent.h"
#include "script/binding/Thunk.h"
#include "script/binding/TypeToken.h"

namespace kx::lua {

std::size_t NextTypeIndex() {
  static std::atomic<std::size_t> next{1};  // 0 stays "no type"
  return next++;
}

namespace {

// Upvalue 1: the MethodInfo.
int MethodBody(lua_State* L) {
  return static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)))->Dispatch(L);
}

// Instances' __index (object, key). Upvalues: the methods table, the getters table (name ->
// PropertyInfo). Unknown names read as nil.
int IndexBody(lua_State* L) {
  lua_pushvalue(L, 2);
  // Methods are tried first, so a name in both tables reads as the method, even if the property
  // belongs to the class itself and the method to a base.
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) == LUA_TLIGHTUSERDATA) {
    const auto* property = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    // The getter gets the object alone on the stack, without the key and the lookup results. Its
    // result must end up on top, where the shared return 1 picks it up; for an unknown name the
    // top is the nil of the failed lookup.
    lua_settop(L, 1);
    property->getter->Call(L);
  }
  return 1;
}

std::string KeyText(lua_State* L, int idx) {
  // Tested by exact type, because lua_tostring would convert a number key to a string in its stack
  // slot. A key 5 is shown as "(number key)".
  if (lua_type(L, idx) == LUA_TSTRING) return lua_tostring(L, idx);
  return std::string("(") + luaL_typename(L, idx) + " key)";
}

void CallSetter(lua_State* L, const ClassInfo* cls, const PropertyInfo* property) {
  try {
    // BadArgument speaks of a numbered argument, which means little to a script that wrote an
    // assignment, so the message is rebuilt around 'Class.property'. Other exceptions pass through
    // unchanged.
    property->setter->Call(L);
  } catch (const BadArgument& e) {
    throw ArgumentException(fmt::format("bad value for '{}.{}' ({})", cls->name, property->name, e.what()));
  }
}

// Instances' __newindex (object, key, value). Upvalues: setters, getters, the class.
int NewIndexBody(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* property = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    lua_settop(L, 3);
    // With the key gone the stack is object, value: the arguments of an instance setter.
    lua_remove(L, 2);
    CallSetter(L, cls, property);
    return 0;
  }
  lua_pushvalue(L, 2);
  // InstallClass gives every property a getter entry, so a name found here but not among the
  // setters is read-only, and one in neither table is unknown. Instances take no new fields,
  // unlike class tables.
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    throw InvalidOperationException(fmt::format("property '{}.{}' is read-only", cls->name, KeyText(L, 2)));
  }
  throw InvalidOperationException(fmt::format("'{}' has no member '{}'", cls->name, KeyText(L, 2)));
}

// Class tables' __index (table, key). Upvalue: the static getters.
int StaticIndexBody(lua_State* L) {
  lua_pushvalue(L, 2);
  // Lua calls this only when the class table itself lacks the key, so static methods, New and
  // script helpers are found without it. Finalize does not merge statics, so those of a base class
  // are not found here.
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* property = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    lua_settop(L, 0);
    property->getter->Call(L);
  }
  return 1;
}

// Class tables' __newindex (table, key, value). Upvalues: static setters, static getters, the
// class. Other names are stored in the table itself: scripts may add helpers to a class table.
int StaticNewIndexBody(lua_State* L) {
  const auto* cls = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(3)));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) {
    const auto* property = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    lua_settop(L, 3);
    // The stack goes from table, key, value to value, key and then to value alone, since a static
    // setter has no object argument.
    lua_replace(L, 1);
    lua_settop(L, 1);
    CallSetter(L, cls, property);
    return 0;
  }
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
    throw InvalidOperationException(fmt::format("property '{}.{}' is read-only", cls->name, KeyText(L, 2)));
  }
  lua_settop(L, 3);
  // The write is raw because lua_settable would find the key absent and call this function again.
  lua_rawset(L, 1);
  return 0;
}

// Class tables' __call (table, args...). Upvalue: the constructor.
int ConstructBody(lua_State* L) {
  // Without the class table, Rect(0, 0, 4, 4) gives the constructor the same arguments as
  // Rect.New(0, 0, 4, 4).
  lua_remove(L, 1);
  return static_cast<const MethodInfo*>(lua_touserdata(L, lua_upvalueindex(1)))->Dispatch(L);
}

int ToStringBody(lua_State* L) {
  const ObjectBox* box = ObjectBox::At(L, 1);
  if (box == nullptr) {
    lua_pushstring(L, luaL_typename(L, 1));
  } else if (box->kind == BoxKind::Engine) {
    const engine::Object* object = box->EngineObject();
    if (object == nullptr) {
      lua_pushliteral(L, "null");
    } else {
      const std::string text = fmt::format("{} ({})", object->GetName(), box->cls->name);
      lua_pushlstring(L, text.data(), text.size());
    }
  } else {
    const std::string text = fmt::format("{}: {}", box->cls->name, box->ptr);
    lua_pushlstring(L, text.data(), text.size());
  }
  return 1;
}

void PushMethod(lua_State* L, const MethodInfo* method) {
  lua_pushlightuserdata(L, const_cast<MethodInfo*>(method));
  lua_pushcclosure(L, &Protected<&MethodBody>, 1);
}

// The value on top goes to the global path "A.B.C" (tables made as needed); popped.
void SetGlobalPath(lua_State* L, const std::string& path) {
  const int value = lua_gettop(L);
  lua_pushglobaltable(L);
  std::size_t start = 0;
  // A pass starts with the current table on top. For "A.B" the first pass takes the part "A" (dot
  // is 1, start becomes 2) and steps into that table; the second finds no dot and stores the value
  // under "B".
  for (;;) {
    const std::size_t dot = path.find('.', start);
    const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    if (dot == std::string::npos) {
      lua_pushvalue(L, value);
      lua_rawset(L, -3);
      break;
    }
    lua_pushvalue(L, -1);
    // Anything but a table under this name, nil included, is replaced by a new table. An existing
    // class table is kept and serves as the outer scope.
    if (lua_rawget(L, -3) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -2);
      lua_pushvalue(L, -2);
      lua_rawset(L, -5);
    }
    lua_remove(L, -2);  // the key
    lua_remove(L, -2);  // the outer table
    start = dot + 1;
  }
  lua_settop(L, value - 1);
}

}  // namespace

// The two operators return the event they were given, so event + f is an event again and can be
// chained.
Binder::Binder() {
  // The event object that every static event gives scripts.
  Class<ScriptEventBase>("ScriptEvent")
      .Method("Add", [](ScriptEventBase& event, const LuaRef& function) { event.AddScript(function); })
      .Method("Remove", [](ScriptEventBase& event, const LuaRef& function) { return event.RemoveScript(function); })
      .Method("__add", [](ScriptEventBase* event, const LuaRef& function) {
        event->AddScript(function);
        return event;
      })
      .Method("__sub", [](ScriptEventBase* event, const LuaRef& function) {
        event->RemoveScript(function);
        return event;
      })
      .Property("Count", [](const ScriptEventBase& event) { return event.Count(); });
}

Binder::~Binder() = default;

const Binder& Binder::Default() {
  // Never destroyed: the classes must outlive every state, closed at exit or not.
  static const Binder* binder = [] {
    auto* made = new Binder();
    RegisterAllBindings(*made);
    return made;
  }();
  return *binder;
}

ClassBuilder<void> Binder::StaticClass(std::string name) {
  return ClassBuilder<void>(*this, AddClass(std::move(name), ClassKind::Static, 0, nullptr));
}

ClassInfo& Binder::AddClass(std::string name, ClassKind kind, std::size_t typeIndex, const std::type_info* type) {
  m_finalized = false;
  for (auto& existing : m_classes) {
    // A static class has no C++ type, so its name identifies it; a bound type is identified by its
    // index. A repeated registration returns the same ClassInfo, which lets several places add
    // members to one class.
    const bool same = typeIndex != 0 ? existing->typeIndex == typeIndex
                                     : existing->kind == ClassKind::Static && existing->name == name;
    if (!same) continue;
    if (existing->name != name || existing->kind != kind) {
      throw InvalidOperationException(fmt::format("class '{}' is bound again as '{}'", existing->name, name));
    }
    return *existing;
  }
  // Two classes of one name would be written to the same global path, and the later would replace
  // the earlier.
  if (FindClass(name) != nullptr) throw InvalidOperationException(fmt::format("two classes named '{}'", name));
  auto cls = std::make_unique<ClassInfo>();
  cls->name = std::move(name);
  cls->kind = kind;
  cls->typeIndex = typeIndex;
  cls->type = type;
  if (typeIndex != 0) {
    if (m_byIndex.size() <= typeIndex) m_byIndex.resize(typeIndex + 1, nullptr);
    m_byIndex[typeIndex] = cls.get();
    m_byType[std::type_index(*type)] = cls.get();
  }
  // The lookup tables are filled first because cls is empty after the move. Their plain pointers
  // stay valid when m_classes grows, since only the unique_ptr moves and not the ClassInfo.
  m_classes.push_back(std::move(cls));
  return *m_classes.back();
}

void Binder::AddEnumValue(const std::string& enumName, std::string valueName, lua_Integer value) {
  m_finalized = false;
  for (EnumInfo& info : m_enums) {
    if (info.name == enumName) {
      info.values.emplace_back(std::move(valueName), value);
      return;
    }
  }
  m_enums.push_back({enumName, {{std::move(valueName), value}}});
}

const ClassInfo* Binder::ClassOf(const std::type_info& type) const {
  auto it = m_byType.find(std::type_index(type));
  return it != m_byType.end() ? it->second : nullptr;
}

const ClassInfo* Binder::FindClass(std::string_view name) const {
  for (const auto& cls : m_classes) {
    if (cls->name == name) return cls.get();
  }
  return nullptr;
}

bool Binder::HasMember(std::string_view className, std::string_view member, MemberKind kind) const {
  const ClassInfo* cls = FindClass(className);
  if (cls == nullptr) return false;
  // The instance lookups below use the flattened maps, so inherited members count too.
  if (!m_finalized) Finalize();
  auto hasProperty = [&](const auto& map) {
    auto it = map.find(member);
    return it != map.end() && it->second->kind == kind;
  };
  switch (kind) {
    case MemberKind::Constructor:
      return cls->constructor != nullptr && member == "New";
    case MemberKind::Method:
      return cls->instanceMethods.contains(member);
    case MemberKind::StaticMethod:
      return cls->staticMethods.contains(member);
    case MemberKind::Property:
    case MemberKind::Field:
      return hasProperty(cls->instanceProperties);
    case MemberKind::StaticProperty:
    case MemberKind::StaticField:
    case MemberKind::StaticEvent:
      return hasProperty(cls->staticProperties);
    case MemberKind::EnumValue:
      return false;
  }
  return false;
}

bool Binder::HasEnumValue(std::string_view enumName, std::string_view valueName) const {
  for (const EnumInfo& info : m_enums) {
    if (info.name != enumName) continue;
    for (const auto& [name, value] : info.values) {
      if (name == valueName) return true;
    }
  }
  return false;
}

void Binder::Finalize() const {
  for (const auto& cls : m_classes) {
    // The bases are all resolved before any merging, because the second loop follows the whole
    // chain through base. Earlier results are discarded, so this can run again after more
    // registrations.
    cls->base = nullptr;
    if (cls->baseTypeIndex == 0) continue;
    cls->base = ClassOf(cls->baseTypeIndex);
    if (cls->base == nullptr) {
      throw InvalidOperationException(fmt::format("the base class of '{}' is not bound", cls->name));
    }
  }
  for (const auto& cls : m_classes) {
    cls->instanceMethods.clear();
    cls->instanceProperties.clear();
    std::set<const MethodInfo*> merged;
    for (const ClassInfo* level = cls.get(); level != nullptr; level = level->base) {
      for (const auto& [name, method] : level->methods) {
        auto it = cls->instanceMethods.find(name);
        if (it == cls->instanceMethods.end()) {
          cls->instanceMethods.emplace(name, method);
          continue;
        }
        // The same name further up: one overload set, this class's overloads first.
        if (!merged.contains(it->second.get())) {
          // The entry is shared with the class that declared it, and appending to it would change
          // that class too, hence the copy. merged marks entries already copied. With one overload
          // of F in C, in its base B and in B's base A, level B makes the copy and brings it to 2
          // overloads, and level A appends to the same copy for 3, in the order C, B, A.
          auto copy = std::make_shared<MethodInfo>(*it->second);
          copy->qualifiedName = cls->name + "." + name;
          merged.insert(copy.get());
          it->second = std::move(copy);
        }
        it->second->overloads.insert(it->second->overloads.end(), method->overloads.begin(), method->overloads.end());
      }
      // emplace keeps an existing entry, so the property nearest to the class hides the same name
      // in a base.
      for (const auto& [name, property] : level->properties) cls->instanceProperties.emplace(name, property);
    }
  }
  m_finalized = true;
}

void Binder::Install(lua_State* L) const {
  if (!m_finalized) Finalize();
  ObjectBox::InstallCache(L);
  TypeToken::InstallMap(L);
  // Classes go in registration order, so an outer class "A" must be registered before "A.B";
  // installed later, it would replace the table that holds B. Enums follow the classes, so one
  // named "A.E" lands in A's class table.
  for (const auto& cls : m_classes) InstallClass(L, *cls);
  for (const EnumInfo& info : m_enums) {
    lua_createtable(L, 0, static_cast<int>(info.values.size()));
    for (const auto& [name, value] : info.values) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    SetGlobalPath(L, info.name);
  }
}

void Binder::InstallClass(lua_State* L, const ClassInfo& cls) const {
  const int top = lua_gettop(L);
  auto* clsPointer = const_cast<ClassInfo*>(&cls);

  if (cls.kind != ClassKind::Static) {
    lua_newtable(L);  // the instances' metatable
    const int mt = lua_gettop(L);
    lua_pushstring(L, cls.name.c_str());
    lua_setfield(L, mt, "__name");
    lua_pushcfunction(L, &ObjectBox::Collect);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, &Protected<&ToStringBody>);
    lua_setfield(L, mt, "__tostring");

    lua_newtable(L);  // methods
    const int methods = lua_gettop(L);
    for (const auto& [name, method] : cls.instanceMethods) {
      PushMethod(L, method.get());
      // Lua looks for metamethods such as __eq in the metatable itself, not through __index. A
      // bound __tostring replaces the ToStringBody set above, whereas __index and __newindex are
      // set after this loop and overwrite a bound one.
      lua_setfield(L, name.starts_with("__") ? mt : methods, name.c_str());
    }
    lua_newtable(L);  // getters
    const int getters = lua_gettop(L);
    lua_newtable(L);  // setters
    const int setters = lua_gettop(L);
    for (const auto& [name, property] : cls.instanceProperties) {
      lua_pushlightuserdata(L, property.get());
      lua_setfield(L, getters, name.c_str());
      if (property->setter) {
        lua_pushlightuserdata(L, property.get());
        lua_setfield(L, setters, name.c_str());
      }
    }
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_pushcclosure(L, &Protected<&IndexBody>, 2);
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, setters);
    lua_pushvalue(L, getters);
    lua_pushlightuserdata(L, clsPointer);
    lua_pushcclosure(L, &Protected<&NewIndexBody>, 3);
    lua_setfield(L, mt, "__newindex");
    lua_pushvalue(L, mt);
    // The address of metatableKey serves as the registry key; it is unique to the class, so no
    // names can clash.
    lua_rawsetp(L, LUA_REGISTRYINDEX, &cls.metatableKey);
    lua_settop(L, top);
  }

  lua_newtable(L);  // the class table
  const int table = lua_gettop(L);
  for (const auto& [name, method] : cls.staticMethods) {
    PushMethod(L, method.get());
    lua_setfield(L, table, name.c_str());
  }
  lua_newtable(L);  // its metatable
  const int meta = lua_gettop(L);
  lua_pushstring(L, cls.name.c_str());
  lua_setfield(L, meta, "__name");
  if (cls.constructor) {
    // This comes after the static methods, so the constructor takes the name New if both exist.
    PushMethod(L, cls.constructor.get());
    lua_setfield(L, table, "New");
    lua_pushlightuserdata(L, cls.constructor.get());
    lua_pushcclosure(L, &Protected<&ConstructBody>, 1);
    lua_setfield(L, meta, "__call");
  }
  lua_newtable(L);  // static getters
  const int getters = lua_gettop(L);
  lua_newtable(L);  // static setters
  const int setters = lua_gettop(L);
  for (const auto& [name, property] : cls.staticProperties) {
    lua_pushlightuserdata(L, property.get());
    lua_setfield(L, getters, name.c_str());
    if (property->setter) {
      lua_pushlightuserdata(L, property.get());
      lua_setfield(L, setters, name.c_str());
    }
  }
  lua_pushvalue(L, getters);
  lua_pushcclosure(L, &Protected<&StaticIndexBody>, 1);
  lua_setfield(L, meta, "__index");
  lua_pushvalue(L, setters);
  lua_pushvalue(L, getters);
  lua_pushlightuserdata(L, clsPointer);
  lua_pushcclosure(L, &Protected<&StaticNewIndexBody>, 3);
  lua_setfield(L, meta, "__newindex");
  lua_pushvalue(L, meta);
  lua_setmetatable(L, table);
  lua_settop(L, table);

  lua_pushvalue(L, table);
  // The registry's own reference keeps the class table alive when a script reassigns the global
  // name.
  lua_rawsetp(L, LUA_REGISTRYINDEX, &cls.classTableKey);
  TypeToken::RegisterClassTable(L, &cls);
  SetGlobalPath(L, cls.name);
  lua_settop(L, top);
}

}  // namespace kx::lua
