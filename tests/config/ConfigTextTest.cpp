// The cell parsers come in two forms, over a view and over the parser's NUL-terminated text; both
// must answer alike for every text, or a table and a script reading the same cell would disagree.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "config/ConfigText.h"

namespace {

using kx::ConfigText;

// Runs one text through both overloads for T. The argument picks the form: a string_view for the
// view, c_str() for the NUL-terminated text.
template <class T>
void ExpectSameAnswer(const std::string& text) {
  T fromView{};
  T fromText{};
  bool okView = false;
  bool okText = false;
  // The branches must be constexpr, since each overload writes to its own type and the calls for
  // other types would not compile with this T.
  if constexpr (std::is_same_v<T, std::int32_t>) {
    okView = ConfigText::TryParseInt32(std::string_view(text), fromView);
    okText = ConfigText::TryParseInt32(text.c_str(), fromText);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    okView = ConfigText::TryParseInt64(std::string_view(text), fromView);
    okText = ConfigText::TryParseInt64(text.c_str(), fromText);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    okView = ConfigText::TryParseUInt32(std::string_view(text), fromView);
    okText = ConfigText::TryParseUInt32(text.c_str(), fromText);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    okView = ConfigText::TryParseUInt64(std::string_view(text), fromView);
    okText = ConfigText::TryParseUInt64(text.c_str(), fromText);
  } else if constexpr (std::is_same_v<T, float>) {
    okView = ConfigText::TryParseFloat(std::string_view(text), fromView);
    okText = ConfigText::TryParseFloat(text.c_str(), fromText);
  } else if constexpr (std::is_same_v<T, double>) {
    okView = ConfigText::TryParseDouble(std::string_view(text), fromView);
    okText = ConfigText::TryParseDouble(text.c_str(), fromText);
  } else {
    // Whatever type is not named above lands here, so a new kind needs a branch of its own.
    okView = ConfigText::TryParseBool(std::string_view(text), fromView);
    okText = ConfigText::TryParseBool(text.c_str(), fromText);
  }
  EXPECT_EQ(okView, okText) << '"' << text << '"';
  // The values are compared only after two successes; what a failed parse leaves in its output is
  // not part of the check.
  if (okView && okText) {
    // This is plain ==, for which 0 and -0 are equal; the comparison with the library below looks
    // at the bits.
    EXPECT_EQ(fromView, fromText) << '"' << text << '"';
  }
}

TEST(ConfigTextTest, BothFormsAnswerAlikeForEveryKindOfText) {
  // Each text goes to all seven kinds, so one limit is tested from both sides: "2147483648" is too
  // large for int32 but fits uint32. A text here must not hold a NUL, where the pointer form would
  // end early.
  const std::string texts[] = {
      "", " ", "0", "-0", "+7", " 42 ", "\t-13\n", "12x", "x12", "1e3", "1.5", "-2.25", " 3.5 ", ".5", "5.",
      "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "18446744073709551615",
      "18446744073709551616", "99999999999999999999", "0000000000000000000012", "True", "false", "TRUE",
      " true ", "yes", "1", "nan", "inf", "-inf", "1e39", "1e-50", "3.4028235e38", "--1", "1 2",
  };
  for (const std::string& text : texts) {
    ExpectSameAnswer<std::int32_t>(text);
    ExpectSameAnswer<std::int64_t>(text);
    ExpectSameAnswer<std::uint32_t>(text);
    ExpectSameAnswer<std::uint64_t>(text);
    ExpectSameAnswer<float>(text);
    ExpectSameAnswer<double>(text);
    ExpectSameAnswer<bool>(text);
  }
}

// Short decimals take a shortcut (an exact integer and one exact power of ten); every text must
// still come out bit for bit as the library's full conversion rounds it, on both sides of the
// shortcut's limits.
template <class F>
bool Parse(const std::string& text, F& out) {
  if constexpr (std::is_same_v<F, float>) {
    return ConfigText::TryParseFloat(std::string_view(text), out);
  } else {
    return ConfigText::TryParseDouble(std::string_view(text), out);
  }
}

template <class F>
void ExpectSameAsLibrary(const std::string& text) {
  F ours{};
  F library{};
  // from_chars takes neither leading white space nor a leading plus sign, so texts for this helper
  // must not start with them.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), library, std::chars_format::general);
  // A conversion that stops early counts as a failure: for "1e" the library would read the 1 and
  // leave its pointer before the e.
  const bool libraryOk = result.ec == std::errc() && result.ptr == text.data() + text.size();
  ASSERT_EQ(Parse(text, ours), libraryOk) << text;
  using Bits = std::conditional_t<sizeof(F) == 4, std::uint32_t, std::uint64_t>;
  if (libraryOk) {
    // Bits rather than ==, so that "-0" must keep its sign.
    EXPECT_EQ(std::bit_cast<Bits>(ours), std::bit_cast<Bits>(library)) << text;
  }
}

TEST(ConfigTextTest, DecimalsRoundExactlyAsTheLibraryRoundsThem) {
  // Many of these sit at the edge of what is exact. 16777217 is 2^24 + 1, the first whole number a
  // float cannot hold, and 9007199254740993 is 2^53 + 1, the same for a double. 1e10 and 1e22 are
  // the largest powers of ten that float and double hold exactly, so 1e11 and 1e23 lie just
  // beyond.
  std::vector<std::string> texts = {
      "0", "-0", "0.0", "-0.000", "1.5", "0.1", "0.3", "2.675", "16777216", "16777217", "16777218", "-16777217",
      "1677721.7", "9007199254740992", "9007199254740993", "900719925474099.3", "1e10", "1e11", "3e10",
      "1e22", "1e23", "1e-22", "1e-23", "123456789e-10", "12345678901234567890", "0.00000000000000000000000001",
      "1234567890123456789e3", "4.35", "8.589973e9", "0.1e1", "10e-1", "1.00000000000000000000000001",
      "3.4028235e38", "3.4028236e38", "1e39", "1e-46", "2.2250738585072014e-308", "1e309", "1e-400",
  };
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(20261226);
  auto digits = [&](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + random() % 10);
    return out;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    // Up to 11 digits on either side of the point make at most 22, more than a 64-bit integer can
    // hold.
    const int whole = static_cast<int>(random() % 12);
    const int fraction = static_cast<int>(random() % 12);
    text += digits(whole);
    // With no digits on either side, one is forced after the point, giving ".5" rather than an
    // empty text or a lone minus sign.
    if (fraction > 0 || whole == 0) text += "." + digits(fraction == 0 ? 1 : fraction);
    // The cast comes before the subtraction because the remainder is unsigned; 0 to 60 then
    // becomes -30 to 30.
    if (random() % 3 == 0) text += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    texts.push_back(text);
  }
  // Float and double have different limits, so the same text can be exact for one and need
  // rounding for the other.
  for (const std::string& text : texts) {
    ExpectSameAsLibrary<float>(text);
    ExpectSameAsLibrary<double>(text);
  }
}

}  // namespace
