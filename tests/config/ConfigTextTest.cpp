// The cell parsers come in two forms, over a view and over the parser's NUL-terminated text; both
// must answer alike for every text, or a table and a script reading the same cell would disagree.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/ConfigText.h"

namespace {

using kx::ConfigText;

template <class T>
void ExpectSameAnswer(const std::string& text) {
  T fromView{};
  T fromText{};
  bool okView = false;
  bool okText = false;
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
    okView = ConfigText::TryParseBool(std::string_view(text), fromView);
    okText = ConfigText::TryParseBool(text.c_str(), fromText);
  }
  EXPECT_EQ(okView, okText) << '"' << text << '"';
  if (okView && okText) EXPECT_EQ(fromView, fromText) << '"' << text << '"';
}

TEST(ConfigTextTest, BothFormsAnswerAlikeForEveryKindOfText) {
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

}  // namespace
