/*
 * Checks the conversion between colours and their HTML text in both directions. Parsing is run
 * over a table of good and faulty strings, and writing is compared with exact hex digits. A last
 * loop feeds written text back into the parser, tying the two together at 8-bit precision.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/math/Color32.h"
#include "engine/math/ColorUtility.h"
#include "MathTestSupport.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::ColorUtility;

TEST(ColorUtility, ParsesHexAndNamedColours) {
  struct Case {
    std::string text;
    bool ok;
    Color32 expected;  // when ok
  };
  // Preloaded into the output before each parse, so the faulty rows also prove that a failed parse
  // leaves the caller's colour alone.
  const Color32 unchanged{1, 2, 3, 4};
  // Short forms double each digit: in "#f80" the 8 becomes 0x88, which is 136. Without alpha
  // digits the colour is opaque. The row with an embedded NUL passes its length, 7, so it has the
  // size of a valid "#RRGGBB" and must fail on the character itself; its literal is split to keep
  // the following zeros out of the octal escape.
  const Case cases[] = {
      {"#F00", true, {255, 0, 0, 255}},
      {"#f80", true, {255, 136, 0, 255}},
      {"#F008", true, {255, 0, 0, 136}},
      {"#FF8000", true, {255, 128, 0, 255}},
      {"#ff800080", true, {255, 128, 0, 128}},
      {"#00000000", true, {0, 0, 0, 0}},
      {"red", true, {255, 0, 0, 255}},
      {"RED", true, {255, 0, 0, 255}},
      {"darkblue", true, {0, 0, 160, 255}},
      {"lightblue", true, {173, 216, 230, 255}},
      {"grey", true, {128, 128, 128, 255}},
      {"orange", true, {255, 165, 0, 255}},
      {"brown", true, {165, 42, 42, 255}},
      {"olive", true, {128, 128, 0, 255}},
      {"teal", true, {0, 128, 128, 255}},
      {"aqua", true, {0, 255, 255, 255}},
      {"magenta", true, {255, 0, 255, 255}},
      {"silver", true, {192, 192, 192, 255}},
      {"navy", true, {0, 0, 128, 255}},
      {"lime", true, {0, 255, 0, 255}},
      // Faults: wrong lengths, stray characters, no '#', names not in the table.
      {"", false, unchanged},
      {"#", false, unchanged},
      {"#F", false, unchanged},
      {"#FF", false, unchanged},
      {"#FFFFF", false, unchanged},
      {"#FFFFFFF", false, unchanged},
      {"#FFFFFFFFF", false, unchanged},
      {"#GGGGGG", false, unchanged},
      {"#12345z", false, unchanged},
      {"#-12345", false, unchanged},
      {"#12 456", false, unchanged},
      {"FF0000", false, unchanged},
      {" red", false, unchanged},
      {"red ", false, unchanged},
      {"gray", false, unchanged},
      {"reddish", false, unchanged},
      {std::string("#FF\0" "000", 7), false, unchanged},
      {"#" + std::string(10000, 'F'), false, unchanged},
      {std::string(100000, 'r'), false, unchanged},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, because some rows are many thousands long.
    SCOPED_TRACE(c.text.substr(0, 40));
    Color color = unchanged;
    EXPECT_EQ(ColorUtility::TryParseHtmlString(c.text, color), c.ok);
    EXPECT_EQ(Color32(color), c.expected);
  }
}

TEST(ColorUtility, WritesUpperCaseHexOfTheRoundedChannels) {
  // 0.5 * 255 is 127.5, which is written as 128, or 80 in hex. In the next line alpha 0.25 gives
  // 63.75, so 64, or 40.
  EXPECT_EQ(ColorUtility::ToHtmlStringRGB({1, 0.5f, 0}), "FF8000");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGBA({1, 0.5f, 0, 0.25f}), "FF800040");
  EXPECT_EQ(ColorUtility::ToHtmlStringRGBA({2, -1, 0.0039f, 1}), "FF0001FF");  // clamped

  // A written colour reads back as the same 8-bit colour.
  for (const Color32 c : {Color32(0, 0, 0, 0), Color32(18, 52, 86, 120), Color32(255, 255, 255, 255)}) {
    Color parsed;
    // The writer leaves out the '#' that the parser insists on. Color32(18, 52, 86, 120) travels
    // as "#12345678", four different bytes, so swapped channels would show.
    ASSERT_TRUE(ColorUtility::TryParseHtmlString("#" + ColorUtility::ToHtmlStringRGBA(c), parsed));
    EXPECT_EQ(Color32(parsed), c);
  }
}

}  // namespace
