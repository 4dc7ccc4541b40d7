#include "config/ConfigText.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace kx {

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// [sign] digits within [-limitNegative, limitPositive], after trimming.
bool ParseInteger(std::string_view text, std::uint64_t limitPositive, std::uint64_t limitNegative, bool& negative,
                  std::uint64_t& magnitude) {
  text = ConfigText::Trim(text);
  negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  const std::uint64_t limit = negative ? limitNegative : limitPositive;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (digit > limit || value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  magnitude = value;
  return true;
}

template <class I>
bool ParseSigned(std::string_view text, I& out) {
  using Limits = std::numeric_limits<I>;
  bool negative = false;
  std::uint64_t magnitude = 0;
  const auto positive = static_cast<std::uint64_t>(Limits::max());
  if (!ParseInteger(text, positive, positive + 1, negative, magnitude)) return false;
  // Two's complement of the magnitude is the negative value, also for the minimum.
  out = static_cast<I>(negative ? 0 - magnitude : magnitude);
  return true;
}

template <class U>
bool ParseUnsigned(std::string_view text, U& out) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (!ParseInteger(text, std::numeric_limits<U>::max(), 0, negative, magnitude)) return false;
  out = static_cast<U>(magnitude);
  return true;
}

// Checks the grammar itself (from_chars would also take "inf", "nan" and hexadecimal forms), then
// lets from_chars round.
template <class F>
bool ParseFloating(std::string_view text, F& out) {
  text = ConfigText::Trim(text);
  std::string_view body = text;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);  // from_chars takes '-' only
  std::string_view rest = body;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  std::size_t pos = 0, digits = 0;
  while (pos < rest.size() && IsDigit(rest[pos])) ++pos, ++digits;
  if (pos < rest.size() && rest[pos] == '.') {
    ++pos;
    while (pos < rest.size() && IsDigit(rest[pos])) ++pos, ++digits;
  }
  if (digits == 0) return false;
  if (pos < rest.size() && (rest[pos] == 'e' || rest[pos] == 'E')) {
    ++pos;
    if (pos < rest.size() && (rest[pos] == '+' || rest[pos] == '-')) ++pos;
    if (pos >= rest.size() || !IsDigit(rest[pos])) return false;
    while (pos < rest.size() && IsDigit(rest[pos])) ++pos;
  }
  if (pos != rest.size()) return false;
  F value{};
  const auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
  out = value;
  return true;
}

}  // namespace

std::string_view ConfigText::Trim(std::string_view text) {
  while (!text.empty() && IsWhite(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhite(text.back())) text.remove_suffix(1);
  return text;
}

bool ConfigText::TryParseInt32(std::string_view text, std::int32_t& out) { return ParseSigned(text, out); }
bool ConfigText::TryParseInt64(std::string_view text, std::int64_t& out) { return ParseSigned(text, out); }
bool ConfigText::TryParseUInt32(std::string_view text, std::uint32_t& out) { return ParseUnsigned(text, out); }
bool ConfigText::TryParseUInt64(std::string_view text, std::uint64_t& out) { return ParseUnsigned(text, out); }
bool ConfigText::TryParseFloat(std::string_view text, float& out) { return ParseFloating(text, out); }
bool ConfigText::TryParseDouble(std::string_view text, double& out) { return ParseFloating(text, out); }

bool ConfigText::TryParseBool(std::string_view text, bool& out) {
  text = Trim(text);
  auto equalsIgnoreCase = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
      if (c != b[i]) return false;
    }
    return true;
  };
  if (equalsIgnoreCase(text, "true")) {
    out = true;
    return true;
  }
  if (equalsIgnoreCase(text, "false")) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace kx
