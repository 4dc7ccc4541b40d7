#pragma once
// The number and boolean texts of table cells: plain decimal notation with surrounding white space
// and a leading sign allowed ("  -12 ", "+3.5e2"); no thousands separators, no hexadecimal, no
// "Infinity"/"NaN". A value outside the type's range does not parse. Each TryParse leaves `out`
// untouched and answers false when the text does not parse.
//
// The const char* forms read a NUL-terminated cell as the XML parser leaves it, in one pass without
// measuring it first; for the same text they answer exactly as the string_view forms do.

#include <cstdint>
#include <string_view>

namespace kx {

class ConfigText {
 public:
  static bool TryParseInt32(std::string_view text, std::int32_t& out);
  static bool TryParseInt64(std::string_view text, std::int64_t& out);
  // "-0" is zero; any other negative text does not parse.
  static bool TryParseUInt32(std::string_view text, std::uint32_t& out);
  static bool TryParseUInt64(std::string_view text, std::uint64_t& out);
  // [sign] (digits [. digits] | . digits) [(e|E) [sign] digits], rounded to nearest.
  static bool TryParseFloat(std::string_view text, float& out);
  static bool TryParseDouble(std::string_view text, double& out);
  // "True" or "False" in any letter case.
  static bool TryParseBool(std::string_view text, bool& out);

  static bool TryParseInt32(const char* text, std::int32_t& out);
  static bool TryParseInt64(const char* text, std::int64_t& out);
  static bool TryParseUInt32(const char* text, std::uint32_t& out);
  static bool TryParseUInt64(const char* text, std::uint64_t& out);
  static bool TryParseFloat(const char* text, float& out);
  static bool TryParseDouble(const char* text, double& out);
  static bool TryParseBool(const char* text, bool& out);

  static std::string_view Trim(std::string_view text);
};

}  // namespace kx
