#pragma once
// Component classes by name: a factory (GameObject::AddComponent(className)) and field setters, so
// templates, scenes and scripts create components and set their fields by name.
//
//   // in a registration function the application calls at start-up (or a static initialiser):
//   engine::ComponentRegistry::Register<Spinner>()
//       .Field("m_speed", &Spinner::m_speed)
//       .Field("m_target", &Spinner::m_target);   // a Ref<Transform>: remapped on Instantiate
//
// KX_REGISTER_COMPONENT(Spinner) registers a class without fields from a static object. A static
// object in a static library is only linked when its .cpp is linked for another reason, so a
// folder's explicit registration function is the reliable road. Transform is built in.

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Exceptions.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

// One value of a record: nothing, bool, number, text, a vector of numbers, or an object reference.
using FieldItem = std::variant<std::monostate, bool, double, std::string, std::vector<float>, Object*>;

// One record of a list field (a script behaviour's wired variables): its members in order. Records
// hold plain items only, never lists of their own.
struct FieldRecordItem {
  std::vector<std::pair<std::string, FieldItem>> members;
  const FieldItem* Find(std::string_view name) const {
    for (const auto& [key, item] : members) {
      if (key == name) return &item;
    }
    return nullptr;
  }
};
using FieldRecords = std::vector<FieldRecordItem>;

// A value given by a template, a scene file or a script: nothing, bool, number, text, a vector of
// numbers (vectors, quaternions, colours), an object reference, or a list of records (a JSON array
// of objects, whose members may be references too).
using FieldValue =
    std::variant<std::monostate, bool, double, std::string, std::vector<float>, Object*, FieldRecords>;

enum class ComponentFieldKind {
  Bool, Int, Float, Double, String, Enum, Vector2, Vector3, Vector4, Quaternion, Color, ObjectRef, Custom
};

struct ComponentField {
  std::string name;
  ComponentFieldKind kind = ComponentFieldKind::Custom;
  // Throws ArgumentException for a value that does not fit the field.
  std::function<void(Component&, const FieldValue&)> set;
  std::function<FieldValue(const Component&)> get;
  // Object references only: points the field at the clone when its target was cloned too.
  std::function<void(Component&, const ObjectRemap&)> remap;
};

struct ComponentClass {
  std::string name;
  std::function<std::unique_ptr<Component>()> factory;  // empty for abstract classes
  std::vector<ComponentField> fields;

  const ComponentField* FindField(std::string_view fieldName) const;
  void AddField(ComponentField field);  // replaces a field of the same name
};

// How a member of type M takes a FieldValue. Specialised below for the built-in kinds and the math
// types; a type without a specialisation registers its field with its own setter.
template <class M, class Enable = void>
struct FieldConverter;  // no definition: the member type is not supported

namespace detail {
[[noreturn]] void ThrowFieldValue(std::string_view expected, const FieldValue& value);
double FieldNumber(const FieldValue& value);        // number, bool or numeric text
bool FieldBool(const FieldValue& value);            // bool, number, "true"/"false"/"1"/"0"
const std::vector<float>& FieldVector(const FieldValue& value, std::size_t size);
// A record's item as a field value, so the converters below read it.
FieldValue FieldItemValue(const FieldItem& item);
// The records of a list field; nothing and an empty array are an empty list.
const FieldRecords& FieldRecordList(const FieldValue& value);
}  // namespace detail

template <>
struct FieldConverter<bool> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Bool;
  static void Set(bool& m, const FieldValue& v) { m = detail::FieldBool(v); }
  static FieldValue Get(const bool& m) { return m; }
};

template <class M>
struct FieldConverter<M, std::enable_if_t<std::is_integral_v<M> && !std::is_same_v<M, bool>>> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Int;
  static void Set(M& m, const FieldValue& v) { m = static_cast<M>(std::llround(detail::FieldNumber(v))); }
  static FieldValue Get(const M& m) { return static_cast<double>(m); }
};

template <class M>
struct FieldConverter<M, std::enable_if_t<std::is_enum_v<M>>> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Enum;
  static void Set(M& m, const FieldValue& v) { m = static_cast<M>(std::llround(detail::FieldNumber(v))); }
  static FieldValue Get(const M& m) { return static_cast<double>(static_cast<std::underlying_type_t<M>>(m)); }
};

template <>
struct FieldConverter<float> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Float;
  static void Set(float& m, const FieldValue& v) { m = static_cast<float>(detail::FieldNumber(v)); }
  static FieldValue Get(const float& m) { return static_cast<double>(m); }
};

template <>
struct FieldConverter<double> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Double;
  static void Set(double& m, const FieldValue& v) { m = detail::FieldNumber(v); }
  static FieldValue Get(const double& m) { return m; }
};

template <>
struct FieldConverter<std::string> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::String;
  static void Set(std::string& m, const FieldValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
      m = *s;
    } else if (std::holds_alternative<std::monostate>(v)) {
      m.clear();
    } else {
      detail::ThrowFieldValue("a string", v);
    }
  }
  static FieldValue Get(const std::string& m) { return m; }
};

template <>
struct FieldConverter<Vector2> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Vector2;
  static void Set(Vector2& m, const FieldValue& v) {
    const std::vector<float>& f = detail::FieldVector(v, 2);
    m = {f[0], f[1]};
  }
  static FieldValue Get(const Vector2& m) { return std::vector<float>{m.x, m.y}; }
};

template <>
struct FieldConverter<Vector3> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Vector3;
  static void Set(Vector3& m, const FieldValue& v) {
    const std::vector<float>& f = detail::FieldVector(v, 3);
    m = {f[0], f[1], f[2]};
  }
  static FieldValue Get(const Vector3& m) { return std::vector<float>{m.x, m.y, m.z}; }
};

template <>
struct FieldConverter<Vector4> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Vector4;
  static void Set(Vector4& m, const FieldValue& v) {
    const std::vector<float>& f = detail::FieldVector(v, 4);
    m = {f[0], f[1], f[2], f[3]};
  }
  static FieldValue Get(const Vector4& m) { return std::vector<float>{m.x, m.y, m.z, m.w}; }
};

// Four numbers are (x, y, z, w); three are Euler angles in degrees.
template <>
struct FieldConverter<Quaternion> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Quaternion;
  static void Set(Quaternion& m, const FieldValue& v) {
    const auto* f = std::get_if<std::vector<float>>(&v);
    if (f != nullptr && f->size() == 3) {
      m = Quaternion::Euler((*f)[0], (*f)[1], (*f)[2]);
      return;
    }
    const std::vector<float>& q = detail::FieldVector(v, 4);
    m = Quaternion(q[0], q[1], q[2], q[3]);
  }
  static FieldValue Get(const Quaternion& m) { return std::vector<float>{m.x, m.y, m.z, m.w}; }
};

// A colour as three numbers (opaque) or four.
template <>
struct FieldConverter<Color> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::Color;
  static void Set(Color& m, const FieldValue& v) {
    const auto* f = std::get_if<std::vector<float>>(&v);
    if (f == nullptr || (f->size() != 3 && f->size() != 4)) detail::ThrowFieldValue("a colour", v);
    m = {(*f)[0], (*f)[1], (*f)[2], f->size() == 4 ? (*f)[3] : 1.0f};
  }
  static FieldValue Get(const Color& m) { return std::vector<float>{m.r, m.g, m.b, m.a}; }
};

template <class U>
struct FieldConverter<Ref<U>> {
  static constexpr ComponentFieldKind kind = ComponentFieldKind::ObjectRef;
  static void Set(Ref<U>& m, const FieldValue& v) {
    if (std::holds_alternative<std::monostate>(v)) {
      m.Reset();
      return;
    }
    const auto* o = std::get_if<Object*>(&v);
    if (o == nullptr) detail::ThrowFieldValue("an object reference", v);
    if (*o == nullptr) {
      m.Reset();
      return;
    }
    U* typed = dynamic_cast<U*>(*o);
    if (typed == nullptr) detail::ThrowFieldValue("an object of the field's type", v);
    m = typed;
  }
  static FieldValue Get(const Ref<U>& m) { return static_cast<Object*>(m.Get()); }
  static void Remap(Ref<U>& m, const ObjectRemap& remap) { remap.Apply(m); }
};

template <class T>
class ComponentClassBuilder {
 public:
  explicit ComponentClassBuilder(ComponentClass& cls) : m_class(&cls) {}

  template <class M, class C>
    requires std::is_base_of_v<C, T>
  ComponentClassBuilder& Field(std::string name, M C::*member) {
    using Conv = FieldConverter<M>;
    ComponentField field;
    field.name = std::move(name);
    field.kind = Conv::kind;
    field.set = [member](Component& c, const FieldValue& v) { Conv::Set(Cast(c).*member, v); };
    field.get = [member](const Component& c) { return Conv::Get(Cast(c).*member); };
    if constexpr (requires(M& m, const ObjectRemap& r) { Conv::Remap(m, r); }) {
      field.remap = [member](Component& c, const ObjectRemap& r) { Conv::Remap(Cast(c).*member, r); };
    }
    m_class->AddField(std::move(field));
    return *this;
  }

  // A field with its own setter and getter (a property, or a type without a converter).
  ComponentClassBuilder& Field(std::string name, ComponentFieldKind kind,
                               std::function<void(T&, const FieldValue&)> set,
                               std::function<FieldValue(const T&)> get = {}) {
    ComponentField field;
    field.name = std::move(name);
    field.kind = kind;
    field.set = [set = std::move(set)](Component& c, const FieldValue& v) { set(Cast(c), v); };
    if (get) field.get = [get = std::move(get)](const Component& c) { return get(Cast(c)); };
    m_class->AddField(std::move(field));
    return *this;
  }

  // Takes over the fields registered for a base class (register the base first).
  ComponentClassBuilder& Inherit(std::string_view baseClassName);

  ComponentClass& Class() const { return *m_class; }

 private:
  static T& Cast(Component& c) {
    T* t = dynamic_cast<T*>(&c);
    if (t == nullptr) throw InvalidCastException("Component is not a " + std::string(T::StaticClassName));
    return *t;
  }
  static const T& Cast(const Component& c) { return Cast(const_cast<Component&>(c)); }

  ComponentClass* m_class;
};

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // Registers (or re-registers, keeping the fields) a class under T::StaticClassName. The factory
  // uses T's default constructor when T has one and is not abstract.
  template <class T>
  static ComponentClassBuilder<T> Register() {
    static_assert(std::is_base_of_v<Component, T>);
    Factory factory;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      factory = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
    }
    return ComponentClassBuilder<T>(RegisterClass(std::string(T::StaticClassName), std::move(factory)));
  }
  static ComponentClass& RegisterClass(std::string name, Factory factory);

  static const ComponentClass* Find(std::string_view className);
  static bool IsRegistered(std::string_view className) { return Find(className) != nullptr; }
  static std::vector<std::string> ClassNames();  // sorted

  // Null for an unknown or abstract class. The component is not attached to anything yet.
  static std::unique_ptr<Component> Create(std::string_view className);

  // Sets a field of a component by the registered class of its GetClassName(). False when the class
  // or the field is unknown; ArgumentException when the value does not fit.
  static bool SetField(Component& component, std::string_view fieldName, const FieldValue& value);
  static FieldValue GetField(const Component& component, std::string_view fieldName);  // monostate if unknown

  // Every registered object-reference field of the component, remapped (Instantiate calls it).
  static void RemapFields(Component& component, const ObjectRemap& remap);
};

template <class T>
ComponentClassBuilder<T>& ComponentClassBuilder<T>::Inherit(std::string_view baseClassName) {
  const ComponentClass* base = ComponentRegistry::Find(baseClassName);
  if (base == nullptr) throw ArgumentException("Unknown component class " + std::string(baseClassName));
  std::vector<ComponentField> fields = base->fields;  // copy first: base may be this class
  for (ComponentField& f : fields) m_class->AddField(std::move(f));
  return *this;
}

namespace detail {
struct ComponentRegistration {
  explicit ComponentRegistration(void (*registerFn)()) { registerFn(); }
};
}  // namespace detail

}  // namespace engine

#define KX_REGISTER_COMPONENT_CONCAT2(a, b) a##b
#define KX_REGISTER_COMPONENT_CONCAT(a, b) KX_REGISTER_COMPONENT_CONCAT2(a, b)
#define KX_REGISTER_COMPONENT(ClassName)                                                       \
  static const ::engine::detail::ComponentRegistration KX_REGISTER_COMPONENT_CONCAT(           \
      kxComponentRegistration_, __LINE__)([] { ::engine::ComponentRegistry::Register<ClassName>(); })
