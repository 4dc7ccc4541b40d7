#include "config/ConfigText.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace kx {

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where a cell ends: at a known end, or at its terminating NUL. Every parser below is written once
// against these, so the two forms cannot drift apart.
struct EndsAt {
  const char* end;
  bool At(const char* p) const { return p == end; }
};
struct EndsAtNul {
  bool At(const char* p) const { return *p == '\0'; }
};

template <class Stop>
const char* SkipWhite(const char* p, Stop stop) {
  while (!stop.At(p) && IsWhite(*p)) ++p;
  return p;
}

// Nothing but white space up to the end.
template <class Stop>
bool OnlyWhiteLeft(const char* p, Stop stop) {
  return stop.At(SkipWhite(p, stop));
}

// [white] [sign] digits [white] within [-limitNegative, limitPositive].
template <class Stop>
bool ParseInteger(const char* p, Stop stop, std::uint64_t limitPositive, std::uint64_t limitNegative, bool& negative,
                  std::uint64_t& magnitude) {
  p = SkipWhite(p, stop);
  negative = false;
  if (!stop.At(p) && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const std::uint64_t limit = negative ? limitNegative : limitPositive;
  std::uint64_t value = 0;
  const char* const first = p;
  // Nineteen digits always fit in 64 bits: only longer texts need the check at every digit.
  while (!stop.At(p) && IsDigit(*p) && p - first < 19) value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
  if (value > limit) return false;
  while (!stop.At(p) && IsDigit(*p)) {
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    if (digit > limit || value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
    ++p;
  }
  if (p == first || !OnlyWhiteLeft(p, stop)) return false;
  magnitude = value;
  return true;
}

template <class I, class Stop>
bool ParseSigned(const char* p, Stop stop, I& out) {
  using Limits = std::numeric_limits<I>;
  bool negative = false;
  std::uint64_t magnitude = 0;
  const auto positive = static_cast<std::uint64_t>(Limits::max());
  if (!ParseInteger(p, stop, positive, positive + 1, negative, magnitude)) return false;
  // Two's complement of the magnitude is the negative value, also for the minimum.
  out = static_cast<I>(negative ? 0 - magnitude : magnitude);
  return true;
}

template <class U, class Stop>
bool ParseUnsigned(const char* p, Stop stop, U& out) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(p, stop, std::numeric_limits<U>::max(), 0, negative, magnitude)) return false;
  out = static_cast<U>(magnitude);
  return true;
}

// Powers of ten that both floating types hold exactly (float up to 1e10, double up to 1e22).
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

template <class F>
struct ExactLimits;
template <>
struct ExactLimits<float> {
  static constexpr std::uint64_t kMantissa = std::uint64_t{1} << 24;
  static constexpr int kPower = 10;
};
template <>
struct ExactLimits<double> {
  static constexpr std::uint64_t kMantissa = std::uint64_t{1} << 53;
  static constexpr int kPower = 22;
};

// Checks the grammar itself (from_chars would also take "inf", "nan" and hexadecimal forms), which
// also finds the number's end, then lets from_chars round what lies between. Most cells are short
// decimals: when the digits make an integer the type holds exactly and the power of ten is exact
// too, one multiplication or division rounds correctly, so it gives what from_chars gives.
template <class F, class Stop>
bool ParseFloating(const char* p, Stop stop, F& out) {
  p = SkipWhite(p, stop);
  if (!stop.At(p) && *p == '+') ++p;  // from_chars takes '-' only
  const char* const body = p;
  const bool negative = !stop.At(p) && *p == '-';
  if (negative) ++p;
  std::size_t digits = 0;
  std::uint64_t mantissa = 0;  // of the first 19 digits
  int scale = 0;               // digits after the point among them
  while (!stop.At(p) && IsDigit(*p)) {
    if (digits < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    ++p, ++digits;
  }
  if (!stop.At(p) && *p == '.') {
    ++p;
    while (!stop.At(p) && IsDigit(*p)) {
      if (digits < 19) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0'), ++scale;
      ++p, ++digits;
    }
  }
  if (digits == 0) return false;
  int exponent = 0;
  if (!stop.At(p) && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negativeExponent = !stop.At(p) && *p == '-';
    if (!stop.At(p) && (*p == '+' || *p == '-')) ++p;
    if (stop.At(p) || !IsDigit(*p)) return false;
    while (!stop.At(p) && IsDigit(*p)) {
      if (exponent < 10000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (negativeExponent) exponent = -exponent;
  }
  const char* const end = p;
  if (!OnlyWhiteLeft(end, stop)) return false;
  const int power = exponent - scale;
  if (digits <= 19 && mantissa <= ExactLimits<F>::kMantissa && power >= -ExactLimits<F>::kPower &&
      power <= ExactLimits<F>::kPower) {
    F value = static_cast<F>(mantissa);
    const F ten = static_cast<F>(kPowersOfTen[power < 0 ? -power : power]);
    value = power < 0 ? value / ten : value * ten;
    out = negative ? -value : value;
    return true;
  }
  F value{};
  const auto result = std::from_chars(body, end, value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != end) return false;
  out = value;
  return true;
}

// "true"/"false" in any case, with white space around.
template <class Stop>
bool ParseBool(const char* p, Stop stop, bool& out) {
  p = SkipWhite(p, stop);
  auto matchIgnoreCase = [&](const char* word) {  // word in lower case
    const char* q = p;
    for (; *word != '\0'; ++word, ++q) {
      if (stop.At(q)) return static_cast<const char*>(nullptr);
      const char c = (*q >= 'A' && *q <= 'Z') ? static_cast<char>(*q - 'A' + 'a') : *q;
      if (c != *word) return static_cast<const char*>(nullptr);
    }
    return q;
  };
  if (const char* end = matchIgnoreCase("true"); end != nullptr && OnlyWhiteLeft(end, stop)) {
    out = true;
    return true;
  }
  if (const char* end = matchIgnoreCase("false"); end != nullptr && OnlyWhiteLeft(end, stop)) {
    out = false;
    return true;
  }
  return false;
}

EndsAt EndOf(std::string_view text) { return EndsAt{text.data() + text.size()}; }

}  // namespace

std::string_view ConfigText::Trim(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

bool ConfigText::TryParseInt32(std::string_view text, std::int32_t& out) {
  return ParseSigned(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseInt64(std::string_view text, std::int64_t& out) {
  return ParseSigned(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseUInt32(std::string_view text, std::uint32_t& out) {
  return ParseUnsigned(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseUInt64(std::string_view text, std::uint64_t& out) {
  return ParseUnsigned(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseFloat(std::string_view text, float& out) {
  return ParseFloating(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseDouble(std::string_view text, double& out) {
  return ParseFloating(text.data(), EndOf(text), out);
}
bool ConfigText::TryParseBool(std::string_view text, bool& out) { return ParseBool(text.data(), EndOf(text), out); }

bool ConfigText::TryParseInt32(const char* text, std::int32_t& out) { return ParseSigned(text, EndsAtNul{}, out); }
bool ConfigText::TryParseInt64(const char* text, std::int64_t& out) { return ParseSigned(text, EndsAtNul{}, out); }
bool ConfigText::TryParseUInt32(const char* text, std::uint32_t& out) {
  return ParseUnsigned(text, EndsAtNul{}, out);
}
bool ConfigText::TryParseUInt64(const char* text, std::uint64_t& out) {
  return ParseUnsigned(text, EndsAtNul{}, out);
}
bool ConfigText::TryParseFloat(const char* text, float& out) { return ParseFloating(text, EndsAtNul{}, out); }
bool ConfigText::TryParseDouble(const char* text, double& out) { return ParseFloating(text, EndsAtNul{}, out); }
bool ConfigText::TryParseBool(const char* text, bool& out) { return ParseBool(text, EndsAtNul{}, out); }

}  // namespace kx
