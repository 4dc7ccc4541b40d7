#pragma once
// One value that crosses the Java bridge: an argument, a result or a field. Java's null, its
// booleans, numbers and strings, and references to objects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class JavaObjectStandIn;
using JavaObjectPtr = std::shared_ptr<JavaObjectStandIn>;

class JavaValue {
 public:
  enum class Kind { Null, Bool, Int, Long, Float, Double, String, Object };

  JavaValue() = default;  // null
  JavaValue(std::nullptr_t) {}
  JavaValue(bool value) : m_kind(Kind::Bool), m_bool(value) {}
  JavaValue(int value) : m_kind(Kind::Int), m_long(value) {}
  JavaValue(std::int64_t value) : m_kind(Kind::Long), m_long(value) {}
  JavaValue(float value) : m_kind(Kind::Float), m_double(value) {}
  JavaValue(double value) : m_kind(Kind::Double), m_double(value) {}
  JavaValue(const char* value);  // null stays null, as a Java string reference would
  JavaValue(std::string value) : m_kind(Kind::String), m_string(std::move(value)) {}
  JavaValue(std::string_view value) : m_kind(Kind::String), m_string(value) {}
  JavaValue(JavaObjectPtr value);  // a null pointer is Java's null

  Kind GetKind() const { return m_kind; }
  bool IsNull() const { return m_kind == Kind::Null; }
  bool IsNumber() const;
  static const char* KindName(Kind kind);  // "null", "bool", "int", ..., for error texts

  // Each throws JavaException for a value of another kind. Numbers convert among themselves,
  // except that a floating-point value never silently becomes an integer and an integer must fit.
  // A null string or object reads as "" or a null pointer.
  bool AsBool() const;
  int AsInt() const;
  std::int64_t AsLong() const;
  float AsFloat() const;
  double AsDouble() const;
  std::string AsString() const;
  const JavaObjectPtr& AsObject() const;

  bool operator==(const JavaValue& other) const;

 private:
  Kind m_kind = Kind::Null;
  bool m_bool = false;
  std::int64_t m_long = 0;
  double m_double = 0.0;
  std::string m_string;
  JavaObjectPtr m_object;
};

}  // namespace engine
