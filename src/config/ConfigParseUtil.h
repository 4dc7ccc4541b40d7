#pragma once
// Parsers of list and vector texts found in table cells ("1,2,3", "0.5|1|2"). The separator is one
// UTF-16 character (matched as its UTF-8 form). Pieces are parsed strictly: one that does not parse
// (an empty piece included) throws FormatException.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math/Vector3.h"

namespace kx {

class ConfigParseUtil {
 public:
  // None for an empty text.
  static std::optional<std::vector<std::int32_t>> ParseIntArray(std::string_view str, char16_t spliter);
  static std::optional<std::vector<float>> ParseFloatArray(std::string_view str, char16_t spliter);
  // Zero for an empty text; pieces 0..2 are x, y, z (missing ones 0); later pieces are not read.
  static engine::Vector3 ParseVec3(std::string_view str, char16_t spliter);
};

}  // namespace kx
