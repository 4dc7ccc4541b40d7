/*
 * Names, classifies and converts boxed values. The kind is the index of the variant's active
 * alternative, and the conversions visit that alternative and choose their branch at compile time
 * by its type. A conversion that does not fit throws InvalidCastException with the kind's name in
 * the message.
 */
#include "core/Value.h"

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/StringFormat.h"
#include "core/Utf8.h"

namespace kx {

// Indexed by the enum's number without a range check: Int32 is 6 and picks the seventh name. A new
// kind must take the same position in ValueKind, Value::Storage and this table.
const char* ValueKindName(ValueKind kind) {
  static const char* const names[] = {"Null",   "Bool",  "Int8",   "UInt8", "Int16",  "UInt16", "Int32", "UInt32",
                                      "Int64",  "UInt64", "Float", "Double", "Char",  "String", "Object"};
  return names[static_cast<int>(kind)];
}

bool Value::IsIntegral() const {
  switch (Kind()) {
    case ValueKind::Int8: case ValueKind::UInt8: case ValueKind::Int16: case ValueKind::UInt16:
    case ValueKind::Int32: case ValueKind::UInt32: case ValueKind::Int64: case ValueKind::UInt64:
      return true;
    default:
      return false;
  }
}

bool Value::IsNumeric() const { return IsIntegral() || Kind() == ValueKind::Float || Kind() == ValueKind::Double; }

void Value::ThrowBadKind(const char* wanted) const {
  throw InvalidCastException(fmt::format("Unable to cast a boxed {0} to {1}.", ValueKindName(Kind()), wanted));
}

double Value::ToDouble() const {
  return std::visit(
      [this](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        // Bool counts as arithmetic, so this accepts kinds that IsNumeric rejects: true gives 1
        // and u'A' gives 65. 64-bit integers beyond 2^53 may be rounded.
        if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, char16_t>) {
          return static_cast<double>(v);
        } else {
          // Reached for null, strings and objects; a string such as "12" is not parsed.
          throw InvalidCastException(fmt::format("A boxed {0} is not a number.", ValueKindName(Kind())));
        }
      },
      m_data);
}


std::string Value::ToString() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return {};
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          // Each width has its own formatter, so 0.1f is not widened first and printed with a
          // double's extra digits.
          if constexpr (std::is_same_v<T, float>) return FloatToString(v);
          else return DoubleToString(v);
        } else if constexpr (std::is_same_v<T, char16_t>) {
          // UTF-8 of one UTF-16 code unit (a lone surrogate is written as U+FFFD).
          return utf8::Of(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, Value::ObjectRef>) {
          return v.type ? v.type->name() : "Object";
        } else {
          // Unary plus promotes the 8-bit and 16-bit kinds to int, so an 8-bit 65 is written as
          // the number 65, not as a letter.
          return fmt::format("{}", +v);
        }
      },
      m_data);
}

}  // namespace kx
