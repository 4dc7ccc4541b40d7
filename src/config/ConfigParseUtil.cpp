/*
 * Text is cut at every separator and each piece goes through ConfigText's strict parsers, whose
 * failure becomes an exception here. A bad piece therefore ends the whole call, and no partly
 * filled list is returned.
 */
#include "config/ConfigParseUtil.h"

#include <string>

#include "config/ConfigText.h"
#include "core/Utf8.h"
#include "engine/core/Exceptions.h"

namespace kx {

namespace {

// Gives one piece more than there are separators, empty ones included: "1,,2" yields "1", "" and
// "2". The pieces are views into the text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char16_t spliter) {
  const std::string separator = utf8::Of(spliter);
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    // Steps by the encoded size, since a separator beyond ASCII takes two or three bytes.
    start = at + separator.size();
  }
}

[[noreturn]] void ThrowFormat(std::string_view piece) {
  throw engine::FormatException("Input string was not in a correct format: '" + std::string(piece) + "'");
}

// White space around the number is accepted, but a value out of range throws, such as
// "2147483648".
std::int32_t ToInt(std::string_view piece) {
  std::int32_t value = 0;
  if (!ConfigText::TryParseInt32(piece, value)) ThrowFormat(piece);
  return value;
}

float ToFloat(std::string_view piece) {
  float value = 0.0f;
  if (!ConfigText::TryParseFloat(piece, value)) ThrowFormat(piece);
  return value;
}

}  // namespace

std::optional<std::vector<std::int32_t>> ConfigParseUtil::ParseIntArray(std::string_view str, char16_t spliter) {
  // Needed because Split turns an empty text into one empty piece, which would throw.
  if (str.empty()) return std::nullopt;
  std::vector<std::int32_t> out;
  for (std::string_view piece : Split(str, spliter)) out.push_back(ToInt(piece));
  return out;
}

std::optional<std::vector<float>> ConfigParseUtil::ParseFloatArray(std::string_view str, char16_t spliter) {
  if (str.empty()) return std::nullopt;
  std::vector<float> out;
  for (std::string_view piece : Split(str, spliter)) out.push_back(ToFloat(piece));
  return out;
}

engine::Vector3 ConfigParseUtil::ParseVec3(std::string_view str, char16_t spliter) {
  engine::Vector3 v;
  if (str.empty()) return v;
  const std::vector<std::string_view> pieces = Split(str, spliter);
  // Only pieces that are used get converted: "1,2,3,x" gives (1, 2, 3), while "1,,3" throws at y.
  if (pieces.size() > 0) v.x = ToFloat(pieces[0]);
  if (pieces.size() > 1) v.y = ToFloat(pieces[1]);
  if (pieces.size() > 2) v.z = ToFloat(pieces[2]);
  return v;
}

}  // namespace kx
