#pragma once
// What a value tween needs of its value type: interpolation by an eased progress (which may leave
// [0, 1] for overshooting eases), the sum for relative end values, the start of the k-th
// incremental loop, and rounding for snapping. Specialise TweenValue<T> to tween another type.

#include <cmath>
#include <limits>

#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace native::tween {

template <class T>
struct TweenValue;

namespace detail {

// Types with +, - and * float that interpolate linearly.
template <class T>
struct LinearTweenValue {
  static constexpr bool kIncremental = true;
  static T Lerp(const T& a, const T& b, float e) { return a + (b - a) * e; }
  static T Add(const T& a, const T& b) { return a + b; }
  static T Offset(const T& start, const T& end, int loops) {
    return start + (end - start) * static_cast<float>(loops);
  }
};

}  // namespace detail

template <>
struct TweenValue<float> : detail::LinearTweenValue<float> {
  static float Snap(float v) { return engine::Mathf::Round(v); }
};

template <>
struct TweenValue<double> {
  static constexpr bool kIncremental = true;
  static double Lerp(double a, double b, float e) { return a + (b - a) * static_cast<double>(e); }
  static double Add(double a, double b) { return a + b; }
  static double Offset(double start, double end, int loops) { return start + (end - start) * loops; }
  // Halves to the even neighbour, like Mathf::Round, whatever the floating-point environment.
  static double Snap(double v) {
    double whole = std::floor(v);
    const double fraction = v - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    return whole;
  }
};

// Whole numbers: computed in double and rounded half away from zero, saturating at the int range.
template <>
struct TweenValue<int> {
  static constexpr bool kIncremental = true;
  static int Round(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(std::lround(v));
  }
  static int Lerp(int a, int b, float e) {
    return Round(static_cast<double>(a) + (static_cast<double>(b) - a) * static_cast<double>(e));
  }
  static int Add(int a, int b) { return Round(static_cast<double>(a) + b); }
  static int Offset(int start, int end, int loops) {
    return Round(static_cast<double>(start) + (static_cast<double>(end) - start) * loops);
  }
  static int Snap(int v) { return v; }
};

template <>
struct TweenValue<engine::Vector2> : detail::LinearTweenValue<engine::Vector2> {
  static engine::Vector2 Snap(const engine::Vector2& v) {
    return {engine::Mathf::Round(v.x), engine::Mathf::Round(v.y)};
  }
};

template <>
struct TweenValue<engine::Vector3> : detail::LinearTweenValue<engine::Vector3> {
  static engine::Vector3 Snap(const engine::Vector3& v) {
    return {engine::Mathf::Round(v.x), engine::Mathf::Round(v.y), engine::Mathf::Round(v.z)};
  }
};

template <>
struct TweenValue<engine::Vector4> : detail::LinearTweenValue<engine::Vector4> {
  static engine::Vector4 Snap(const engine::Vector4& v) {
    return {engine::Mathf::Round(v.x), engine::Mathf::Round(v.y), engine::Mathf::Round(v.z),
            engine::Mathf::Round(v.w)};
  }
};

template <>
struct TweenValue<engine::Color> : detail::LinearTweenValue<engine::Color> {
  static engine::Color Snap(const engine::Color& c) {
    return {engine::Mathf::Round(c.r), engine::Mathf::Round(c.g), engine::Mathf::Round(c.b),
            engine::Mathf::Round(c.a)};
  }
};

// Rotations take the shorter arc; a relative end rotation is applied after the start rotation.
// Incremental loops restart (a rotation has no meaningful "start + k * change").
template <>
struct TweenValue<engine::Quaternion> {
  static constexpr bool kIncremental = false;
  static engine::Quaternion Lerp(const engine::Quaternion& a, const engine::Quaternion& b, float e) {
    return engine::Quaternion::SlerpUnclamped(a, b, e);
  }
  static engine::Quaternion Add(const engine::Quaternion& a, const engine::Quaternion& b) { return a * b; }
  static engine::Quaternion Offset(const engine::Quaternion& start, const engine::Quaternion&, int) {
    return start;
  }
  static engine::Quaternion Snap(const engine::Quaternion& q) { return q; }
};

}  // namespace native::tween
