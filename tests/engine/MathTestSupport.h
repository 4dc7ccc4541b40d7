/*
 * Gives GoogleTest readable text for the engine's math types and tolerance checks that explain
 * their own failures. The PrintTo overloads sit in the engine namespace because GoogleTest finds
 * them by argument-dependent lookup on the value's type. The checks in kxtest return an
 * AssertionResult for use inside EXPECT_TRUE or ASSERT_TRUE, and build their messages through
 * PrintToString, which ends up in those same printers.
 */
#pragma once
// Printers and comparisons shared by the math tests.

#include <gtest/gtest.h>

#include <ostream>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

inline void PrintTo(const Vector2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const Vector3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const Vector4& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const Quaternion& q, std::ostream* os) {
  *os << "Q(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
// The casts make each channel print as a number; a byte-sized channel would otherwise be streamed
// as a character.
inline void PrintTo(const Color32& c, std::ostream* os) {
  *os << "RGBA32(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "Rect(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
// Prints row by row whatever the storage order, so an identity matrix starts "[1 0 0 0 | 0 1 0 0 |
// ".
inline void PrintTo(const Matrix4x4& m, std::ostream* os) {
  for (int row = 0; row < 4; ++row) {
    *os << (row ? " | " : "[");
    for (int col = 0; col < 4; ++col) *os << (col ? " " : "") << m(row, col);
  }
  *os << "]";
}

}  // namespace engine

namespace kxtest {

// Measures the straight-line distance, not each component: an offset of (0.3, 0.4, 0) counts as
// 0.5. A distance equal to the tolerance passes, and a NaN fails because its comparison is false.
inline ::testing::AssertionResult VectorNear(const engine::Vector3& actual,
                                             const engine::Vector3& expected, float tolerance) {
  const float d = engine::Vector3::Distance(actual, expected);
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << ::testing::PrintToString(actual) << " is " << d << " away from "
         << ::testing::PrintToString(expected) << " (tolerance " << tolerance << ")";
}

// Same rotation (q and -q alike): the images of the three axes agree.
inline ::testing::AssertionResult SameRotation(const engine::Quaternion& actual,
                                               const engine::Quaternion& expected,
                                               float tolerance = 1e-5f) {
  using engine::Vector3;
  // A rotation is linear, so where it sends the three basis axes settles it completely. Comparing
  // the four components instead would reject -q, which turns every vector just as q does.
  for (const Vector3& axis : {Vector3::Right(), Vector3::Up(), Vector3::Forward()}) {
    const float d = Vector3::Distance(actual * axis, expected * axis);
    if (d > tolerance) {
      return ::testing::AssertionFailure()
             << ::testing::PrintToString(actual) << " and " << ::testing::PrintToString(expected)
             << " map " << ::testing::PrintToString(axis) << " " << d << " apart";
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatrixNear(const engine::Matrix4x4& actual,
                                             const engine::Matrix4x4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) {
    // Written as a negated <= so that a NaN element counts as a difference; a plain > would let it
    // through.
    if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance)) {
      // The reported element is an index into the array m, while the printed matrices are laid out
      // by row and column.
      return ::testing::AssertionFailure()
             << ::testing::PrintToString(actual) << " differs from "
             << ::testing::PrintToString(expected) << " at element " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kxtest
