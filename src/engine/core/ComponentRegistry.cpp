/*
 * Keeps a process-wide map from class name to a factory and named fields, and turns loosely typed
 * values into the types those fields hold. The first use of the map fills it with the built-in
 * classes; later registrations extend or update it. Setting a field goes from the component's
 * GetClassName() to its class, then to the field by name and its stored setter, whose converter
 * relies on the detail functions here. Those throw ArgumentException for a value that does not
 * fit, while an unknown class or field gives null, false or nothing.
 */
#include "engine/core/ComponentRegistry.h"

#include <charconv>
#include <cmath>

#include "engine/core/Transform.h"

namespace engine {
void RegisterRenderComponents();  // RenderComponents.cpp
void RegisterUiComponents();      // UiComponents.cpp
void RegisterAnimComponents();    // AnimComponents.cpp
namespace {

using ClassMap = std::map<std::string, std::unique_ptr<ComponentClass>, std::less<>>;

void RegisterBuiltIns();

ClassMap& Classes() {
  // Never destroyed: static registrations of other files may run after this file's statics die.
  static ClassMap* classes = new ClassMap;
  // The built-ins register through this same function, hence a flag and not a static initialiser.
  static bool builtInsRegistered = false;
  if (!builtInsRegistered) {
    // Set before the call: RegisterBuiltIns comes back into Classes(), and with the flag still
    // false it would recurse without end. The nested calls get the partly filled map.
    builtInsRegistered = true;
    RegisterBuiltIns();
  }
  return *classes;
}

const char* KindOf(const FieldValue& value) {
  // The case numbers are the positions of the alternatives in FieldValue, so a change of order
  // there must be repeated here.
  switch (value.index()) {
    case 0: return "nothing";
    case 1: return "a bool";
    case 2: return "a number";
    case 3: return "a string";
    case 4: return "a vector";
    case 5: return "an object";
    default: return "a list of records";
  }
}

void RegisterBuiltIns() {
  ComponentRegistry::Register<Transform>()
      .Field("localPosition", ComponentFieldKind::Vector3,
             [](Transform& t, const FieldValue& v) {
               // Converted into a local first, so a value that throws leaves the transform
               // untouched, and the result goes through the setter instead of straight into a
               // member.
               Vector3 p;
               FieldConverter<Vector3>::Set(p, v);
               t.SetLocalPosition(p);
             },
             [](const Transform& t) { return FieldConverter<Vector3>::Get(t.GetLocalPosition()); })
      .Field("localRotation", ComponentFieldKind::Quaternion,
             [](Transform& t, const FieldValue& v) {
               Quaternion q;
               FieldConverter<Quaternion>::Set(q, v);
               t.SetLocalRotation(q);
             },
             [](const Transform& t) { return FieldConverter<Quaternion>::Get(t.GetLocalRotation()); })
      .Field("localEulerAngles", ComponentFieldKind::Vector3,
             [](Transform& t, const FieldValue& v) {
               Vector3 e;
               FieldConverter<Vector3>::Set(e, v);
               t.SetLocalEulerAngles(e);
             },
             [](const Transform& t) { return FieldConverter<Vector3>::Get(t.GetLocalEulerAngles()); })
      .Field("localScale", ComponentFieldKind::Vector3,
             [](Transform& t, const FieldValue& v) {
               Vector3 s;
               FieldConverter<Vector3>::Set(s, v);
               t.SetLocalScale(s);
             },
             [](const Transform& t) { return FieldConverter<Vector3>::Get(t.GetLocalScale()); });
  RegisterRenderComponents();
  RegisterUiComponents();
  RegisterAnimComponents();
}

}  // namespace

namespace detail {

void ThrowFieldValue(std::string_view expected, const FieldValue& value) {
  throw ArgumentException("Expected " + std::string(expected) + ", got " + KindOf(value), "value");
}

double FieldNumber(const FieldValue& value) {
  if (const auto* d = std::get_if<double>(&value)) return *d;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
  if (const auto* s = std::get_if<std::string>(&value)) {
    double out = 0.0;
    const char* begin = s->data();
    const char* end = begin + s->size();
    // The whole text must be a number: "1.5" gives 1.5, while "", " 2", "+2" and "1.5x" fall
    // through to the throw.
    auto [ptr, ec] = std::from_chars(begin, end, out);
    if (ec == std::errc() && ptr == end) return out;
  }
  ThrowFieldValue("a number", value);
}

bool FieldBool(const FieldValue& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* d = std::get_if<double>(&value)) return *d != 0.0;
  if (const auto* s = std::get_if<std::string>(&value)) {
    // Text is matched exactly, so "TRUE" or "2" throws, although the number 2 counts as true.
    if (*s == "true" || *s == "True" || *s == "1") return true;
    if (*s == "false" || *s == "False" || *s == "0") return false;
  }
  ThrowFieldValue("a bool", value);
}

// The result refers into value and lives no longer than it does. A wrong size throws too, so
// callers may index up to size - 1 unchecked.
const std::vector<float>& FieldVector(const FieldValue& value, std::size_t size) {
  const auto* v = std::get_if<std::vector<float>>(&value);
  if (v == nullptr || v->size() != size) ThrowFieldValue("a vector of " + std::to_string(size) + " numbers", value);
  return *v;
}

// Works because each alternative of FieldItem is also one of FieldValue; a type added only to
// FieldItem would break this conversion.
FieldValue FieldItemValue(const FieldItem& item) {
  return std::visit([](const auto& v) { return FieldValue(v); }, item);
}

const FieldRecords& FieldRecordList(const FieldValue& value) {
  static const FieldRecords kNone;
  if (const auto* records = std::get_if<FieldRecords>(&value)) return *records;
  if (std::holds_alternative<std::monostate>(value)) return kNone;
  // An empty array has no element to tell numbers from records, so an empty vector passes as an
  // empty list; one holding numbers throws.
  if (const auto* v = std::get_if<std::vector<float>>(&value); v != nullptr && v->empty()) return kNone;
  ThrowFieldValue("a list of records", value);
}

}  // namespace detail

// The pointer refers into the fields vector, so a later AddField may invalidate it.
const ComponentField* ComponentClass::FindField(std::string_view fieldName) const {
  for (const ComponentField& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

void ComponentClass::AddField(ComponentField field) {
  for (ComponentField& f : fields) {
    if (f.name == field.name) {
      // Replaced in place, which keeps names unique and the field's position unchanged.
      f = std::move(field);
      return;
    }
  }
  fields.push_back(std::move(field));
}

ComponentClass& ComponentRegistry::RegisterClass(std::string name, Factory factory) {
  ClassMap& classes = Classes();
  auto it = classes.find(name);
  if (it == classes.end()) {
    auto cls = std::make_unique<ComponentClass>();
    // Copied here because the name is moved into the map key on the next line.
    cls->name = name;
    it = classes.emplace(std::move(name), std::move(cls)).first;
  }
  // Runs for a known class too: its fields stay, but an empty factory replaces the old one and
  // Create then returns null.
  it->second->factory = std::move(factory);
  return *it->second;
}

const ComponentClass* ComponentRegistry::Find(std::string_view className) {
  const ClassMap& classes = Classes();
  auto it = classes.find(className);
  return it != classes.end() ? it->second.get() : nullptr;
}

std::vector<std::string> ComponentRegistry::ClassNames() {
  std::vector<std::string> names;
  for (const auto& [name, cls] : Classes()) names.push_back(name);
  return names;
}

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view className) {
  const ComponentClass* cls = Find(className);
  if (cls == nullptr || !cls->factory) return nullptr;
  return cls->factory();
}

bool ComponentRegistry::SetField(Component& component, std::string_view fieldName, const FieldValue& value) {
  // Only the component's own class is searched, with no walk up to base classes; base fields must
  // have been registered on it or copied by Inherit.
  const ComponentClass* cls = Find(component.GetClassName());
  const ComponentField* field = cls != nullptr ? cls->FindField(fieldName) : nullptr;
  if (field == nullptr || !field->set) return false;
  field->set(component, value);
  return true;
}

FieldValue ComponentRegistry::GetField(const Component& component, std::string_view fieldName) {
  const ComponentClass* cls = Find(component.GetClassName());
  const ComponentField* field = cls != nullptr ? cls->FindField(fieldName) : nullptr;
  // A null object reference is different from this: it comes back as a null Object*, not as
  // nothing.
  if (field == nullptr || !field->get) return {};
  return field->get(component);
}

void ComponentRegistry::RemapFields(Component& component, const ObjectRemap& remap) {
  const ComponentClass* cls = Find(component.GetClassName());
  if (cls == nullptr) return;
  for (const ComponentField& f : cls->fields) {
    // Only fields registered through a member pointer whose converter has a Remap, such as Ref,
    // carry this function; fields with their own setter are skipped.
    if (f.remap) f.remap(component, remap);
  }
}

}  // namespace engine
