/*
 * Defines a four-float value type whose operators work channel by channel, alpha included. Lerp
 * limits only the blend factor and then defers to LerpUnclamped, the compound assignments defer to
 * the binary operators, and == compares both sides as Vector4 values. Equals is the exact
 * counterpart of ==. Indexed access runs through one switch that the mutable and const forms
 * share.
 */
#pragma once
// A linear RGBA colour with float channels, nominally in [0, 1] (not clamped: HDR values and
// arithmetic overshoot are kept).

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector4.h"

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr Color() = default;
  // Three channels give an opaque colour, while the default constructor leaves alpha at 0.
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr explicit Color(const Vector4& v) : r(v.x), g(v.y), b(v.z), a(v.w) {}
  constexpr explicit operator Vector4() const { return {r, g, b, a}; }

  static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  // Full green, which the HTML name table calls "lime"; its "green" is the half-bright 0, 128, 0.
  static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  // Not pure 255, 255, 0: green is 235 / 255 and blue is 4 / 255, so this differs from the HTML
  // name "yellow".
  static constexpr Color Yellow() { return {1.0f, 0.92156863f, 0.015686275f, 1.0f}; }
  static constexpr Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color Magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
  static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

  float& operator[](int index) {
    switch (index) {
      case 0: return r;
      case 1: return g;
      case 2: return b;
      case 3: return a;
      default: throw IndexOutOfRangeException("Invalid Color index!");
    }
  }
  // The cast only reuses the switch above. The reference is read and returned by value, so a const
  // Color is not written.
  float operator[](int index) const { return const_cast<Color&>(*this)[index]; }

  // Perceived brightness (Rec. 601 weights).
  constexpr float Grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
  // Alpha does not count. A result above 1 marks an HDR colour: {2, 0.5, 0, 1} gives 2.
  constexpr float MaxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }

  static constexpr Color Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }
  static constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }

  // Exact comparison: a NaN channel makes a colour unequal even to itself.
  constexpr bool Equals(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

  friend constexpr Color operator+(const Color& x, const Color& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
  }
  friend constexpr Color operator-(const Color& x, const Color& y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
  }
  // Component-wise: tinting.
  friend constexpr Color operator*(const Color& x, const Color& y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  friend constexpr Color operator*(const Color& x, float d) { return {x.r * d, x.g * d, x.b * d, x.a * d}; }
  friend constexpr Color operator*(float d, const Color& x) { return x * d; }
  // Alpha is divided as well, so an opaque colour divided by 2 ends with alpha 0.5. A zero divisor
  // is not checked.
  friend constexpr Color operator/(const Color& x, float d) { return {x.r / d, x.g / d, x.b / d, x.a / d}; }
  Color& operator+=(const Color& o) { return *this = *this + o; }
  Color& operator-=(const Color& o) { return *this = *this - o; }
  Color& operator*=(const Color& o) { return *this = *this * o; }
  Color& operator*=(float d) { return *this = *this * d; }

  // Approximate, as Vector4 ==.
  friend constexpr bool operator==(const Color& x, const Color& y) {
    return static_cast<Vector4>(x) == static_cast<Vector4>(y);
  }
};

}  // namespace engine
