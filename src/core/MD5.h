#pragma once
// MD5 (RFC 1321) of a text's UTF-8 bytes, as 32 lower-case hexadecimal digits.

#include <optional>
#include <string>
#include <string_view>

namespace kx {

class MD5 {
 public:
  // A missing text throws ArgumentNullException. The text is hashed as the bytes it holds (kxrt's
  // strings are UTF-8 already).
  static std::string MD5UTF8String(std::optional<std::string_view> strContent);
};

}  // namespace kx
