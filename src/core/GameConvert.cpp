/*
 * Turns texts and boxed values into numbers, booleans, vectors and colours. Numeric text goes
 * through parsers that trim, read one sign and must use up the whole text; on failure they return
 * false and leave the caller's result alone, which the public text forms turn into 0. For a boxed
 * number, null gives the default, a string goes back through the text form, and other kinds reach
 * a switch on the kind that converts or throws. Vectors and separated colours are split into
 * pieces that are fed to the float text form. No state is kept between calls.
 */
#include "core/GameConvert.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/Exceptions.h"

namespace kx {

namespace {

// Range bounds for rounded doubles. Both are powers of two and so exact as doubles, while
// 9223372036854775807 is not; that is why the upper test is "not below the power" rather than
// "above the maximum".
constexpr double kTwoPow31 = 2147483648.0;
constexpr double kTwoPow63 = 9223372036854775808.0;

[[noreturn]] void ThrowOverflow(const char* type) {
  throw OverflowException(std::string("Value was either too large or too small for an ") + type + ".");
}

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// NUL characters are dropped at the end only; a leading one stays and makes the parse fail. The
// result is a view into the caller's text, and a text of nothing but white space comes back empty,
// which the parsers reject.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsWhite(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits, within [-limitNegative, limitPositive].
bool ParseInteger(std::string_view text, std::uint64_t limitPositive, std::uint64_t limitNegative, bool& negative,
                  std::uint64_t& magnitude) {
  text = Trim(text);
  negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Reached by blank text and by a lone sign, neither of which is a number.
  if (text.empty()) return false;
  const std::uint64_t limit = negative ? limitNegative : limitPositive;
  magnitude = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the unsigned magnitude cannot wrap. With limit 2147483647 and
    // 214748364 read so far, a final 7 gives (2147483647 - 7) / 10 = 214748364 and passes; a final
    // 8 gives 214748363 and is refused. With the negative limit 2147483648 the 8 passes, so
    // -2147483648 parses.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  return true;
}

bool ParseInt32(std::string_view text, int& out) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(text, 2147483647u, 2147483648u, negative, magnitude)) return false;
  // Negates in 64 bits because a magnitude of 2147483648 has no positive int form.
  out = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

bool ParseInt64(std::string_view text, std::int64_t& out) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(text, 9223372036854775807u, 9223372036854775808u, negative, magnitude)) return false;
  // Negates while still unsigned, where wrapping is defined: for magnitude 9223372036854775808 the
  // result has the same bits, which convert to the smallest 64-bit value.
  out = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

// [sign] (digits [. digits] | . digits) [(e|E) [sign] digits]; false when out of the double range.
bool ParseDouble(std::string_view text, double& out) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::size_t pos = 0;
  std::size_t intDigits = 0, fracDigits = 0;
  // Examples: "123.4" gives 3, "0.5" gives 0 and "0.05" gives -1, so a non-zero number lies below
  // ten to this power and at or above a tenth of it.
  int leadingScale = 0;  // decimal position of the first non-zero digit (before the exponent)
  bool seenNonZero = false;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (text[pos] != '0' && !seenNonZero) seenNonZero = true;
    if (seenNonZero) ++leadingScale;
    ++pos;
    ++intDigits;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && IsDigit(text[pos])) {
      if (!seenNonZero) {
        if (text[pos] != '0') {
          seenNonZero = true;
        } else {
          --leadingScale;
        }
      }
      ++pos;
      ++fracDigits;
    }
  }
  // At least one digit is required on either side of the point: "5." and ".5" pass, "." does not.
  if (intDigits + fracDigits == 0) return false;
  long exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool expNegative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      expNegative = text[pos] == '-';
      ++pos;
    }
    if (pos >= text.size() || !IsDigit(text[pos])) return false;
    while (pos < text.size() && IsDigit(text[pos])) {
      // Stops accumulating once the exponent has reached 100000, so a long run of digits cannot
      // overflow it; the remaining digits are still consumed. Such an exponent is at most 999999.
      if (exponent < 100000) exponent = exponent * 10 + (text[pos] - '0');
      ++pos;
    }
    if (expNegative) exponent = -exponent;
  }
  if (pos != text.size()) return false;
  double value = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports both overflow and underflow with this one code, so the sign of the combined
  // scale decides. "1e400" has scale 1 + 400 and fails; "1e-400" has 1 - 400 and reads as zero.
  if (res.ec == std::errc::result_out_of_range) {
    // Too large fails; too small to represent reads as zero.
    if (seenNonZero && leadingScale + exponent > 0) return false;
    value = 0;
  } else if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
    return false;
  }
  // The sign was removed before from_chars ran, since it does not accept a leading plus, and is
  // put back here. "-0" therefore gives negative zero.
  out = negative ? -value : value;
  return true;
}

// The nearest float; beyond the float range (after rounding) the infinity of that sign.
float NearestFloat(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;  // FLT_MAX plus half its ulp
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // The bound itself counts as infinity: it is halfway between the largest float and the next
  // power of two, and a tie goes to the even side, which is the power.
  if (std::fabs(value) >= kRoundsToInfinity) return value > 0 ? std::numeric_limits<float>::infinity()
                                                               : -std::numeric_limits<float>::infinity();
  // Values above the largest float but under the halfway bound round down to it. They are handled
  // here because casting a double outside the float range is not defined.
  if (std::fabs(value) > kMax) return value > 0 ? std::numeric_limits<float>::max()
                                                : -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

bool ParseFloat(std::string_view text, float& out) {
  double value = 0;
  if (!ParseDouble(text, value)) return false;
  const float f = NearestFloat(value);
  // A text such as "1e39" is a valid double but too large for a float, so it counts as not parsed
  // and FloatConvert gives 0 for it.
  if (std::isinf(f)) return false;
  out = f;
  return true;
}

// Rounds to the nearest integer, halves to the even neighbour, whatever the FPU rounding mode.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  // Examples: 2.5 stays at 2 and 3.5 goes to 4; -2.5 has floor -3, which is odd, so it goes to -2.
  // An infinity makes diff NaN, both tests fail, and it is returned unchanged for the callers'
  // range checks to refuse.
  if (diff > 0.5 || (diff == 0.5 && std::fmod(floor, 2.0) != 0.0)) return floor + 1.0;
  return floor;
}

int RoundToInt32(double value) {
  if (std::isnan(value)) ThrowOverflow("Int32");
  const double r = RoundHalfEven(value);
  // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5
  // becomes 2147483648 and throws. The test must come before the cast, which is undefined for a
  // value that does not fit.
  if (r < -kTwoPow31 || r >= kTwoPow31) ThrowOverflow("Int32");
  return static_cast<int>(r);
}

std::int64_t RoundToInt64(double value) {
  if (std::isnan(value)) ThrowOverflow("Int64");
  const double r = RoundHalfEven(value);
  if (r < -kTwoPow63 || r >= kTwoPow63) ThrowOverflow("Int64");
  return static_cast<std::int64_t>(r);
}

[[noreturn]] void ThrowNotConvertible(const Value& value) {
  throw InvalidCastException("Unable to cast object of type '" + value.ToString() + "' to type 'IConvertible'.");
}

[[noreturn]] void ThrowCharCast(const char* target) {
  throw InvalidCastException(std::string("Invalid cast from 'Char' to '") + target + "'.");
}

// The general conversion to a 64-bit integer with the range of the target; `type` names it in errors.
std::int64_t IntegerFromValue(const Value& value, std::int64_t min, std::int64_t max, const char* type) {
  const auto check = [&](auto v) -> std::int64_t {
    using T = decltype(v);
    if constexpr (std::is_signed_v<T>) {
      if (static_cast<std::int64_t>(v) < min || static_cast<std::int64_t>(v) > max) ThrowOverflow(type);
    } else {
      // Compares as unsigned, because casting a large 64-bit value first would make it negative
      // and let it slip under max. No lower test is needed, as min is not above zero.
      if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(max)) ThrowOverflow(type);
    }
    return static_cast<std::int64_t>(v);
  };
  const bool is32 = max == std::numeric_limits<std::int32_t>::max();
  switch (value.Kind()) {
    case ValueKind::Bool: return value.Get<bool>() ? 1 : 0;
    case ValueKind::Int8: return value.Get<std::int8_t>();
    case ValueKind::UInt8: return value.Get<std::uint8_t>();
    case ValueKind::Int16: return value.Get<std::int16_t>();
    case ValueKind::UInt16: return value.Get<std::uint16_t>();
    case ValueKind::Char: return value.Get<char16_t>();
    case ValueKind::Int32: return value.Get<std::int32_t>();
    case ValueKind::UInt32: return check(value.Get<std::uint32_t>());
    case ValueKind::Int64: return check(value.Get<std::int64_t>());
    case ValueKind::UInt64: return check(value.Get<std::uint64_t>());
    case ValueKind::Float: {
      const double d = value.Get<float>();
      return is32 ? RoundToInt32(d) : RoundToInt64(d);
    }
    case ValueKind::Double: {
      const double d = value.Get<double>();
      return is32 ? RoundToInt32(d) : RoundToInt64(d);
    }
    default: ThrowNotConvertible(value);
  }
}

// The general conversion to a float type (the char has no numeric conversion to one).
double FloatingFromValue(const Value& value, const char* type) {
  switch (value.Kind()) {
    // The throw helpers never return, so these cases need no break.
    case ValueKind::Char: ThrowCharCast(type);
    case ValueKind::Object:
    case ValueKind::String:
    case ValueKind::Null: ThrowNotConvertible(value);
    default: return value.ToDouble();
  }
}

// White space alone is not missing: it goes on to the parser, fails there and gives 0 instead of
// the default.
bool Missing(const GameConvert::Text& value) { return !value || value->empty(); }

// Gives one piece more than there are separators: "1,,2" gives three with an empty middle, and
// "1,2," ends with an empty one. An empty text would give one empty piece, so callers test Missing
// first.
std::vector<std::string> Split(std::string_view text, char split) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(split, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller guarantees that at + 1 is inside the text. "80" is 8 * 16 + 0 = 128, giving about
// 0.502; "FF" gives exactly 1.
float HexByte(std::string_view text, std::size_t at) {
  const int high = HexDigit(text[at]);
  const int low = HexDigit(text[at + 1]);
  if (high < 0 || low < 0) {
    throw FormatException("Could not find any recognizable digits in '" + std::string(text.substr(at, 2)) + "'.");
  }
  return static_cast<float>(high * 16 + low) / 255.0f;
}

}  // namespace

std::string GameConvert::StringConvert(const Value& value) { return value.IsNull() ? std::string() : value.ToString(); }

bool GameConvert::BoolConvert(Text value, bool defaultValue) {
  if (Missing(value)) return defaultValue;
  if (*value == "1") return true;
  // The length test keeps the loop inside the text. Nothing is trimmed, so " true" is false,
  // unlike numbers, where surrounding white space is allowed.
  if (value->size() != 4) return false;
  static constexpr char kTrue[] = "true";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = (*value)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kTrue[i]) return false;
  }
  return true;
}

int GameConvert::IntConvert(Text value, int defaultValue) {
  if (Missing(value)) return defaultValue;
  int result = 0;
  return ParseInt32(*value, result) ? result : 0;
}

int GameConvert::IntConvert(float value) { return RoundToInt32(value); }

int GameConvert::IntConvert(double value) { return RoundToInt32(value); }

int GameConvert::IntConvert(std::int64_t value) {
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) ThrowOverflow("Int32");
  return static_cast<int>(value);
}

std::int64_t GameConvert::LongConvert(Text value, std::int64_t defaultValue) {
  if (Missing(value)) return defaultValue;
  std::int64_t result = 0;
  return ParseInt64(*value, result) ? result : 0;
}

std::int64_t GameConvert::LongConvert(float value) { return RoundToInt64(value); }

std::int64_t GameConvert::LongConvert(double value) { return RoundToInt64(value); }

float GameConvert::FloatConvert(Text value, float defaultValue) {
  if (Missing(value)) return defaultValue;
  float result = 0;
  return ParseFloat(*value, result) ? result : 0.0f;
}

float GameConvert::FloatConvert(double value) { return NearestFloat(value); }

double GameConvert::DoubleConvert(Text value, double defaultValue) {
  if (Missing(value)) return defaultValue;
  double result = 0;
  return ParseDouble(*value, result) ? result : 0.0;
}

int GameConvert::IntFromValue(const Value& value, int defaultValue) {
  if (value.IsNull()) return defaultValue;
  // Strings must leave here, since IntegerFromValue throws for them. The caller's default is not
  // passed on: with default 5, a null value gives 5 but an empty string gives 0.
  if (value.IsString()) return IntConvert(Text(value.Get<std::string>()), 0);
  return static_cast<int>(
      IntegerFromValue(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), "Int32"));
}

std::int64_t GameConvert::LongFromValue(const Value& value, std::int64_t defaultValue) {
  if (value.IsNull()) return defaultValue;
  if (value.IsString()) return LongConvert(Text(value.Get<std::string>()), 0);
  return IntegerFromValue(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                          "Int64");
}

float GameConvert::FloatFromValue(const Value& value, float defaultValue) {
  if (value.IsNull()) return defaultValue;
  if (value.IsString()) return FloatConvert(Text(value.Get<std::string>()), 0.0f);
  // 64-bit integers convert in one rounding: through double they would round twice.
  switch (value.Kind()) {
    case ValueKind::Float: return value.Get<float>();
    // For example, 18014399583223809 lies just above the midpoint of two floats and rounds up; as
    // a double it would first drop to the midpoint, then round down to the even neighbour.
    case ValueKind::Int64: return static_cast<float>(value.Get<std::int64_t>());
    case ValueKind::UInt64: return static_cast<float>(value.Get<std::uint64_t>());
    default: return NearestFloat(FloatingFromValue(value, "Single"));
  }
}

double GameConvert::DoubleFromValue(const Value& value, double defaultValue) {
  if (value.IsNull()) return defaultValue;
  if (value.IsString()) return DoubleConvert(Text(value.Get<std::string>()), 0.0);
  return FloatingFromValue(value, "Double");
}

engine::Vector3 GameConvert::Vector3Convert(Text value, char split) {
  if (Missing(value)) return engine::Vector3::Zero();
  const std::vector<std::string> pieces = Split(*value, split);
  // The explicit span selects the overload for ready-made pieces, where the count is checked. The
  // pieces stay alive in this function while the float conversions view them.
  return Vector3Convert(std::span<const std::string>(pieces));
}

engine::Vector3 GameConvert::Vector3Convert(std::span<const std::string> value) {
  if (value.size() != 3) return engine::Vector3::Zero();
  return {FloatConvert(Text(value[0]), 0.0f), FloatConvert(Text(value[1]), 0.0f), FloatConvert(Text(value[2]), 0.0f)};
}

engine::Color GameConvert::ColorConvert(Text value, char split) {
  if (Missing(value)) return engine::Color::White();
  const std::vector<std::string> pieces = Split(*value, split);
  if (pieces.size() != 4) return engine::Color::White();
  return {FloatConvert(Text(pieces[0]), 0.0f), FloatConvert(Text(pieces[1]), 0.0f),
          FloatConvert(Text(pieces[2]), 0.0f), FloatConvert(Text(pieces[3]), 0.0f)};
}

engine::Color GameConvert::ColorConvertFor16(Text str) {
  if (Missing(str)) return engine::Color::Black();
  const std::string_view text = *str;
  // The last pair is read at positions 5 and 6, so seven characters are the least that keeps
  // HexByte within the text.
  if (text.size() < 7) {
    throw ArgumentOutOfRangeException("Index and length must refer to a location within the string.", "length");
  }
  return {HexByte(text, 1), HexByte(text, 3), HexByte(text, 5), 1.0f};
}

std::vector<std::string> GameConvert::StringSplit(Text value, char split) {
  if (Missing(value)) return {};
  return Split(*value, split);
}

}  // namespace kx
