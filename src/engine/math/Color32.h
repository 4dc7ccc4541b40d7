/*
 * Stores a colour in four bytes and converts it to and from the float Color. Going to bytes loses
 * range and precision and has to be written out, while going to float is implicit, so a Color32
 * can be used where a Color is expected. A byte turned into a float and back keeps its value.
 */
#pragma once
// An RGBA colour with 8-bit channels (textures, vertex colours).

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"

namespace engine {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_)
      : r(r_), g(g_), b(b_), a(a_) {}
  // Each channel is clamped to [0, 1] and rounded (halves to even) to 0..255.
  explicit Color32(const Color& c)
      : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}
  constexpr operator Color() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  std::uint8_t& operator[](int index) {
    switch (index) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw IndexOutOfRangeException("Invalid Color32 index!");
    }
  }
  std::uint8_t operator[](int index) const { return const_cast<Color32&>(*this)[index]; }

  // Channel-wise interpolation, truncated toward zero like an integer cast; t clamped to [0, 1].
  static Color32 Lerp(const Color32& x, const Color32& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }
  static Color32 LerpUnclamped(const Color32& x, const Color32& y, float t) {
    auto channel = [t](std::uint8_t from, std::uint8_t to) {
      // The bytes promote to int, so a falling channel works: 200 to 100 at 0.5 gives 150. The
      // clamp matters when t lies outside [0, 1], since casting a float beyond the byte range is
      // undefined.
      const float v = Mathf::Clamp(from + (to - from) * t, 0.0f, 255.0f);
      return static_cast<std::uint8_t>(v);
    };
    return {channel(x.r, y.r), channel(x.g, y.g), channel(x.b, y.b), channel(x.a, y.a)};
  }

  friend constexpr bool operator==(const Color32& x, const Color32& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
  }

 private:
  static std::uint8_t ToByte(float channel) {
    // 0.5 becomes 127.5 and rounds to the even 128. A NaN passes the clamp and RoundToInt turns it
    // into 0.
    return static_cast<std::uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(channel) * 255.0f));
  }
};

}  // namespace engine
