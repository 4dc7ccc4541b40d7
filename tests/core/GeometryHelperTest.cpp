// The cubic curve and the integer area tests, with their numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/AABB.h"
#include "core/Bezier.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using kx::AABB;
using kx::Bezier;

void ExpectNear(const Vector3& actual, const Vector3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

TEST(Bezier, PointsFollowTheCubicThroughItsHandles) {
  // Zero tangents: the straight line, eased at both ends.
  Bezier straight({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 0, 0});
  const struct {
    float t;
    Vector3 expected;
  } line[] = {{0.0f, {0, 0, 0}},     {1.0f, {10, 0, 0}}, {0.5f, {5, 0, 0}},
              {0.25f, {1.5625f, 0, 0}},  // 10 * (3t^2 - 2t^3)
              {2.0f, {-40, 0, 0}},       // t is not clamped
              {-1.0f, {50, 0, 0}}};
  for (const auto& c : line) {
    SCOPED_TRACE(c.t);
    ExpectNear(straight.GetPointAtTime(c.t), c.expected);
  }
  EXPECT_FLOAT_EQ(straight.cx, 0.0f);
  EXPECT_FLOAT_EQ(straight.bx, 30.0f);
  EXPECT_FLOAT_EQ(straight.ax, -20.0f);

  // Handles relative to the end points: control points (0,0,0), (0,3,0), (9,3,0), (9,0,0).
  Bezier arch({0, 0, 0}, {0, 3, 0}, {0, 3, 0}, {9, 0, 0});
  ExpectNear(arch.GetPointAtTime(0.5f), {4.5f, 2.25f, 0});
  ExpectNear(arch.GetPointAtTime(1.0f), {9, 0, 0});
}

TEST(Bezier, MovingAControlValueRecomputesTheCoefficients) {
  Bezier curve({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10, 0, 0});
  ExpectNear(curve.GetPointAtTime(1.0f), {10, 0, 0});
  EXPECT_TRUE(curve.b3.Equals({10, 0, 0}));
  curve.p3 = {0, 0, 20};
  ExpectNear(curve.GetPointAtTime(1.0f), {0, 0, 20});
  ExpectNear(curve.GetPointAtTime(0.5f), {0, 0, 10});
  // A move below the comparison's tolerance keeps the cached coefficients.
  curve.p3 = {0, 0, 20.000001f};
  curve.GetPointAtTime(1.0f);
  EXPECT_TRUE(curve.b3.Equals({0, 0, 20}));
  // A fresh curve has zero cached values and coefficients.
  Bezier fresh;
  EXPECT_TRUE(fresh.b0.Equals(Vector3::Zero()));
  EXPECT_EQ(fresh.ax, 0.0f);
}

TEST(AABB, PointInRectAnswersByTheTwoPairsOfLines) {
  const Vector2 a{0, 0}, b{10, 0}, c{10, 10}, d{0, 10};
  const struct {
    const char* label;
    Vector2 corners[4];
    int x, z;
    bool inside;
  } cases[] = {
      {"centre", {a, b, c, d}, 5, 5, true},
      {"on a side", {a, b, c, d}, 10, 5, true},
      {"on a corner", {a, b, c, d}, 0, 0, true},
      {"left of it", {a, b, c, d}, -1, 5, false},
      {"above it", {a, b, c, d}, 5, 11, false},
      {"corners the other way round", {d, c, b, a}, 5, 5, true},
      // Crossing sides (a bow tie): the lines of AB and CD and of BC and DA decide, not the area, so
      // the middle of the drawn shape is out and points beyond it are in.
      {"bow tie, its middle", {a, b, d, c}, 5, 5, false},
      {"bow tie, above it", {a, b, d, c}, 5, 12, true},
      {"bow tie, below it", {a, b, d, c}, 5, -3, true},
      {"bow tie, far right", {a, b, d, c}, 20, 12, false},
      // Corners are truncated toward zero first.
      {"truncated corners", {{-0.9f, -0.9f}, {10.9f, -0.9f}, {10.9f, 10.9f}, {-0.9f, 10.9f}}, 10, 10, true},
      {"truncated corners, just outside", {{-0.9f, -0.9f}, {10.9f, -0.9f}, {10.9f, 10.9f}, {-0.9f, 10.9f}}, 11, 5, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    EXPECT_EQ(AABB::PointInRect(t.corners[0], t.corners[1], t.corners[2], t.corners[3], t.x, t.z), t.inside);
  }
}

TEST(AABB, LargeCoordinatesNeitherOverflowNorGoUndefined) {
  // Corners near the 32-bit limits: the cross products wrap in 32 bits, their product is 64-bit.
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_TRUE(AABB::PointInRect(0, 0, 40000, 0, 40000, 40000, 0, 40000, 20000, 20000));
  EXPECT_FALSE(AABB::PointInRect(0, 0, 40000, 0, 40000, 40000, 0, 40000, 50000, 20000));
  // Any answer is fine here; the point is that the arithmetic is defined (UBSan watches).
  (void)AABB::PointInRect(kMin, kMin, kMax, kMin, kMax, kMax, kMin, kMax, 0, 0);
  (void)AABB::PointInRect({-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}, 0, 0);
  const struct {
    double value;
    std::int32_t expected;
  } truncations[] = {{2.9, 2},          {-2.9, -2},         {1e20, kMax},
                     {-1e20, kMin},     {2147483647.5, kMax}, {-2147483648.5, kMin},
                     {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), kMax}};
  for (const auto& t : truncations) {
    SCOPED_TRACE(t.value);
    EXPECT_EQ(AABB::Truncate(t.value), t.expected);
  }
}

TEST(AABB, PointInPolygonUsesTheEvenOddRule) {
  const std::vector<Vector2> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // A U shape: the notch between x 4 and 6 above y 4 is outside.
  const std::vector<Vector2> u{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
  const std::vector<Vector2> two{{0, 0}, {10, 10}};
  const struct {
    const char* label;
    const std::vector<Vector2>* polygon;
    Vector2 point;
    bool inside;
  } cases[] = {
      {"inside the square", &square, {5, 5}, true},
      {"outside the square", &square, {15, 5}, false},
      {"left of the square", &square, {-1, 5}, false},
      // On the level of the bottom edge: that horizontal edge is never counted.
      {"on the bottom edge's level", &square, {5, 0}, true},
      {"on the top edge's level", &square, {5, 10}, false},
      {"in the U's left arm", &u, {2, 8}, true},
      {"in the U's notch", &u, {5, 8}, false},
      {"in the U's base", &u, {5, 2}, true},
      {"two vertices", &two, {5, 5}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AABB::PointInPolygon(c.point, *c.polygon), c.inside);
  }
  EXPECT_FALSE(AABB::PointInPolygon({0, 0}, {}));
}

}  // namespace
