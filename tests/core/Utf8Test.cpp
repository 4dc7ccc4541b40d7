/*
 * Checks UTF-8 encoding at the edges where the length changes: 0x7F is the last one-byte code,
 * 0x7FF the last of two bytes and 0x10FFFF the last of four. Surrogates and larger numbers become
 * U+FFFD.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Utf8.h"

namespace {

TEST(Utf8Test, EachCodePointTakesItsLengthAndWhatCannotBeWrittenBecomesTheReplacement) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  const Case cases[] = {
      {U'A', "A"},
      {0x7F, "\x7f"},
      {0x80, "\xc2\x80"},
      {0x7FF, "\xdf\xbf"},
      {0x800, "\xe0\xa0\x80"},
      {0xFF01, "\xef\xbc\x81"},
      {0x10000, "\xf0\x90\x80\x80"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0xD800, "\xef\xbf\xbd"},    // a lone surrogate half
      {0xDFFF, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},  // beyond Unicode
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::utf8::Of(c.c), c.bytes) << std::hex << static_cast<unsigned>(c.c);
  }
  std::string out = "x";
  // Append adds its bytes after the existing text, so the x stays in front.
  kx::utf8::Append(out, 0x3000);
  EXPECT_EQ(out, "x\xe3\x80\x80");
}

}  // namespace
