/*
 * Does float arithmetic on four components, treating w exactly like the others: it counts in
 * lengths, dot products and comparisons, and nothing here divides by it. Narrower vectors come in
 * through implicit constructors with w = 0 and leave by explicit casts. Length-based methods build
 * on SqrMagnitude and Normalized, while operator== tolerates small differences that Equals does
 * not.
 */
#pragma once
// A 4-component float vector: homogeneous points, matrix rows and columns, packed parameters.

#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  // w defaults to 0, which an affine 4x4 matrix treats as a direction; a point that must be
  // translated needs w = 1.
  constexpr Vector4(float x_, float y_, float z_ = 0.0f, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}
  // Widening is implicit (missing components are 0); narrowing must be spelled out.
  constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
  // Needed beside the Vector3 constructor, because an implicit conversion may use just one
  // user-defined step and so cannot go through Vector3.
  constexpr Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
  // Drops w without a perspective divide: (2, 4, 6, 2) becomes (2, 4, 6).
  constexpr explicit operator Vector3() const { return {x, y, z}; }
  constexpr explicit operator Vector2() const { return {x, y}; }

  static constexpr Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 One() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Vector4 PositiveInfinity() {
    return {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
  }
  static constexpr Vector4 NegativeInfinity() {
    return {Mathf::NegativeInfinity, Mathf::NegativeInfinity, Mathf::NegativeInfinity,
            Mathf::NegativeInfinity};
  }

  float& operator[](int index) {
    switch (index) {
      case 0: return x;
      case 1: return y;
      case 2: return z;
      case 3: return w;
      default: throw IndexOutOfRangeException("Invalid Vector4 index!");
    }
  }
  float operator[](int index) const { return const_cast<Vector4&>(*this)[index]; }

  constexpr void Set(float newX, float newY, float newZ, float newW) {
    x = newX; y = newY; z = newZ; w = newW;
  }

  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  Vector4 Normalized() const {
    const float mag = Magnitude();
    return mag > 1e-5f ? *this / mag : Zero();
  }
  void Normalize() { *this = Normalized(); }
  static Vector4 Normalize(const Vector4& v) { return v.Normalized(); }

  // No tolerance: 0 and -0 match, a NaN component never does.
  constexpr bool Equals(const Vector4& o) const {
    return x == o.x && y == o.y && z == o.z && w == o.w;
  }

  static constexpr float Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Distance(const Vector4& a, const Vector4& b) { return (a - b).Magnitude(); }
  static constexpr Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // t outside 0..1 extrapolates; at t = 2 the result is as far beyond b as b is from a.
  static constexpr Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
  }
  static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
    const Vector4 d = target - current;
    const float sqrDist = d.SqrMagnitude();
    // Returning target itself ends the motion exactly there and avoids 0 / 0 in the last line. A
    // negative delta skips the reach test, since its square would look like a valid distance.
    if (sqrDist == 0.0f || (maxDistanceDelta >= 0.0f && sqrDist <= maxDistanceDelta * maxDistanceDelta))
      return target;
    return current + d / std::sqrt(sqrDist) * maxDistanceDelta;
  }
  static constexpr Vector4 Project(const Vector4& a, const Vector4& b) {
    const float sqrMag = Dot(b, b);
    if (sqrMag < Mathf::Epsilon) return Zero();
    // b need not be unit length: a = (2, 3, 0, 0) on b = (4, 0, 0, 0) gives 8 / 16 = 0.5, so (2,
    // 0, 0, 0).
    return b * (Dot(a, b) / sqrMag);
  }
  static constexpr Vector4 Min(const Vector4& a, const Vector4& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static constexpr Vector4 Max(const Vector4& a, const Vector4& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }
  static Vector4 ClampMagnitude(const Vector4& v, float maxLength) {
    // (0, 6, 0, 8) limited to 5: 100 > 25, so it becomes (0, 0.6, 0, 0.8) * 5 = (0, 3, 0, 4).
    if (v.SqrMagnitude() > maxLength * maxLength) return v.Normalized() * maxLength;
    return v;
  }
  static constexpr Vector4 Scale(const Vector4& a, const Vector4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
  }

  friend constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  }
  friend constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  }
  friend constexpr Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
  friend constexpr Vector4 operator*(const Vector4& a, float d) {
    return {a.x * d, a.y * d, a.z * d, a.w * d};
  }
  friend constexpr Vector4 operator*(float d, const Vector4& a) { return a * d; }
  friend constexpr Vector4 operator/(const Vector4& a, float d) {
    return {a.x / d, a.y / d, a.z / d, a.w / d};
  }
  Vector4& operator+=(const Vector4& o) { return *this = *this + o; }
  Vector4& operator-=(const Vector4& o) { return *this = *this - o; }
  Vector4& operator*=(float d) { return *this = *this * d; }
  Vector4& operator/=(float d) { return *this = *this / d; }

  // Approximate, like the other vectors: squared distance below 1e-10.
  friend constexpr bool operator==(const Vector4& a, const Vector4& b) {
    // Infinite components never compare equal here, since infinity minus infinity is NaN; Equals
    // does match them.
    return (a - b).SqrMagnitude() < 1e-10f;
  }
};

}  // namespace engine
