#pragma once
// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF) that never reads
// past size. RapidJSON's own validation reads continuation bytes without a bound, so the JSON and
// protobuf modules use this instead. Internal to the lualib modules.

#include <cstddef>
#include <cstdint>

namespace native::lualib {

// The length of the valid prefix: size when the whole text is valid.
inline std::size_t ValidUtf8Prefix(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    std::uint8_t low = 0x80, high = 0xbf;  // the allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      n = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 2;
      if (c == 0xe0) low = 0xa0;   // overlong
      if (c == 0xed) high = 0x9f;  // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 3;
      if (c == 0xf0) low = 0x90;   // overlong
      if (c == 0xf4) high = 0x8f;  // above U+10FFFF
    } else {
      return i;
    }
    if (size - i <= n) return i;
    if (p[i + 1] < low || p[i + 1] > high) return i;
    for (std::size_t k = 2; k <= n; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return i;
    }
    i += n + 1;
  }
  return size;
}

inline bool IsValidUtf8(const char* text, std::size_t size) { return ValidUtf8Prefix(text, size) == size; }

}  // namespace native::lualib
