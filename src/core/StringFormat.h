#pragma once
// Composite format strings as the system writes them: "{0}", "{1,-8}", "{2:F2}", "{{" and "}}".
//
// Item syntax: '{' index [',' alignment] [':' specifier] '}'. A positive alignment pads on the left,
// a negative one on the right, with spaces, counting code points. Numeric specifiers (a letter and an
// optional precision of up to two digits) follow the invariant culture:
//   D/d  integers only: decimal, zero padded to the precision
//   X/x  integers only: hexadecimal of the value's two's complement at its own width
//   F/f  fixed point, default 2 decimals           N/n  as F with ',' between groups of three
//   P/p  value * 100, grouped, then " %"  ("12.34 %", with the space the invariant culture puts there)
//   E/e  d.ddddddE+ddd (default 6 decimals, exponent of at least three digits)
//   G/g  general with the precision as significant digits; without one (and R/r) the shortest text
//        that reads back to the same value
// Rounding to a precision is exact on the binary value, ties to even (integers: ties away from zero,
// on their exact digits). Booleans, characters, strings and objects ignore the specifier.
// A malformed string, an index beyond the arguments or an unknown specifier throw FormatException.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Value.h"

namespace kx {

// One argument of a format call, viewed without copying (texts and boxed values are referenced, so it
// must not outlive the call it is made for).
class FormatArg {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Signed, Unsigned, Float, Double, Char, Char16, Text, Boxed };

  FormatArg() = default;
  FormatArg(std::nullptr_t) {}
  FormatArg(const Value& v) : m_kind(Kind::Boxed), m_boxed(&v) {}
  // Only a real bool: a pointer must not slip in through the pointer-to-bool conversion.
  template <std::same_as<bool> B>
  FormatArg(B v) : m_kind(Kind::Bool), m_bool(v) {}
  FormatArg(char v) : m_kind(Kind::Char), m_char(v) {}
  FormatArg(char16_t v) : m_kind(Kind::Char16), m_char16(v) {}
  FormatArg(float v) : m_kind(Kind::Float), m_float(v) {}
  FormatArg(double v) : m_kind(Kind::Double), m_double(v) {}
  FormatArg(std::string_view v) : m_kind(Kind::Text), m_text(v) {}
  FormatArg(const std::string& v) : m_kind(Kind::Text), m_text(v) {}
  FormatArg(const char* v) : m_kind(v ? Kind::Text : Kind::Null), m_text(v ? std::string_view(v) : std::string_view()) {}

  template <std::signed_integral T>
    requires(!std::same_as<T, char> && !std::same_as<T, wchar_t>)
  FormatArg(T v) : m_kind(Kind::Signed), m_bits(sizeof(T) * 8), m_signed(v) {}

  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>)
  FormatArg(T v) : m_kind(Kind::Unsigned), m_bits(sizeof(T) * 8), m_unsigned(v) {}

  // An enumeration is written as its underlying integer.
  template <class E>
    requires std::is_enum_v<E>
  FormatArg(E e) : FormatArg(static_cast<std::underlying_type_t<E>>(e)) {}

  Kind GetKind() const { return m_kind; }
  // The argument boxed with its own type (a char becomes a one-character string).
  Value ToValue() const;
  // Appends the argument formatted with a specifier (empty: the default text).
  void AppendTo(std::string& out, std::string_view specifier) const;

 private:
  Kind m_kind = Kind::Null;
  std::uint8_t m_bits = 0;  // width of an integer argument
  union {
    bool m_bool;
    char m_char;
    char16_t m_char16;
    float m_float;
    double m_double;
    std::int64_t m_signed;
    std::uint64_t m_unsigned = 0;
    const Value* m_boxed;
  };
  std::string_view m_text;
};

// Appends the formatted text to out; the core that every form below calls.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args);

std::string StringFormat(std::string_view format, std::span<const FormatArg> args);
std::string StringFormat(std::string_view format, const std::vector<Value>& args);

template <class... Args>
std::string StringFormat(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return StringFormat(format, std::span<const FormatArg>());
  } else {
    const FormatArg boxed[] = {FormatArg(args)...};
    return StringFormat(format, std::span<const FormatArg>(boxed));
  }
}

// The shortest text that reads back to the same value, in the platform's style: "0.1", "-0",
// "1E+20", "1.5E-05", "NaN", "Infinity", "-Infinity". Exponent form below 1E-04, and when the integer
// part needs more digits than both the shortest digits and 15 (double) or 7 (float).
std::string DoubleToString(double value);
std::string FloatToString(float value);

}  // namespace kx
