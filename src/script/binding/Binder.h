#pragma once
// The binder: the set of classes, enums and members that scripts see, and its installation into a
// Lua state. Each folder's Bindings.cpp fills it with one registration line per member:
//
//   binder.Struct<Vector3>("Vector3")
//       .Ctor<>().Ctor<float, float, float>()
//       .Field("x", &Vector3::x)
//       .Property("magnitude", &Vector3::Magnitude)
//       .Method("Normalize", &Vector3::Normalize)
//       .StaticMethod("Lerp", &Vector3::Lerp);
//   binder.Class<GameObject>("GameObject").Base<engine::Object>()
//       .Method("SetActive", &GameObject::SetActive)
//       .StaticMethod("Find", &GameObject::Find);
//
// Installing is done once per state (VmCore::Create). Registration must be complete by then; the
// Binder outlives every state it was installed into.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/binding/ClassInfo.h"
#include "script/binding/LuaHeaders.h"

namespace kx::lua {

template <class T>
class ClassBuilder;
template <class E>
class EnumBuilder;

// A small number per C++ type, the index of the type's class in every binder.
std::size_t NextTypeIndex();
template <class T>
std::size_t TypeIndexOf() {
  static const std::size_t index = NextTypeIndex();
  return index;
}

class Binder {
 public:
  Binder();
  ~Binder();
  Binder(const Binder&) = delete;
  Binder& operator=(const Binder&) = delete;

  // Every folder's registrations (RegisterAllBindings), made on first use.
  static const Binder& Default();

  // Engine objects (held by handle) and other objects held by reference (std::shared_ptr or a
  // borrowed pointer). Defined in ClassBuilder.h.
  template <class T>
  ClassBuilder<T> Class(std::string name);
  // Value types: each push copies the value into its own userdata.
  template <class T>
  ClassBuilder<T> Struct(std::string name);
  // Static members only.
  ClassBuilder<void> StaticClass(std::string name);
  // A table of name -> integer value.
  template <class E>
  EnumBuilder<E> Enum(std::string name);

  const ClassInfo* ClassOf(std::size_t typeIndex) const {
    return typeIndex < m_byIndex.size() ? m_byIndex[typeIndex] : nullptr;
  }
  const ClassInfo* ClassOf(const std::type_info& type) const;
  const ClassInfo* FindClass(std::string_view name) const;
  // Whether scripts see `member` of kind `kind` on the class (inherited members count).
  bool HasMember(std::string_view className, std::string_view member, MemberKind kind) const;
  bool HasEnumValue(std::string_view enumName, std::string_view valueName) const;

  // Metatables, class tables and enum tables into L's registry and globals.
  void Install(lua_State* L) const;

  // For the builders.
  ClassInfo& AddClass(std::string name, ClassKind kind, std::size_t typeIndex, const std::type_info* type);
  void AddEnumValue(const std::string& enumName, std::string valueName, lua_Integer value);
  void Changed() { m_finalized = false; }

 private:
  struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, lua_Integer>> values;
  };

  void Finalize() const;
  void InstallClass(lua_State* L, const ClassInfo& cls) const;

  std::vector<std::unique_ptr<ClassInfo>> m_classes;  // registration order
  std::vector<const ClassInfo*> m_byIndex;
  std::unordered_map<std::type_index, const ClassInfo*> m_byType;
  std::vector<EnumInfo> m_enums;
  mutable bool m_finalized = false;
};

}  // namespace kx::lua
