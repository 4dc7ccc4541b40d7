/*
 * Checks a formatter that fills numbered placeholders, each with an optional width and specifier,
 * as in {0,-4:F1}. Tables pair a produced text with the expected one; further tests cover
 * malformed formats, which must throw, and number texts that must read back to the same value.
 * Arguments are passed directly or boxed as Value, and either way their own kind decides how they
 * are written.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/StringFormat.h"
#include "core/Value.h"

namespace {

using kx::StringFormat;
using kx::Value;

TEST(StringFormatTest, PlaceholdersAlignmentAndEscapes) {
  struct Case {
    std::string got;
    const char* want;
  };
  // A positive width pads on the left and a negative one on the right, after the specifier has
  // been applied: 2.25 with F1 gives 2.2, then width -4 adds one space behind it. The accented
  // word has five bytes but three code points, so width 4 adds one space. Three opening braces
  // read as a literal brace and the start of a placeholder, and a null argument writes nothing.
  const Case cases[] = {
      {StringFormat("Duplicated singlton({0}) in scene", "Audio"), "Duplicated singlton(Audio) in scene"},
      {StringFormat("{1}-{0}-{1}", 1, "b"), "b-1-b"},
      {StringFormat("[{0,5}][{0,-5}][{0,2}]", 42), "[   42][42   ][42]"},
      {StringFormat("[{0,-4:F1}]", 2.25), "[2.2 ]"},
      {StringFormat("[{0 , 3 }]", 7), "[  7]"},
      {StringFormat("{{{0}}} {{}}", "x"), "{x} {}"},
      {StringFormat("[{0,4}]", "\xC3\xA9t\xC3\xA9"), "[ \xC3\xA9t\xC3\xA9]"},  // pads by code points
      {StringFormat("{0}{1}{2}", true, false, nullptr), "TrueFalse"},
      {StringFormat("{0}{1}", 'c', u'\u00e9'), "c\xC3\xA9"},
      {StringFormat("{0:F2}", "text"), "text"},  // a string ignores the specifier
      {StringFormat("no items"), "no items"},
  };
  // One side is a std::string, so this compares the characters and not two pointers.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Precision means something different for each letter: decimals for F, N, P and E, least digits
// without the sign for D and X (-42 with D5 gives -00042), and significant digits for G. The
// letter's case carries over to hex digits and to the exponent mark.
TEST(StringFormatTest, NumericSpecifiers) {
  struct Case {
    std::string got;
    const char* want;
  };
  // 1.005 is stored slightly below its decimal value, so F2 gives 1.00, while 2.5 and 3.5 are
  // exact ties and go to the even 2 and 4. Negative hex shows the two's complement at the
  // argument's own width: FE for an 8-bit -2, eight Fs for an int -1, sixteen for a 64-bit one.
  // The exponent has at least three digits with E but two with G. Without a specifier the shortest
  // text that reads back is used, so 0.1 stays short while 0.1 + 0.2 needs 17 digits.
  const Case cases[] = {
      // Fixed and grouped: exact value of the binary number, ties to even.
      {StringFormat("{0:F2}", 1234.5678), "1234.57"},
      {StringFormat("{0:F}", 3), "3.00"},
      {StringFormat("{0:F0}|{1:F0}|{2:F2}", 2.5, 3.5, 1.005), "2|4|1.00"},
      {StringFormat("{0:F2}", -0.001), "-0.00"},
      {StringFormat("{0:N}|{1:N0}|{2:N1}", 1234567.891, -1234, 999.96), "1,234,567.89|-1,234|1,000.0"},
      // Percent with the invariant culture's space.
      {StringFormat("{0:P}|{1:P0}|{2:P1}|{3:P}", 0.1234, 0.5, -0.00125, 12345), "12.34 %|50 %|-0.1 %|1,234,500.00 %"},
      // Integers.
      {StringFormat("{0:D5}|{1:D}|{2:D2}", -42, 7, 123), "-00042|7|123"},
      {StringFormat("{0:X}|{1:x4}|{2:X}|{3:X}", 255, 10, -1, std::int8_t{-2}), "FF|000a|FFFFFFFF|FE"},
      {StringFormat("{0:X}", std::int64_t{-1}), "FFFFFFFFFFFFFFFF"},
      {StringFormat("{0}|{1}", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::uint64_t>::max()),
       "-9223372036854775808|18446744073709551615"},
      // Exponent forms.
      {StringFormat("{0:E}|{0:e2}|{1:E1}|{2:E0}", 12345.6789, -0.00012, 125), "1.234568E+004|1.23e+004|-1.2E-004|1E+002"},
      {StringFormat("{0:G3}|{1:G5}|{2:G2}|{3:g3}", 0.000012345, 1.5, 123456, 1e20), "1.23E-05|1.5|1.2E+05|1e+20"},
      // Shortest round trip.
      {StringFormat("{0}|{1}|{2}|{3}", 0.1, 0.1 + 0.2, 1e20, 2.5f), "0.1|0.30000000000000004|1E+20|2.5"},
      {StringFormat("{0}|{1}|{2}", 0.0001, 0.00001, 9223372036854775807.0), "0.0001|1E-05|9.223372036854776E+18"},
      {StringFormat("{0}|{1:R}|{2:G}", 1.0f / 3, 1.0 / 3, -0.0), "0.33333334|0.3333333333333333|-0"},
      {StringFormat("{0}|{1:F2}|{2}", std::nan(""), -std::numeric_limits<double>::infinity(),
                    std::numeric_limits<float>::infinity()),
       "NaN|-Infinity|Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StringFormatTest, BoxedArgumentsFormatByTheirKind) {
  const std::vector<Value> args = {Value(std::uint8_t{255}), Value(std::int16_t{-1}), Value(2.5f), Value("s"),
                                   Value(), Value(true)};
  // Boxing keeps the width, so the 16-bit -1 prints as FFFF and not as eight Fs; the empty Value
  // leaves nothing between its bars.
  EXPECT_EQ(StringFormat("{0:X}|{1:X}|{2:F3}|{3}|{4}|{5}", args), "FF|FFFF|2.500|s||True");
  // A single boxed double is unpacked like a plain one, so the same argument can be written both
  // grouped and in its shortest form.
  const Value boxed(1234.5);
  EXPECT_EQ(StringFormat("{0:N1} {0}", boxed), "1,234.5 1234.5");
}

TEST(StringFormatTest, MalformedFormatsThrow) {
  // The list covers unclosed and stray braces, an index that is missing, negative or not a number,
  // a width without digits, and a brace inside a specifier.
  const char* bad[] = {"{0", "{", "}", "a } b", "{x}", "{0,}", "{0,-}", "{0:F2", "{-1}", "{0 1}", "{0:{}"};
  for (const char* format : bad) {
    EXPECT_THROW(StringFormat(format, 1), kx::FormatException) << format;
  }
  // An index with no matching argument throws instead of leaving a gap in the text.
  EXPECT_THROW(StringFormat("{1}", 1), kx::FormatException);
  EXPECT_THROW(StringFormat("{0}"), kx::FormatException);
  // D and X accept integers only, so even a float argument throws; unknown letters and digit
  // patterns such as 0.00 are refused as well.
  EXPECT_THROW(StringFormat("{0:D}", 1.5), kx::FormatException);
  EXPECT_THROW(StringFormat("{0:X}", 1.5f), kx::FormatException);
  EXPECT_THROW(StringFormat("{0:Q}", 1), kx::FormatException);
  EXPECT_THROW(StringFormat("{0:0.00}", 1.5), kx::FormatException);
}

template <class F>
F ReadBack(const std::string& text) {
  // from_chars leaves value untouched when it cannot parse, so a bad text yields zero and fails
  // against the nonzero inputs below.
  F value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST(StringFormatTest, FloatTextsRoundTrip) {
  // These include the smallest subnormal and the largest finite double, where a text one digit too
  // short would read back as another value or not at all.
  const double doubles[] = {0.1, 1.0 / 3, 123456789.125, 5e-324, 1.7976931348623157e308, -2.2250738585072014e-308};
  for (double d : doubles) EXPECT_EQ(ReadBack<double>(kx::DoubleToString(d)), d) << kx::DoubleToString(d);
  // 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 before it
  // is formatted.
  const float floats[] = {0.1f, 1.0f / 3, 16777217.0f, 1e-45f, 3.4028235e38f};
  for (float f : floats) EXPECT_EQ(ReadBack<float>(kx::FloatToString(f)), f) << kx::FloatToString(f);
  // Plain notation up to 15 (double) or 7 (float) integer digits, or as many as the digits need.
  const std::pair<double, const char*> doubleTexts[] = {
      {1e14, "100000000000000"}, {1e15, "1E+15"}, {1e17, "1E+17"}, {123456789012345678.0, "1.2345678901234568E+17"},
      {1e-4, "0.0001"}, {1.5e-5, "1.5E-05"}, {-60, "-60"}};
  // 1e14 has 15 integer digits and stays plain; 1e15 has 16 but only one significant digit, so it
  // switches to an exponent.
  for (const auto& [d, text] : doubleTexts) EXPECT_EQ(kx::DoubleToString(d), text);
  const std::pair<float, const char*> floatTexts[] = {
      {1234567.0f, "1234567"}, {1e7f, "1E+07"}, {16777216.0f, "16777216"}, {1e9f, "1E+09"}};
  // 16777216 has eight integer digits, one over the limit, but needs all eight to read back, so it
  // stays plain while 1e7 does not.
  for (const auto& [f, text] : floatTexts) EXPECT_EQ(kx::FloatToString(f), text);
}

TEST(StringFormatTest, ArgumentsBoxBackToTheirOwnKind) {
  EXPECT_EQ(kx::FormatArg(std::int16_t{-3}).ToValue(), Value(std::int16_t{-3}));
  EXPECT_EQ(kx::FormatArg(std::uint64_t{7}).ToValue(), Value(std::uint64_t{7}));
  EXPECT_EQ(kx::FormatArg(1.5f).ToValue(), Value(1.5f));
  EXPECT_EQ(kx::FormatArg("abc").ToValue(), Value("abc"));
  // A char has no kind of its own and becomes a string of one character.
  EXPECT_EQ(kx::FormatArg('x').ToValue(), Value("x"));
  // A null C string boxes as Null, which keeps it apart from an empty string.
  EXPECT_TRUE(kx::FormatArg(static_cast<const char*>(nullptr)).ToValue().IsNull());
}

}  // namespace
