/*
 * Does float arithmetic on x/y pairs held as plain values: apart from the in-place members,
 * operations build and return a new vector. Length-based methods lean on SqrMagnitude and
 * Normalized. Comparison comes in two strengths, exact through Equals and tolerant through
 * operator==, and the caller must pick.
 */
#pragma once
// A 2-component float vector (screen and UI coordinates, texture coordinates).

#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"

namespace engine {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 One() { return {1.0f, 1.0f}; }
  static constexpr Vector2 Up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 Down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 Left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 Right() { return {1.0f, 0.0f}; }
  // Compare infinite vectors with Equals: operator== subtracts first, and infinity minus infinity
  // is NaN, so it reports even two identical ones as different.
  static constexpr Vector2 PositiveInfinity() { return {Mathf::Infinity, Mathf::Infinity}; }
  static constexpr Vector2 NegativeInfinity() {
    return {Mathf::NegativeInfinity, Mathf::NegativeInfinity};
  }

  float& operator[](int index) {
    switch (index) {
      case 0: return x;
      case 1: return y;
      default: throw IndexOutOfRangeException("Invalid Vector2 index!");
    }
  }
  // Reuses the range-checked switch above; the cast drops const just to read, and returning by
  // value keeps callers from writing through it.
  float operator[](int index) const { return const_cast<Vector2&>(*this)[index]; }

  constexpr void Set(float newX, float newY) { x = newX; y = newY; }

  float Magnitude() const { return std::sqrt(x * x + y * y); }
  constexpr float SqrMagnitude() const { return x * x + y * y; }
  // Unit vector in the same direction, or zero when the vector is too short to have one.
  Vector2 Normalized() const {
    const float mag = Magnitude();
    // The strict test keeps a zero length out of the division and also sends a NaN length to
    // Zero().
    return mag > 1e-5f ? Vector2(x / mag, y / mag) : Zero();
  }
  void Normalize() { *this = Normalized(); }
  static Vector2 Normalize(const Vector2& v) { return v.Normalized(); }

  // Bit-exact comparison; operator== is the approximate one.
  constexpr bool Equals(const Vector2& o) const { return x == o.x && y == o.y; }

  static constexpr float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
  static float Distance(const Vector2& a, const Vector2& b) { return (a - b).Magnitude(); }
  static constexpr Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // Leaves t unbounded, so it extrapolates: from 2 to 6, t = 0.25 gives 3 and t = 1.5 gives 8.
  static constexpr Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
    const Vector2 d = target - current;
    const float sqrDist = d.SqrMagnitude();
    // The zero test keeps the division below from dividing by 0. The sign test matters because
    // squaring would hide a negative delta, which steps away from target instead.
    if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
      return target;
    // From (0, 0) to (3, 4) with delta 2: 25 > 4, so the unit direction (0.6, 0.8) is scaled to
    // (1.2, 1.6).
    return current + d / std::sqrt(sqrDist) * maxDistanceDelta;
  }
  // Unsigned angle in degrees, [0, 180].
  static float Angle(const Vector2& from, const Vector2& to) {
    const float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
    // NaN.
    const float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
  }
  // Counter-clockwise is positive: SignedAngle(Right, Up) == 90.
  static float SignedAngle(const Vector2& from, const Vector2& to) {
    // The 2D cross product is positive when to lies counter-clockwise of from; just its sign is
    // used.
    return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
  }
  static constexpr Vector2 Reflect(const Vector2& inDirection, const Vector2& inNormal) {
    // inNormal must have unit length, or the result is scaled wrongly along it. (1, -1) against
    // (0, 1): factor is 2, giving (1, 1).
    const float factor = -2.0f * Dot(inNormal, inDirection);
    return {factor * inNormal.x + inDirection.x, factor * inNormal.y + inDirection.y};
  }
  // The vector rotated 90 degrees counter-clockwise.
  static constexpr Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
  static constexpr Vector2 Min(const Vector2& a, const Vector2& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static constexpr Vector2 Max(const Vector2& a, const Vector2& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  static Vector2 ClampMagnitude(const Vector2& v, float maxLength) {
    if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
    return v;
  }
  static constexpr Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }

  friend constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator-(const Vector2& a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(const Vector2& a, float d) { return {a.x * d, a.y * d}; }
  friend constexpr Vector2 operator*(float d, const Vector2& a) { return {a.x * d, a.y * d}; }
  friend constexpr Vector2 operator/(const Vector2& a, float d) { return {a.x / d, a.y / d}; }
  // Component-wise, as UI code scales sizes and pivots this way.
  friend constexpr Vector2 operator*(const Vector2& a, const Vector2& b) { return Scale(a, b); }
  friend constexpr Vector2 operator/(const Vector2& a, const Vector2& b) { return {a.x / b.x, a.y / b.y}; }
  // The right-hand side is computed in full before the assignment, so v += v works.
  Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
  Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
  Vector2& operator*=(float d) { return *this = *this * d; }
  Vector2& operator/=(float d) { return *this = *this / d; }

  // Approximate: equal when closer than 1e-5 (squared distance below 1e-10), so values that went
  // through different float paths still compare equal.
  friend constexpr bool operator==(const Vector2& a, const Vector2& b) {
    // Closeness does not chain: with x at 0, 6e-6 and 1.2e-5, neighbours are equal (3.6e-11) but
    // the two ends are not (1.44e-10).
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-10f;
  }
};

}  // namespace engine
