/*
 * Turns HTML-style colour text into a Color and writes a Color back as hex. Both directions pass
 * through Color32, so channels are reduced to 8 bits on the way. A leading '#' selects hex
 * parsing, and other text is looked up in a fixed name table. The writers add no '#', so their
 * output needs one in front before it can be parsed again.
 */
#include "engine/math/ColorUtility.h"

#include <array>
#include <cstdint>

#include "engine/math/Color32.h"

namespace engine {
namespace {

struct NamedColor {
  std::string_view name;
  Color32 value;
};

// Names must be lower-case, because the lookup folds only the caller's text. The size must match
// the entries: a spare slot would have an empty name and match empty text.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"red", {255, 0, 0, 255}},       {"cyan", {0, 255, 255, 255}},     {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},  {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},  {"lime", {0, 255, 0, 255}},       {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}}, {"silver", {192, 192, 192, 255}}, {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},       {"orange", {255, 165, 0, 255}},   {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},    {"green", {0, 128, 0, 255}},      {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},      {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
}};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only a is folded, so b must already be lower-case. Folding covers ASCII letters and ignores the
// locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Takes at most 8 digits, which the caller must check: the loop fills v before the length is
// examined.
bool ParseHex(std::string_view digits, Color32& out) {
  std::array<int, 8> v{};
  for (std::size_t i = 0; i < digits.size(); ++i) {
    v[i] = HexValue(digits[i]);
    if (v[i] < 0) return false;
  }
  auto pair = [&](std::size_t i) { return static_cast<std::uint8_t>(v[i] * 16 + v[i + 1]); };
  // A single digit stands for itself twice, and d * 17 equals d * 16 + d: 'F' gives 255 and '8'
  // gives 136.
  auto doubled = [&](std::size_t i) { return static_cast<std::uint8_t>(v[i] * 17); };
  switch (digits.size()) {
    case 3: out = {doubled(0), doubled(1), doubled(2), 255}; return true;
    case 4: out = {doubled(0), doubled(1), doubled(2), doubled(3)}; return true;
    case 6: out = {pair(0), pair(2), pair(4), 255}; return true;
    case 8: out = {pair(0), pair(2), pair(4), pair(6)}; return true;
    default: return false;
  }
}

void AppendHex(std::string& out, std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // High half first: 200 is written as "C8".
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 0x0F]);
}

}  // namespace

bool ColorUtility::TryParseHtmlString(std::string_view text, Color& color) {
  Color32 parsed;
  if (!text.empty() && text.front() == '#') {
    const std::string_view digits = text.substr(1);
    // The length test has to stay first, since it keeps ParseHex from writing past its eight
    // slots.
    if (digits.size() > 8 || !ParseHex(digits, parsed)) return false;
    color = parsed;
    return true;
  }
  for (const NamedColor& named : kNamedColors) {
    if (EqualsIgnoreCase(text, named.name)) {
      color = named.value;
      return true;
    }
  }
  return false;
}

std::string ColorUtility::ToHtmlStringRGB(const Color& color) {
  const Color32 c(color);
  std::string out;
  AppendHex(out, c.r);
  AppendHex(out, c.g);
  AppendHex(out, c.b);
  return out;
}

std::string ColorUtility::ToHtmlStringRGBA(const Color& color) {
  std::string out = ToHtmlStringRGB(color);
  AppendHex(out, Color32(color).a);
  return out;
}

}  // namespace engine
