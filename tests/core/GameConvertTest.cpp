/*
 * Pins down how GameConvert turns text, plain numbers and boxed values into numbers, flags,
 * strings, vectors and colours, mostly by running tables of inputs against expected results. The
 * recurring question is what happens to input that does not fit. A missing value gives the
 * caller's default and malformed numeric text gives zero, while an integer out of range or an
 * object of the wrong kind throws. Text and boxed forms of the same input can differ, so they are
 * checked separately.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameConvert.h"
#include "core/Value.h"

namespace {

using kx::GameConvert;
using kx::Value;

TEST(GameConvertTest, TextFormsGiveTheDefaultOnlyForMissingOrEmptyText) {
  // One row feeds all four converters with the default 7, so an expected 7 means the default was
  // used and an expected 0 means the text was present but did not parse.
  struct Case {
    std::optional<std::string> text;
    int asInt;            // IntConvert(text, 7)
    std::int64_t asLong;  // LongConvert(text, 7)
    float asFloat;        // FloatConvert(text, 7)
    double asDouble;      // DoubleConvert(text, 7)
  };
  // Blanks around a number are skipped, but a fraction is not cut down to an integer: "1.5" gives
  // 0, not 1. As a float, 2147483647 becomes 2147483648, because 24 significant bits cannot hold
  // it. The lowest int is written as -2147483647 - 1 since 2147483648 alone does not fit an int.
  const Case cases[] = {
      {std::nullopt, 7, 7, 7, 7},
      {"", 7, 7, 7, 7},
      {"abc", 0, 0, 0, 0},
      {"12", 12, 12, 12, 12},
      {"  -12\t", -12, -12, -12, -12},
      {"+5", 5, 5, 5, 5},
      {"1.5", 0, 0, 1.5f, 1.5},
      {".5", 0, 0, 0.5f, 0.5},
      {"-2.5e2", 0, 0, -250, -250},
      {"1e", 0, 0, 0, 0},
      {"1 2", 0, 0, 0, 0},
      {"0x10", 0, 0, 0, 0},
      {"-", 0, 0, 0, 0},
      {"NaN", 0, 0, 0, 0},
      {"2147483647", 2147483647, 2147483647, 2147483648.0f, 2147483647},
      {"-2147483648", -2147483647 - 1, -2147483648LL, -2147483648.0f, -2147483648.0},
      {"2147483648", 0, 2147483648LL, 2147483648.0f, 2147483648.0},  // out of the int range: 0
      {"9223372036854775808", 0, 0, 9223372036854775808.0f, 9223372036854775808.0},
      {"-9223372036854775808", 0, std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0f,
       -9223372036854775808.0},
      {"1e39", 0, 0, 0, 1e39},     // beyond the float range
      {"1e400", 0, 0, 0, 0},       // beyond the double range
      {"1e-400", 0, 0, 0, 0},      // too small to represent: reads as zero
  };
  for (const auto& c : cases) {
    // The views point into the table's own strings, which outlive the calls. Both branches spell
    // out the optional type because the conditional needs one common type.
    const std::optional<std::string_view> text =
        c.text ? std::optional<std::string_view>(*c.text) : std::optional<std::string_view>();
    const std::string name = c.text ? '"' + *c.text + '"' : "none";
    EXPECT_EQ(GameConvert::IntConvert(text, 7), c.asInt) << name;
    EXPECT_EQ(GameConvert::LongConvert(text, 7), c.asLong) << name;
    EXPECT_EQ(GameConvert::FloatConvert(text, 7.0f), c.asFloat) << name;
    EXPECT_EQ(GameConvert::DoubleConvert(text, 7.0), c.asDouble) << name;
  }
}

TEST(GameConvertTest, BoolConvert) {
  EXPECT_TRUE(GameConvert::BoolConvert("TRUE", false));
  EXPECT_TRUE(GameConvert::BoolConvert("tRuE", false));
  EXPECT_TRUE(GameConvert::BoolConvert("1", false));
  // Text that is present but not recognised is false even when the default is true; only missing
  // or empty text falls back to the default.
  EXPECT_FALSE(GameConvert::BoolConvert("yes", true));
  // Unlike the number forms, the flag form does not trim, so a leading blank spoils the match.
  EXPECT_FALSE(GameConvert::BoolConvert(" true", true));
  EXPECT_TRUE(GameConvert::BoolConvert("", true));
  EXPECT_TRUE(GameConvert::BoolConvert(std::nullopt, true));
  EXPECT_TRUE(GameConvert::BoolConvert(2));
  EXPECT_FALSE(GameConvert::BoolConvert(0));
  // Value forms go through the text form of the value, with default false.
  EXPECT_FALSE(GameConvert::BoolConvert(Value(2), true));
  // The boxed 2 above turns into the text "2", which is neither "1" nor "true", so it is false,
  // although the plain int 2 counts as true.
  EXPECT_TRUE(GameConvert::BoolConvert(Value(1), false));
  EXPECT_TRUE(GameConvert::BoolConvert(Value(true), false));
  EXPECT_FALSE(GameConvert::BoolConvert(Value(""), true));
  // A null value is treated like missing text before that inner default of false comes into play.
  EXPECT_TRUE(GameConvert::BoolConvert(Value(), true));
}

TEST(GameConvertTest, NumbersRoundHalvesToEvenAndCheckTheRange) {
  struct Case {
    double value;
    int rounded;
  };
  // The last two rows show that rounding comes before the range check: 2147483647.4 rounds down to
  // the highest int, and -2147483648.5 goes to the even neighbour -2147483648, which still fits.
  const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {0.5, 0}, {1.5, 2},
                        {2147483647.4, 2147483647}, {-2147483648.5, -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(GameConvert::IntConvert(c.value), c.rounded) << c.value;
    EXPECT_EQ(GameConvert::LongConvert(c.value), c.rounded) << c.value;
    EXPECT_EQ(GameConvert::IntConvert(Value(c.value), 9), c.rounded) << c.value;
  }
  EXPECT_EQ(GameConvert::IntConvert(2.5f), 2);
  EXPECT_EQ(GameConvert::LongConvert(-3.5f), -4);
  // The half goes to the even neighbour, 2147483648, one past the highest int.
  EXPECT_THROW(GameConvert::IntConvert(2147483647.5), kx::OverflowException);
  EXPECT_THROW(GameConvert::IntConvert(-2147483649.0), kx::OverflowException);
  // Not a number has no integer result and is reported as an overflow, not as zero.
  EXPECT_THROW(GameConvert::IntConvert(std::numeric_limits<double>::quiet_NaN()), kx::OverflowException);
  EXPECT_THROW(GameConvert::IntConvert(std::int64_t{2147483648}), kx::OverflowException);
  EXPECT_EQ(GameConvert::IntConvert(std::int64_t{-2147483648}), -2147483647 - 1);
  // 2^63 is one past the highest 64-bit value, while -2^63 below is exactly the lowest and passes.
  EXPECT_THROW(GameConvert::LongConvert(9223372036854775808.0), kx::OverflowException);
  EXPECT_EQ(GameConvert::LongConvert(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  // 16777217 is 2^24 + 1, half-way between two floats, and the tie goes to the even one.
  EXPECT_EQ(GameConvert::FloatConvert(std::int64_t{16777217}), 16777216.0f);
  EXPECT_EQ(GameConvert::FloatConvert(0.1), 0.1f);
  // Too large a double becomes infinity here without an exception, whereas the text "1e39" read as
  // a float gives 0.
  EXPECT_EQ(GameConvert::FloatConvert(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(GameConvert::DoubleConvert(0.1f), static_cast<double>(0.1f));
}

TEST(GameConvertTest, ValueFormsConvertByValueAndTextOnlyForStrings) {
  EXPECT_EQ(GameConvert::IntConvert(Value(), 7), 7);
  EXPECT_EQ(GameConvert::IntConvert(Value("12"), 7), 12);
  EXPECT_EQ(GameConvert::IntConvert(Value(""), 7), 0);  // a present string parses with default 0
  EXPECT_EQ(GameConvert::IntConvert(Value("x"), 7), 0);
  EXPECT_EQ(GameConvert::IntConvert(Value(true), 7), 1);
  EXPECT_EQ(GameConvert::IntConvert(Value(std::uint8_t{200}), 7), 200);
  // A character converts to an integer by its code, 65 for A, but the same value is refused by
  // DoubleConvert further down.
  EXPECT_EQ(GameConvert::IntConvert(Value(u'A'), 7), 65);
  EXPECT_THROW(GameConvert::IntConvert(Value(std::uint32_t{2147483648u}), 7), kx::OverflowException);
  EXPECT_THROW(GameConvert::IntConvert(Value(std::int64_t{-2147483649}), 7), kx::OverflowException);
  EXPECT_THROW(GameConvert::LongConvert(Value(std::uint64_t{9223372036854775808u}), 7), kx::OverflowException);
  EXPECT_EQ(GameConvert::LongConvert(Value(std::uint32_t{4000000000u}), 7), 4000000000);
  EXPECT_EQ(GameConvert::LongConvert(Value(2.5f), 7), 2);
  EXPECT_EQ(GameConvert::FloatConvert(Value(3), 7.0f), 3.0f);
  EXPECT_EQ(GameConvert::FloatConvert(Value(false), 7.0f), 0.0f);
  // Just above half-way between two floats: one rounding goes up, rounding first to double lands on
  // the half-way point and then on the even float below.
  const struct {
    // Floats just above 2^60 are 2^37 apart, so 2^60 + 2^36 is the half-way point and the extra 1
    // must push the result up to 2^60 + 2^37, written 0x1.000002p60f. Doubles there are 2^8 apart
    // and would lose that 1, which is why the integer has to be converted to float directly.
    Value boxed;
    float nearest;
  } wide[] = {
      {Value(std::int64_t{(1ll << 60) + (1ll << 36) + 1}), 0x1.000002p60f},
      {Value(std::int64_t{-((1ll << 60) + (1ll << 36) + 1)}), -0x1.000002p60f},
      {Value(std::uint64_t{(1ull << 63) + (1ull << 39) + 1}), 0x1.000002p63f},
      {Value(std::int64_t{16777217}), 16777216.0f},
  };
  for (const auto& c : wide) EXPECT_EQ(GameConvert::FloatConvert(c.boxed, 7.0f), c.nearest) << c.boxed.ToString();
  EXPECT_EQ(GameConvert::DoubleConvert(Value(" 2.5 "), 7.0), 2.5);
  EXPECT_EQ(GameConvert::DoubleConvert(Value(std::int64_t{-5}), 7.0), -5.0);

  // A boxed object has no numeric reading, and the default does not hide that: each converter
  // throws.
  const Value object = Value::FromObject(std::make_shared<std::vector<int>>());
  EXPECT_THROW(GameConvert::IntConvert(object, 0), kx::InvalidCastException);
  EXPECT_THROW(GameConvert::LongConvert(object, 0), kx::InvalidCastException);
  EXPECT_THROW(GameConvert::FloatConvert(object, 0.0f), kx::InvalidCastException);
  EXPECT_THROW(GameConvert::DoubleConvert(object, 0.0), kx::InvalidCastException);
  EXPECT_THROW(GameConvert::DoubleConvert(Value(u'A'), 0.0), kx::InvalidCastException);

  EXPECT_EQ(GameConvert::StringConvert(Value()), "");
  EXPECT_EQ(GameConvert::StringConvert(Value(2.5)), "2.5");
  EXPECT_EQ(GameConvert::StringConvert(Value(false)), "False");
}

// Compared exactly, which works because the components used here, such as 2.5, have exact float
// values.
void ExpectVector(const engine::Vector3& v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

// Compared with a small tolerance, since channels such as 128 / 255 are rounded.
void ExpectColor(const engine::Color& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST(GameConvertTest, VectorsColoursAndLists) {
  ExpectVector(GameConvert::Vector3Convert("1,2.5,-3", ','), 1, 2.5f, -3);
  // A piece that does not parse costs only its own component, but a wrong number of pieces, as in
  // the next two cases, gives the zero vector.
  ExpectVector(GameConvert::Vector3Convert("1,x,3", ','), 1, 0, 3);
  ExpectVector(GameConvert::Vector3Convert("1,2", ','), 0, 0, 0);
  ExpectVector(GameConvert::Vector3Convert("1,2,3,4", ','), 0, 0, 0);
  ExpectVector(GameConvert::Vector3Convert("", ','), 0, 0, 0);
  ExpectVector(GameConvert::Vector3Convert(std::nullopt, ','), 0, 0, 0);
  const std::vector<std::string> pieces = {"4", "", "6"};
  ExpectVector(GameConvert::Vector3Convert(pieces), 4, 0, 6);

  ExpectColor(GameConvert::ColorConvert("0.5|1|0|0.25", '|'), 0.5f, 1, 0, 0.25f);
  ExpectColor(GameConvert::ColorConvert("255,0,0,255", ','), 255, 0, 0, 255);  // taken as they are
  // With other than four pieces the result is opaque white, not a partly filled colour.
  ExpectColor(GameConvert::ColorConvert("1,0,0", ','), 1, 1, 1, 1);
  ExpectColor(GameConvert::ColorConvert(std::nullopt, ','), 1, 1, 1, 1);

  // The first character is skipped whatever it is, then two hex digits are read per channel: 80 is
  // 128, divided by 255.
  ExpectColor(GameConvert::ColorConvertFor16("#FF8000"), 1, 128 / 255.0f, 0, 1);
  ExpectColor(GameConvert::ColorConvertFor16("x00ff80"), 0, 1, 128 / 255.0f, 1);
  ExpectColor(GameConvert::ColorConvertFor16("#10203000"), 16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1);  // alpha ignored
  // Missing text gives opaque black here, unlike the white of ColorConvert.
  ExpectColor(GameConvert::ColorConvertFor16(""), 0, 0, 0, 1);
  ExpectColor(GameConvert::ColorConvertFor16(std::nullopt), 0, 0, 0, 1);
  // Too few digits for three channels is a range error, even with half of the last channel
  // present; a wrong character in full-length text is a format error.
  EXPECT_THROW(GameConvert::ColorConvertFor16("#FF80"), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(GameConvert::ColorConvertFor16("#FF800"), kx::ArgumentOutOfRangeException);
  EXPECT_THROW(GameConvert::ColorConvertFor16("#GG8000"), kx::FormatException);
  EXPECT_THROW(GameConvert::ColorConvertFor16("#FF80 0"), kx::FormatException);

  // Empty pieces are kept, including one after a trailing separator, so positions stay meaningful.
  // Empty text is the exception: it gives no pieces rather than one empty piece.
  EXPECT_EQ(GameConvert::StringSplit("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(GameConvert::StringSplit("abc", ','), (std::vector<std::string>{"abc"}));
  EXPECT_TRUE(GameConvert::StringSplit("", ',').empty());
  EXPECT_TRUE(GameConvert::StringSplit(std::nullopt, ',').empty());
}

}  // namespace
