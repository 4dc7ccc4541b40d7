#pragma once
// Conversions of texts and boxed values (as they come out of tables and custom messages) with a
// default for missing input. The rules that matter:
// - Text forms: a missing (nullopt) or empty text gives the default; a text that does not parse gives
//   0, not the default. Parsing is the platform's standard decimal parsing: surrounding white space
//   and a leading sign allowed, and for floats a fraction and an exponent; a value outside the
//   type's range does not parse (so gives 0; a float too small to represent reads as 0).
// - Value forms: a null value gives the default; a string value goes through the text form with
//   default 0 (false); any other value is converted by value: bool -> 1/0, integers range-checked,
//   floats rounded to the nearest integer with halves to even. Out of range: OverflowException; a
//   value that is not a number (an object; a character to a float): InvalidCastException.
// The Value forms take exactly a kx::Value, so a text literal always picks the text form.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Value.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace kx {

class GameConvert {
 public:
  using Text = std::optional<std::string_view>;

  // The value's text form; the empty string for a null value.
  static std::string StringConvert(const Value& value);

  // "1" and any casing of "true" are true; every other text is false.
  static bool BoolConvert(Text value, bool defaultValue);
  template <std::same_as<Value> V>
  static bool BoolConvert(const V& value, bool defaultValue) {
    return value.IsNull() ? defaultValue : BoolConvert(Text(value.ToString()), false);
  }
  static bool BoolConvert(int value) { return value != 0; }

  static int IntConvert(Text value, int defaultValue);
  template <std::same_as<Value> V>
  static int IntConvert(const V& value, int defaultValue) {
    return IntFromValue(value, defaultValue);
  }
  static int IntConvert(float value);
  static int IntConvert(double value);
  static int IntConvert(std::int64_t value);
  static int IntConvert(int value) { return value; }

  static std::int64_t LongConvert(Text value, std::int64_t defaultValue);
  template <std::same_as<Value> V>
  static std::int64_t LongConvert(const V& value, std::int64_t defaultValue) {
    return LongFromValue(value, defaultValue);
  }
  static std::int64_t LongConvert(int value) { return value; }
  static std::int64_t LongConvert(std::int64_t value) { return value; }
  static std::int64_t LongConvert(float value);
  static std::int64_t LongConvert(double value);

  static float FloatConvert(Text value, float defaultValue);
  template <std::same_as<Value> V>
  static float FloatConvert(const V& value, float defaultValue) {
    return FloatFromValue(value, defaultValue);
  }
  static float FloatConvert(int value) { return static_cast<float>(value); }
  static float FloatConvert(std::int64_t value) { return static_cast<float>(value); }
  static float FloatConvert(double value);
  static float FloatConvert(float value) { return value; }

  static double DoubleConvert(Text value, double defaultValue);
  template <std::same_as<Value> V>
  static double DoubleConvert(const V& value, double defaultValue) {
    return DoubleFromValue(value, defaultValue);
  }
  static double DoubleConvert(int value) { return value; }
  static double DoubleConvert(float value) { return value; }
  static double DoubleConvert(std::int64_t value) { return static_cast<double>(value); }
  static double DoubleConvert(double value) { return value; }

  // Zero for a missing or empty text and for anything but exactly three pieces; a piece that does
  // not parse is 0.
  static engine::Vector3 Vector3Convert(Text value, char split);
  static engine::Vector3 Vector3Convert(std::span<const std::string> value);
  // Four pieces as red, green, blue, alpha (0 to 1, not scaled); white otherwise.
  static engine::Color ColorConvert(Text value, char split);
  // "#RRGGBB" (the first character is not looked at; anything after position 6 is ignored); black for
  // a missing or empty text. ArgumentOutOfRangeException below seven characters, FormatException for a
  // pair that is not two hexadecimal digits.
  static engine::Color ColorConvertFor16(Text str);
  // Every piece, empty ones included; an empty list for a missing or empty text.
  static std::vector<std::string> StringSplit(Text value, char split);

 private:
  static int IntFromValue(const Value& value, int defaultValue);
  static std::int64_t LongFromValue(const Value& value, std::int64_t defaultValue);
  static float FloatFromValue(const Value& value, float defaultValue);
  static double DoubleFromValue(const Value& value, double defaultValue);
};

}  // namespace kx
