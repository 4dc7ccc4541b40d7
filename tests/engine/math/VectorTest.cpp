/*
 * Checks the 2, 3 and 4 component vectors with small inputs whose results can be worked out by
 * hand, starting with a few facts proved at compile time. Operator ==, and so EXPECT_EQ on
 * vectors, accepts small differences, while Equals is exact; tests use Equals where a value must
 * come through untouched, such as a clamp that has nothing to do. Zero or very short vectors recur
 * as inputs because normalising or dividing by their length would otherwise produce NaN.
 */
#include <gtest/gtest.h>

#include "MathTestSupport.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using kxtest::VectorNear;

// Evaluated by the compiler, so these lines also require the functions they call to remain
// constexpr.
static_assert(Vector3::Cross(Vector3::Right(), Vector3::Up()).Equals(Vector3::Forward()),
              "left-handed: right x up = forward");
static_assert(Vector3::Dot({1, 2, 3}, {4, 5, 6}) == 32.0f);
static_assert((Vector3(1, 2, 3) * 2.0f - Vector3::One()).Equals(Vector3(1, 3, 5)));

TEST(VectorTest, CrossFollowsTheLeftHandedAxes) {
  EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right());
  EXPECT_EQ(Vector3::Cross(Vector3::Forward(), Vector3::Right()), Vector3::Up());
  // Swapping the operands flips the sign, hence back instead of forward's partner right; parallel
  // vectors, below, give zero.
  EXPECT_EQ(Vector3::Cross(Vector3::Up(), Vector3::Right()), Vector3::Back());
  EXPECT_EQ(Vector3::Cross(Vector3(2, 0, 0), Vector3(3, 0, 0)), Vector3::Zero());
}

TEST(VectorTest, EqualityIsApproximateAndEqualsIsExact) {
  const Vector3 a(1, 2, 3);
  EXPECT_TRUE(a == Vector3(1, 2, 3.000001f));  // 1e-6 apart
  EXPECT_FALSE(a.Equals(Vector3(1, 2, 3.000001f)));
  EXPECT_TRUE(a == Vector3(1.000005f, 2, 3));   // just under 1e-5
  EXPECT_FALSE(a == Vector3(1.00002f, 2, 3));   // beyond 1e-5
  EXPECT_TRUE(a != Vector3(1, 2, 3.0001f));
  EXPECT_TRUE(Vector2(1, 2) == Vector2(1, 2.000001f));
  EXPECT_FALSE(Vector2(1, 2) == Vector2(1, 2.0001f));
  EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));
  EXPECT_FALSE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.0001f));
}

TEST(VectorTest, LengthAndNormalisation) {
  // 4 + 9 + 36 = 49, whose root is 7.
  EXPECT_FLOAT_EQ(Vector3(2, 3, 6).Magnitude(), 7);
  EXPECT_FLOAT_EQ(Vector3(2, 3, 6).SqrMagnitude(), 49);
  EXPECT_EQ(Vector3(0, 0, -5).Normalized(), Vector3::Back());
  // Too short to have a direction: zero, not NaN.
  EXPECT_TRUE(Vector3(1e-6f, 0, 0).Normalized().Equals(Vector3::Zero()));
  EXPECT_TRUE(Vector2(0, 1e-6f).Normalized().Equals(Vector2::Zero()));
  EXPECT_TRUE(Vector4::Zero().Normalized().Equals(Vector4::Zero()));
  Vector3 v(3, 0, 4);
  // Works in place, unlike Normalized, which returns a result: (3, 0, 4) / 5 = (0.6, 0, 0.8).
  v.Normalize();
  EXPECT_EQ(v, Vector3(0.6f, 0, 0.8f));
  EXPECT_FLOAT_EQ(Vector3::Distance({1, 1, 1}, {4, 5, 1}), 5);
  EXPECT_FLOAT_EQ(Vector4(1, 1, 1, 1).Magnitude(), 2);
}

// The axis matters for the signed angle alone, where it decides which sense of turning counts as
// positive.
struct AngleCase {
  Vector3 from, to, axis;
  float angle, signedAngle;
};

TEST(VectorTest, AngleAndSignedAngle) {
  // For forward and back the cross product is zero and gives no sign, so the positive 180 is
  // pinned here.
  const AngleCase cases[] = {
      {Vector3::Forward(), Vector3::Right(), Vector3::Up(), 90, 90},
      {Vector3::Forward(), Vector3::Left(), Vector3::Up(), 90, -90},
      {Vector3::Forward(), Vector3::Right(), Vector3::Down(), 90, -90},
      {Vector3::Forward(), Vector3::Back(), Vector3::Up(), 180, 180},
      {Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3::Forward(), 45, 45},
      {Vector3(3, 0, 0), Vector3(5, 0, 0), Vector3::Up(), 0, 0},
      {Vector3::Zero(), Vector3::Right(), Vector3::Up(), 0, 0},  // no direction: 0, not NaN
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.from) + " " + ::testing::PrintToString(c.to));
    EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.angle, 1e-3);
    EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-3);
  }
  // In 2D, counter-clockwise from right to up is positive.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right(), Vector2::Up()), 90, 1e-4);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Up(), Vector2::Right()), -90, 1e-4);
  EXPECT_NEAR(Vector2::Angle(Vector2(1, 0), Vector2(-1, 1)), 135, 1e-4);
}

TEST(VectorTest, ProjectReflectAndPlaneProjection) {
  const Vector3 v(3, 4, 5);
  // The dot product 8 over the squared length 4 gives a factor of 2, so the result is (0, 4, 0)
  // and the length of the target vector drops out.
  EXPECT_EQ(Vector3::Project(v, Vector3(0, 2, 0)), Vector3(0, 4, 0));
  EXPECT_EQ(Vector3::Project(v, Vector3::Zero()), Vector3::Zero());
  EXPECT_EQ(Vector3::ProjectOnPlane(v, Vector3::Up() * 3), Vector3(3, 0, 5));
  // v - 2 * dot(v, n) * n, with a dot product of -1, turns (1, -1, 0) into (1, 1, 0).
  EXPECT_EQ(Vector3::Reflect(Vector3(1, -1, 0), Vector3::Up()), Vector3(1, 1, 0));
  EXPECT_EQ(Vector2::Reflect(Vector2(1, -1), Vector2::Up()), Vector2(1, 1));
  EXPECT_EQ(Vector4::Project(Vector4(1, 2, 3, 4), Vector4(0, 0, 0, 2)), Vector4(0, 0, 0, 4));
}

TEST(VectorTest, StepsAndClampsNeverOvershoot) {
  const Vector3 from(0, 0, 0), to(10, 0, 0);
  EXPECT_EQ(Vector3::MoveTowards(from, to, 3), Vector3(3, 0, 0));
  // A step longer than the remaining 10 must land on the target exactly, so that callers can test
  // for arrival.
  EXPECT_TRUE(Vector3::MoveTowards(from, to, 11).Equals(to));
  // A negative step moves away from the target.
  EXPECT_EQ(Vector3::MoveTowards(from, to, -2), Vector3(-2, 0, 0));
  EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, 4}, 1), Vector2(0, 1));
  // The length is 10, so the vector is halved; the next one has length 5 already and must not be
  // rescaled.
  EXPECT_EQ(Vector3::ClampMagnitude({0, 6, 8}, 5), Vector3(0, 3, 4));
  EXPECT_TRUE(Vector3::ClampMagnitude({0, 3, 4}, 5).Equals(Vector3(0, 3, 4)));
  EXPECT_EQ(Vector3::Lerp(from, to, 1.5f), to);
  EXPECT_EQ(Vector3::Lerp(from, to, -1), from);
  EXPECT_EQ(Vector3::LerpUnclamped(from, to, 1.5f), Vector3(15, 0, 0));
  EXPECT_EQ(Vector3::Min({1, 5, 3}, {4, 2, 6}), Vector3(1, 2, 3));
  EXPECT_EQ(Vector3::Max({1, 5, 3}, {4, 2, 6}), Vector3(4, 5, 6));
  EXPECT_EQ(Vector3::Scale({1, 2, 3}, {4, 5, 6}), Vector3(4, 10, 18));
  EXPECT_EQ(Vector2(2, 3) * Vector2(4, 5), Vector2(8, 15));
}

TEST(VectorTest, SmoothDampArrivesWithoutOvershootAndHonoursMaxSpeed) {
  Vector3 pos(0, 0, 0), velocity;
  const Vector3 target(10, -5, 2);
  float last = Vector3::Distance(pos, target);
  // 600 frames of 1/60 second are 10 seconds, many times the 0.3 second smoothing time. The same
  // velocity variable goes into each step, carrying the motion from frame to frame.
  for (int frame = 0; frame < 600; ++frame) {
    pos = Vector3::SmoothDamp(pos, target, velocity, 0.3f, engine::Mathf::Infinity, 1 / 60.0f);
    const float d = Vector3::Distance(pos, target);
    ASSERT_LE(d, last + 1e-6f) << "frame " << frame;
    // Motion starts at the origin, so target is also the direction of travel, and a negative dot
    // product means the remaining way points backwards.
    ASSERT_GE(Vector3::Dot(target - pos, target), -1e-4f) << "passed the target at frame " << frame;
    last = d;
  }
  EXPECT_TRUE(VectorNear(pos, target, 1e-3f));

  Vector3 slow, slowVelocity;
  slow = Vector3::SmoothDamp(slow, {100, 0, 0}, slowVelocity, 0.1f, 2.0f, 0.5f);
  // maxSpeed * smoothTime bounds how far the spring may reach in one step.
  EXPECT_GT(slow.x, 0.0f);
  EXPECT_LE(slow.x, 2.0f * 0.1f);
  // With a time step of 0 the position must stay exactly as it was, without a division by zero.
  EXPECT_TRUE(Vector3::SmoothDamp(pos, target * 3, velocity, 0.3f, 1, 0).Equals(pos));
}

TEST(VectorTest, IndexerAndConversions) {
  Vector3 v(1, 2, 3);
  // The indexer gives a writable reference, so the sum below is 1 + 2 + 7.
  v[2] = 7;
  EXPECT_EQ(v[0] + v[1] + v[2], 10);
  EXPECT_THROW(v[3], engine::IndexOutOfRangeException);
  EXPECT_THROW(v[-1], engine::IndexOutOfRangeException);
  EXPECT_THROW(Vector2()[2], engine::IndexOutOfRangeException);
  EXPECT_THROW(Vector4()[4], engine::IndexOutOfRangeException);

  const Vector3 widened = Vector2(1, 2);
  EXPECT_TRUE(widened.Equals(Vector3(1, 2, 0)));
  EXPECT_TRUE(Vector2(Vector3(1, 2, 3)).Equals(Vector2(1, 2)));
  const Vector4 w4 = Vector3(1, 2, 3);
  // Widening sets w to 0, so a matrix with translation would treat the converted vector as a
  // direction unless w is set to 1.
  EXPECT_TRUE(w4.Equals(Vector4(1, 2, 3, 0)));
  EXPECT_TRUE(Vector3(Vector4(1, 2, 3, 4)).Equals(Vector3(1, 2, 3)));
  EXPECT_TRUE(Vector2(Vector4(1, 2, 3, 4)).Equals(Vector2(1, 2)));
  // Mixed arithmetic widens the smaller vector.
  EXPECT_TRUE((Vector3(1, 1, 1) + Vector2(1, 2)).Equals(Vector3(2, 3, 1)));
}

}  // namespace
