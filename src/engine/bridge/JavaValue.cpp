/*
 * Holds one Java-side value as a kind tag plus storage slots and hands it back through checked
 * readers. Integers of both widths share one 64-bit slot and both floating kinds share a double,
 * so the tag alone tells them apart. Readers test the tag first and go through Mismatch, which
 * throws, when the kind cannot serve. AsInt builds on AsLong and AsFloat on AsDouble, so the kind
 * rules live in one place.
 */
#include "engine/bridge/JavaValue.h"

#include <limits>

#include "engine/core/Exceptions.h"

namespace engine {
namespace {

// Picks the article from the first letter, so a Kind::Int read as a string gives "an int where a
// string was expected".
[[noreturn]] void Mismatch(JavaValue::Kind got, const char* wanted) {
  const std::string name = JavaValue::KindName(got);
  const bool vowel = name.front() == 'i' || name.front() == 'o';
  throw JavaException((vowel ? "an " : "a ") + name + " where " + wanted + " was expected");
}

}  // namespace

JavaValue::JavaValue(const char* value) {
  // Returning early leaves the member defaults, so the kind stays Null.
  if (value == nullptr) return;
  m_kind = Kind::String;
  m_string = value;
}

JavaValue::JavaValue(JavaObjectPtr value) {
  if (!value) return;
  m_kind = Kind::Object;
  m_object = std::move(value);
}

bool JavaValue::IsNumber() const {
  return m_kind == Kind::Int || m_kind == Kind::Long || m_kind == Kind::Float || m_kind == Kind::Double;
}

const char* JavaValue::KindName(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Long: return "long";
    case Kind::Float: return "float";
    case Kind::Double: return "double";
    case Kind::String: return "string";
    case Kind::Object: return "object";
  }
  return "unknown";
}

bool JavaValue::AsBool() const {
  if (m_kind != Kind::Bool) Mismatch(m_kind, "a bool");
  return m_bool;
}

std::int64_t JavaValue::AsLong() const {
  if (m_kind != Kind::Int && m_kind != Kind::Long) Mismatch(m_kind, "an integer");
  return m_long;
}

int JavaValue::AsInt() const {
  const std::int64_t value = AsLong();
  // The range test comes before the cast: 2147483648 throws here instead of wrapping to a negative
  // int.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    throw JavaException("the long " + std::to_string(value) + " does not fit an int");
  }
  return static_cast<int>(value);
}

double JavaValue::AsDouble() const {
  if (m_kind == Kind::Int || m_kind == Kind::Long) return static_cast<double>(m_long);
  if (m_kind != Kind::Float && m_kind != Kind::Double) Mismatch(m_kind, "a number");
  return m_double;
}

float JavaValue::AsFloat() const { return static_cast<float>(AsDouble()); }

std::string JavaValue::AsString() const {
  if (m_kind == Kind::Null) return {};
  if (m_kind != Kind::String) Mismatch(m_kind, "a string");
  return m_string;
}

const JavaObjectPtr& JavaValue::AsObject() const {
  if (m_kind != Kind::Null && m_kind != Kind::Object) Mismatch(m_kind, "an object");
  return m_object;
}

bool JavaValue::operator==(const JavaValue& other) const {
  // Kinds must match before values do, so an Int 5 and a Long 5 are unequal.
  if (m_kind != other.m_kind) return false;
  switch (m_kind) {
    case Kind::Null: return true;
    case Kind::Bool: return m_bool == other.m_bool;
    case Kind::Int:
    case Kind::Long: return m_long == other.m_long;
    case Kind::Float:
    case Kind::Double: return m_double == other.m_double;
    case Kind::String: return m_string == other.m_string;
    // Compares pointers, so two references are equal only when they share the same object.
    case Kind::Object: return m_object == other.m_object;
  }
  return false;
}

}  // namespace engine
