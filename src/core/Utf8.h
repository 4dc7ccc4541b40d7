#pragma once
// UTF-8 encoding of single code points, for the places that build text from UTF-16 units or code
// points (boxed chars, formatting, full-width folding, separators).

#include <string>

namespace kx::utf8 {

// Appends the bytes of `c` in the UTF-8 scheme as they are, a surrogate too, for readers that must
// write what a peer's decoder writes. `c` must be at most U+10FFFF.
inline void AppendUnchecked(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Appends the UTF-8 form of `c`. A surrogate (a lone UTF-16 half) or a value beyond U+10FFFF cannot
// be written in UTF-8 and becomes U+FFFD.
inline void Append(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  AppendUnchecked(out, c);
}

inline std::string Of(char32_t c) {
  std::string out;
  Append(out, c);
  return out;
}

}  // namespace kx::utf8
