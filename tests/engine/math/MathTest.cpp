/*
 * Pins down the numeric edges of the math types: scalar helpers, colours, rectangles, boxes,
 * planes and rays. Most tests walk a table of inputs and expected results, followed by single
 * checks for state changes and special inputs. Much of what they fix is convention: how halves
 * round, which edges belong to a shape, what is clamped and what an output parameter holds after a
 * miss. Results that pass through inexact arithmetic are compared with a tolerance, the others
 * exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "MathTestSupport.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Mathf.h"
#include "engine/math/Plane.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"

namespace {

using engine::Bounds;
using engine::Color;
using engine::Color32;
using engine::Mathf;
using engine::Plane;
using engine::Ray;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using kxtest::VectorNear;

TEST(MathfTest, RoundingHalvesToEvenAndSaturates) {
  // 8388607.5 is the largest float that still has a half; its tie goes to the even 8388608. Values
  // beyond the int range stop at INT_MAX or INT_MIN instead of overflowing in the cast, and NaN
  // becomes 0.
  const std::pair<float, int> rounds[] = {
      {0.5f, 0},   {1.5f, 2},    {2.5f, 2},      {3.5f, 4},      {-0.5f, 0},
      {-1.5f, -2}, {-2.5f, -2},  {2.4999f, 2},   {2.5001f, 3},   {-2.5001f, -3},
      {8388607.5f, 8388608},     {1e10f, INT_MAX}, {-1e10f, INT_MIN},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [in, out] : rounds) {
    EXPECT_EQ(Mathf::RoundToInt(in), out) << in;
  }
  EXPECT_EQ(Mathf::Round(-2.5f), -2.0f);
  EXPECT_EQ(Mathf::Round(5.5f), 6.0f);
  EXPECT_EQ(Mathf::FloorToInt(-1.5f), -2);
  EXPECT_EQ(Mathf::CeilToInt(-1.5f), -1);
  EXPECT_EQ(Mathf::FloorToInt(2.0f), 2);
  EXPECT_EQ(Mathf::CeilToInt(2.0001f), 3);
  EXPECT_EQ(Mathf::CeilToInt(3e9f), INT_MAX);
}

TEST(MathfTest, WrappingAndAngles) {
  struct Case {
    float value, expected;
  };
  // Repeat stays in [0, length) for negatives too: -1 with length 3 gives 2. PingPong has a period
  // of twice the length: 5 with length 2 is 1 into the second round. DeltaAngle takes the short
  // way, with half a turn as +180. LerpAngle does not wrap its result: 350 plus half of 20 is 360,
  // not 0.
  const Case repeats[] = {{Mathf::Repeat(7, 3), 1},          {Mathf::Repeat(-1, 3), 2},
                          {Mathf::Repeat(3, 3), 0},          {Mathf::PingPong(3, 2), 1},
                          {Mathf::PingPong(5, 2), 1},        {Mathf::PingPong(2.5f, 2), 1.5f},
                          {Mathf::PingPong(-1, 2), 1},       {Mathf::DeltaAngle(10, 350), -20},
                          {Mathf::DeltaAngle(350, 10), 20},  {Mathf::DeltaAngle(0, 180), 180},
                          {Mathf::DeltaAngle(0, 540), 180},  {Mathf::DeltaAngle(0, -190), 170},
                          {Mathf::LerpAngle(350, 10, 0.5f), 360},
                          {Mathf::MoveTowardsAngle(350, 10, 5), 355}};
  for (const Case& c : repeats) EXPECT_NEAR(c.value, c.expected, 1e-5f);
}

TEST(MathfTest, InterpolationClampsAndMovesWithoutOvershoot) {
  EXPECT_EQ(Mathf::Lerp(2, 4, 1.5f), 4);
  EXPECT_EQ(Mathf::Lerp(2, 4, -1), 2);
  EXPECT_EQ(Mathf::LerpUnclamped(2, 4, 1.5f), 5);
  EXPECT_EQ(Mathf::InverseLerp(2, 4, 3), 0.5f);
  EXPECT_EQ(Mathf::InverseLerp(2, 4, 9), 1);
  // An empty range would divide by zero, so 0 is returned.
  EXPECT_EQ(Mathf::InverseLerp(3, 3, 9), 0);  // empty range
  EXPECT_EQ(Mathf::Clamp(5, 1, 3), 3);
  EXPECT_EQ(Mathf::Clamp(-5.0f, 1.0f, 3.0f), 1.0f);
  EXPECT_EQ(Mathf::Clamp01(7.0f), 1.0f);
  EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
  EXPECT_EQ(Mathf::MoveTowards(0, 10, 30), 10);
  EXPECT_EQ(Mathf::MoveTowards(0, -10, 3), -3);
  EXPECT_EQ(Mathf::Sign(0.0f), 1);
  EXPECT_EQ(Mathf::Sign(-0.0f), 1);
  EXPECT_EQ(Mathf::Sign(-3.0f), -1);
  // The tolerance grows with the operands: near 1000 a gap of about 1e-4 passes, while near 1 a
  // gap of 1e-5 does not.
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_TRUE(Mathf::Approximately(1000.0f, 1000.0001f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
}

TEST(MathfTest, SmoothDampConvergesWithoutOvershootAndRespectsMaxSpeed) {
  // SmoothDamp keeps its speed in the caller's velocity variable, so the same one must be passed
  // on every frame.
  float value = 0, velocity = 0, last = 0;
  // 300 frames of 1/60 s are 5 seconds, twenty times the smoothing time, enough to settle within
  // 1e-3.
  for (int frame = 0; frame < 300; ++frame) {
    value = Mathf::SmoothDamp(value, 10, velocity, 0.25f, Mathf::Infinity, 1 / 60.0f);
    ASSERT_GE(value, last) << frame;
    ASSERT_LE(value, 10.0f) << frame;
    last = value;
  }
  EXPECT_NEAR(value, 10, 1e-3);
  float capped = 0, cappedVelocity = 0;
  for (int frame = 0; frame < 60; ++frame) {
    capped = Mathf::SmoothDamp(capped, 1000, cappedVelocity, 0.1f, 5, 1 / 60.0f);
  }
  EXPECT_LE(capped, 5.0f + 0.5f);  // about one second at 5 units per second
  // The lower bound shows that the cap slows the motion without stalling it.
  EXPECT_GT(capped, 4.0f);
  float v = 3;
  // A zero time step must neither move the value nor change the velocity, rather than divide by
  // zero.
  EXPECT_EQ(Mathf::SmoothDamp(1, 10, v, 0.25f, Mathf::Infinity, 0), 1);
  EXPECT_EQ(v, 3);
}

TEST(ColorTest, Color32RoundTripsAndRoundsChannels) {
  // Every byte value goes through the float form and back; green runs in the opposite direction,
  // so mixed-up channels would show.
  for (int i = 0; i < 256; ++i) {
    const auto b = static_cast<std::uint8_t>(i);
    const Color32 c(b, static_cast<std::uint8_t>(255 - i), b, 255);
    ASSERT_EQ(Color32(Color(c)), c) << i;
  }
  const std::pair<float, int> channels[] = {
      {0.0f, 0},   {1.0f, 255},  {-0.1f, 0},       {1.2f, 255},
      {0.5f, 128},  // 127.5 rounds to even
      {1.5f / 255.0f, 2},  {2.5f / 255.0f, 2},  // halves to even
      {0.2f, 51},  {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& [in, out] : channels) {
    EXPECT_EQ(Color32(Color(in, 0, 0, 1)).r, out) << in;
  }
  EXPECT_EQ(Color(Color32(255, 0, 51, 128)), Color(1, 0, 0.2f, 128 / 255.0f));
  // Lerp between bytes drops the fraction: half of 255 is 127.5 and gives 127, while converting a
  // float channel of 0.5 rounds to 128.
  EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 100, 10, 255}, 0.5f), Color32(127, 50, 5, 127));
  EXPECT_EQ(Color32::Lerp({0, 0, 0, 0}, {255, 100, 10, 255}, 3), Color32(255, 100, 10, 255));
}

TEST(ColorTest, ConstantsLerpAndArithmetic) {
  EXPECT_TRUE(Color::White().Equals(Color(1, 1, 1, 1)));
  EXPECT_TRUE(Color::Clear().Equals(Color(0, 0, 0, 0)));
  EXPECT_TRUE(Color::Gray().Equals(Color(0.5f, 0.5f, 0.5f, 1)));
  EXPECT_EQ(Color(0.2f, 0.4f, 0.6f).a, 1);
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 0.25f), Color(0.25f, 0.25f, 0.25f, 1));
  EXPECT_EQ(Color::Lerp(Color::Black(), Color::White(), 4), Color::White());
  EXPECT_EQ(Color::Red() * Color(0.5f, 1, 1, 0.5f), Color(0.5f, 0, 0, 0.5f));
  EXPECT_EQ(Color::Red() + Color::Blue(), Color(1, 0, 1, 2));  // not clamped
  // The scalar scales alpha as well.
  EXPECT_EQ(Color::White() * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
  // Channels are indexed 0 to 3.
  EXPECT_THROW(Color()[4], engine::IndexOutOfRangeException);
}

struct RectPointCase {
  Vector2 point;
  bool inside;
};

// The minimum edges belong to the rectangle and the maximum edges do not, so adjoining rectangles
// never both claim a point.
TEST(RectTest, ContainsIsHalfOpen) {
  const Rect r(10, 20, 30, 40);  // x 10..40, y 20..60
  const RectPointCase cases[] = {
      {{10, 20}, true},   {{25, 40}, true},    {{39.99f, 59.99f}, true},
      {{40, 30}, false},  {{20, 60}, false},   {{9.99f, 30}, false},
      {{25, 19.99f}, false},
  };
  for (const RectPointCase& c : cases) {
    EXPECT_EQ(r.Contains(c.point), c.inside) << ::testing::PrintToString(c.point);
    // The third coordinate is ignored.
    EXPECT_EQ(r.Contains(Vector3(c.point.x, c.point.y, 99)), c.inside);
  }
  // Negative sizes describe the same area from the opposite corner, x 10..40 and y 20..60.
  // Contains finds nothing in it unless the flag admits inverted rectangles.
  const Rect inverted(40, 60, -30, -40);
  EXPECT_FALSE(inverted.Contains(Vector2(25, 40)));
  EXPECT_TRUE(inverted.Contains(Vector2(25, 40), true));
}

TEST(RectTest, Overlaps) {
  const Rect r(0, 0, 10, 10);
  // Sharing an edge or only a corner is no overlap: the row from (-5, -5) to (0, 0) meets the
  // other rectangle in a single point.
  const std::pair<Rect, bool> cases[] = {
      {{5, 5, 10, 10}, true},     {{10, 0, 5, 5}, false},  // touching edge
      {{-5, -5, 5, 5}, false},    {{2, 2, 1, 1}, true},    // inside
      {{-1, -1, 20, 20}, true},   {{0, 11, 5, 5}, false},
  };
  for (const auto& [other, overlaps] : cases) {
    EXPECT_EQ(r.Overlaps(other), overlaps) << ::testing::PrintToString(other);
    // Overlap has to be symmetric, so each pair is tried both ways.
    EXPECT_EQ(other.Overlaps(r), overlaps) << ::testing::PrintToString(other);
  }
  // This one spans 5..15 on both axes, but counts only when inverted rectangles are allowed.
  EXPECT_FALSE(r.Overlaps(Rect(15, 15, -10, -10)));
  EXPECT_TRUE(r.Overlaps(Rect(15, 15, -10, -10), true));
}

TEST(RectTest, EdgesCentreAndNormalisedCoordinates) {
  // The arguments are two corners, so 1..5 and 2..10 become width 4 and height 8.
  Rect r = Rect::MinMaxRect(1, 2, 5, 10);
  EXPECT_EQ(r, Rect(1, 2, 4, 8));
  EXPECT_EQ(r.Center(), Vector2(3, 6));
  r.SetXMin(0);  // the opposite edge stays
  EXPECT_EQ(r, Rect(0, 2, 5, 8));
  r.SetYMax(4);
  EXPECT_EQ(r, Rect(0, 2, 5, 2));
  // Moving the lower edge from 2 to 3 keeps the upper one at 4, which leaves height 1.
  r.SetYMin(3);
  EXPECT_EQ(r.YMax(), 4);
  EXPECT_EQ(r.height, 1);
  // Setting the centre keeps the size: x becomes 10 - 2.5 and y becomes 10 - 0.5.
  r.SetCenter({10, 10});
  EXPECT_EQ(r, Rect(7.5f, 9.5f, 5, 1));
  EXPECT_EQ(r.Size(), Vector2(5, 1));
  // XMin and YMax order the edges whatever the sign of the size: x runs from 10 to 6, so the
  // minimum is 6.
  const Rect inverted(10, 10, -4, -2);
  EXPECT_EQ(inverted.XMin(), 6);
  EXPECT_EQ(inverted.YMax(), 10);

  const Rect n(100, 200, 50, 10);
  EXPECT_EQ(Rect::NormalizedToPoint(n, {0.5f, 1}), Vector2(125, 210));
  EXPECT_EQ(Rect::NormalizedToPoint(n, {2, -1}), Vector2(150, 200));  // clamped
  // (110 - 100) / 50 is 0.2 and (205 - 200) / 10 is 0.5; points outside are clamped to 0..1, as
  // the next line shows.
  EXPECT_EQ(Rect::PointToNormalized(n, {110, 205}), Vector2(0.2f, 0.5f));
  EXPECT_EQ(Rect::PointToNormalized(n, {0, 1000}), Vector2(0, 1));
}

// For a miss the expected distance is 0, the value the output must be given.
struct RayBoxCase {
  Vector3 origin, direction;
  bool hit;
  float distance;
};

TEST(BoundsTest, IntersectRay) {
  const Bounds box(Vector3(0, 0, 10), Vector3(2, 2, 2));  // z 9..11
  // The corner row travels (2, 2, 2) from its origin, hence the square root of 12. In the last row
  // x is still -2.1 when z reaches 9 and -1.9 at 11, so the ray stays left of the box's face at
  // -1.
  const RayBoxCase cases[] = {
      {{0, 0, 0}, {0, 0, 1}, true, 9},
      {{0, 0, 0}, {0, 0, 5}, true, 9},             // the ray normalises its direction
      {{0, 0, 10}, {1, 0, 0}, true, 0},            // starting inside
      {{0, 0, 20}, {0, 0, 1}, false, 0},           // box behind the ray
      {{0, 2, 0}, {0, 0, 1}, false, 0},            // parallel, outside the slab
      {{0, 1, 0}, {0, 0, 1}, true, 9},             // grazing the top face
      {{-5, 0, 10}, {1, 0, 0}, true, 4},
      {{-3, -3, 7}, {1, 1, 1}, true, std::sqrt(12.0f)},  // enters at the corner (-1, -1, 9)
      {{-3, 0, 0}, {0.1f, 0, 1}, false, 0},        // passes beside it
  };
  for (const RayBoxCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.origin) + " " + ::testing::PrintToString(c.direction));
    // Starts at a value no row expects, so a miss that left the output unwritten would fail.
    float distance = -1;
    EXPECT_EQ(box.IntersectRay(Ray(c.origin, c.direction), distance), c.hit);
    EXPECT_NEAR(distance, c.distance, 1e-5f);
  }
}

TEST(BoundsTest, ContainmentGrowthAndDistances) {
  // The second argument is the full size, not the half: centre 1 and height 4 give y from -1 to 3.
  Bounds b(Vector3(1, 1, 1), Vector3(2, 4, 6));
  EXPECT_EQ(b.Min(), Vector3(0, -1, -2));
  EXPECT_EQ(b.Max(), Vector3(2, 3, 4));
  EXPECT_TRUE(b.Contains({2, 3, 4}));  // surface included
  EXPECT_FALSE(b.Contains({2.01f, 0, 0}));
  EXPECT_TRUE(b.Intersects(Bounds(Vector3(3, 1, 1), Vector3(2, 2, 2))));  // touching faces
  EXPECT_FALSE(b.Intersects(Bounds(Vector3(3.1f, 1, 1), Vector3(2, 2, 2))));

  // Only the faces that have to move do so: here just the upper x, from 2 to 5.
  b.Encapsulate(Vector3(5, 0, 0));
  EXPECT_EQ(b.Min(), Vector3(0, -1, -2));
  EXPECT_EQ(b.Max(), Vector3(5, 3, 4));
  b.Encapsulate(Bounds(Vector3(0, 10, 0), Vector3(2, 2, 2)));
  EXPECT_EQ(b.Min(), Vector3(-1, -1, -2));
  EXPECT_EQ(b.Max(), Vector3(5, 11, 4));
  // The amount is added to the whole size, so each face moves by 1 and (6, 12, 6) becomes (8, 14,
  // 8).
  b.Expand(2);
  EXPECT_EQ(b.Size(), Vector3(8, 14, 8));
  b.Expand(Vector3(0, 0, -8));
  EXPECT_EQ(b.Size(), Vector3(8, 14, 0));

  const Bounds unit(Vector3::Zero(), Vector3(2, 2, 2));
  // Each coordinate is clamped to the box on its own, so a point inside comes back unchanged.
  EXPECT_EQ(unit.ClosestPoint({5, 0.5f, -7}), Vector3(1, 0.5f, -1));
  EXPECT_EQ(unit.ClosestPoint({0.5f, 0.5f, 0.5f}), Vector3(0.5f, 0.5f, 0.5f));
  // The gaps are 4 - 1 = 3 and 5 - 1 = 4, with none along z.
  EXPECT_FLOAT_EQ(unit.SqrDistance({4, 5, 0}), 9 + 16);
  EXPECT_EQ(unit.SqrDistance({0.5f, 0, 0}), 0);
}

// The distance is checked for misses too, where it may be negative.
struct PlaneRayCase {
  Vector3 origin, direction;
  bool hit;
  float enter;
};

TEST(PlaneTest, RaycastAndSides) {
  // The stored distance is minus the normal's dot product with the point. With the normal scaled
  // to length 1, that is -2 for a plane at y = 2.
  const Plane ground(Vector3::Up() * 3, Vector3(0, 2, 0));  // y = 2, normal normalised
  EXPECT_EQ(ground.normal, Vector3::Up());
  EXPECT_FLOAT_EQ(ground.distance, -2);
  // The distance runs along the normalised direction: the slanted ray drops 8 while moving 8
  // sideways, which makes 8 times the square root of 2. A plane can be hit from either side.
  const PlaneRayCase cases[] = {
      {{0, 10, 0}, {0, -1, 0}, true, 8},
      {{5, 10, 5}, {0, -1, 1}, true, 8 * std::sqrt(2.0f)},
      {{0, 10, 0}, {0, 1, 0}, false, -8},  // pointing away: the distance behind
      {{0, 10, 0}, {1, 0, 0}, false, 0},   // parallel
      {{0, -1, 0}, {0, 1, 0}, true, 3},    // from below
  };
  for (const PlaneRayCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.origin) + " " + ::testing::PrintToString(c.direction));
    // The parallel row expects 0, so the starting 99 proves that the output is written even then.
    float enter = 99;
    EXPECT_EQ(ground.Raycast(Ray(c.origin, c.direction), enter), c.hit);
    EXPECT_NEAR(enter, c.enter, 1e-5f);
  }
  // Distances are signed: positive on the side the normal points to, negative on the other.
  EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({7, 5, -1}), 3);
  EXPECT_FLOAT_EQ(ground.GetDistanceToPoint({7, 0, -1}), -2);
  EXPECT_TRUE(ground.GetSide({0, 2.5f, 0}));
  EXPECT_FALSE(ground.GetSide({0, 1.5f, 0}));
  EXPECT_TRUE(ground.SameSide({0, 3, 0}, {9, 9, 9}));
  EXPECT_FALSE(ground.SameSide({0, 3, 0}, {0, 0, 0}));
  EXPECT_EQ(ground.ClosestPointOnPlane({4, 9, -6}), Vector3(4, 2, -6));

  Plane flipped = ground;
  // Flipping turns the normal and the sign of every distance but leaves the plane where it is: y =
  // 5 was at 3 and is now at -3.
  flipped.Flip();
  EXPECT_EQ(flipped.normal, Vector3::Down());
  EXPECT_FLOAT_EQ(flipped.GetDistanceToPoint({0, 5, 0}), -3);
  Plane moved = ground;
  // The plane moves along with the offset, from y = 2 to y = 3.
  moved.Translate({0, 1, 0});
  EXPECT_FLOAT_EQ(moved.GetDistanceToPoint({0, 3, 0}), 0);
}

TEST(PlaneTest, ThreePointsTurningClockwiseFromAboveFaceUp) {
  // The normal is the cross product of the edges from the first point: (0, 0, 1) x (1, 0, 0) is
  // (0, 1, 0). Swapping the last two points, as below, reverses it.
  const Plane p(Vector3(0, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0));
  EXPECT_EQ(p.normal, Vector3::Up());
  EXPECT_FLOAT_EQ(p.distance, -1);
  const Plane reversed(Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1));
  EXPECT_EQ(reversed.normal, Vector3::Down());
}

TEST(RayTest, DirectionIsNormalisedAndGetPointWalksIt) {
  const Ray r({1, 2, 3}, {0, 0, 10});
  EXPECT_EQ(r.direction, Vector3::Forward());
  // GetPoint counts in world units because the direction has length 1: 4 steps from z = 3 reach 7,
  // not 43.
  EXPECT_EQ(r.GetPoint(4), Vector3(1, 2, 7));
  Ray s;
  EXPECT_EQ(s.direction, Vector3::Forward());
  // The setter normalises as the constructor does, so the length stays 1 after a change.
  s.SetDirection({0, -3, 0});
  EXPECT_EQ(s.direction, Vector3::Down());
}

}  // namespace
