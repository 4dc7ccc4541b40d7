#pragma once
// A boxed value: a value that carries its own type. Attribute values, record cells, custom-message
// arguments and event arguments are boxed values. The object kind holds a shared reference to any
// other object (a decoded message, a row of values, a script table).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace kx {

enum class ValueKind : std::uint8_t {
  Null,
  Bool,
  Int8,
  UInt8,
  Int16,
  UInt16,
  Int32,
  UInt32,
  Int64,
  UInt64,
  Float,
  Double,
  Char,  // a UTF-16 code unit
  String,
  Object,
};

class Value {
 public:
  struct ObjectRef {
    std::shared_ptr<void> ptr;
    const std::type_info* type = nullptr;
    bool operator==(const ObjectRef& other) const { return ptr == other.ptr; }
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : m_data(v) {}
  Value(std::int8_t v) : m_data(v) {}
  Value(std::uint8_t v) : m_data(v) {}
  Value(std::int16_t v) : m_data(v) {}
  Value(std::uint16_t v) : m_data(v) {}
  Value(std::int32_t v) : m_data(v) {}
  Value(std::uint32_t v) : m_data(v) {}
  Value(long v) : m_data(static_cast<std::int64_t>(v)) {}
  Value(unsigned long v) : m_data(static_cast<std::uint64_t>(v)) {}
  Value(long long v) : m_data(static_cast<std::int64_t>(v)) {}
  Value(unsigned long long v) : m_data(static_cast<std::uint64_t>(v)) {}
  Value(float v) : m_data(v) {}
  Value(double v) : m_data(v) {}
  Value(char16_t v) : m_data(v) {}
  Value(std::string v) : m_data(std::move(v)) {}
  Value(std::string_view v) : m_data(std::string(v)) {}
  Value(const char* v) : m_data(std::string(v)) {}
  // An enumeration is boxed as its underlying integer.
  template <class E>
    requires std::is_enum_v<E>
  Value(E e) : Value(static_cast<std::underlying_type_t<E>>(e)) {}

  template <class T>
  static Value FromObject(std::shared_ptr<T> object) {
    Value v;
    if (object) v.m_data = ObjectRef{std::const_pointer_cast<void>(std::static_pointer_cast<const void>(object)), &typeid(T)};
    return v;
  }

  ValueKind Kind() const { return static_cast<ValueKind>(m_data.index()); }
  bool IsNull() const { return Kind() == ValueKind::Null; }
  bool IsString() const { return Kind() == ValueKind::String; }
  bool IsObject() const { return Kind() == ValueKind::Object; }
  bool IsIntegral() const;  // any integer kind (not bool, not char)
  bool IsNumeric() const;   // an integer or a float kind

  // Exact-kind access; InvalidCastException when the kind differs.
  template <class T>
  const T& Get() const;

  // The object when it was boxed with exactly this type, else null.
  template <class T>
  std::shared_ptr<T> AsObject() const {
    if (auto* ref = std::get_if<ObjectRef>(&m_data); ref && *ref->type == typeid(T)) {
      return std::static_pointer_cast<T>(ref->ptr);
    }
    return nullptr;
  }

  // Numbers by value: integers, bools (1/0), chars and floats; InvalidCastException for the rest.
  double ToDouble() const;
  // The value's text form: "True"/"False", decimal integers, shortest round-trip floats, the
  // string itself, the empty string for null, the type's name for an object.
  std::string ToString() const;

  bool operator==(const Value& other) const { return m_data == other.m_data; }

  using Storage = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                               std::int32_t, std::uint32_t, std::int64_t, std::uint64_t, float, double,
                               char16_t, std::string, ObjectRef>;
  const Storage& Data() const { return m_data; }

 private:
  [[noreturn]] void ThrowBadKind(const char* wanted) const;
  Storage m_data;
};

template <class T>
const T& Value::Get() const {
  if (auto* v = std::get_if<T>(&m_data)) return *v;
  ThrowBadKind(typeid(T).name());
}

const char* ValueKindName(ValueKind kind);

}  // namespace kx
