#pragma once
// Colours from and to HTML-style texts.

#include <string>
#include <string_view>

#include "engine/math/Color.h"

namespace engine {

class ColorUtility {
 public:
  ColorUtility() = delete;

  // "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (hex digits of either case; a missing alpha is
  // opaque), or a colour name of the table below in any letter case: red, cyan, blue, darkblue,
  // lightblue, purple, yellow, lime, fuchsia, white, silver, grey, black, orange, brown, maroon,
  // green, olive, navy, teal, aqua, magenta. Any other text gives false and leaves `color` as it
  // was.
  static bool TryParseHtmlString(std::string_view text, Color& color);
  // "RRGGBB" and "RRGGBBAA" in upper-case hex, each channel clamped to [0, 1] and rounded to 8 bits.
  static std::string ToHtmlStringRGB(const Color& color);
  static std::string ToHtmlStringRGBA(const Color& color);
};

}  // namespace engine
