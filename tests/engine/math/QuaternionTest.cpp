/*
 * Checks quaternion rotations mainly by what they do to known directions, so that handedness and
 * order of composition are fixed by visible results. The Euler tests come first, since later tests
 * use Quaternion::Euler to build both inputs and expected values. Rotations are compared with
 * SameRotation where the sign of the quaternion does not matter, because q and -q turn vectors
 * alike; the equality test at the end covers the case where the sign does count. Angles are in
 * degrees throughout.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathTestSupport.h"
#include "engine/math/Quaternion.h"

namespace {

using engine::Quaternion;
using engine::Vector3;
using kxtest::SameRotation;
using kxtest::VectorNear;

// Rotating input by the Euler angles must give expected.
struct AxisCase {
  Vector3 euler;
  Vector3 input;
  Vector3 expected;
};

// Pins the handedness, the sense of each axis and the order Z, then X, then Y.
TEST(QuaternionTest, EulerRotatesAxesLeftHandedRollPitchYaw) {
  // Single-axis rows fix the sense of each turn, and the two-axis rows at the end fix the order.
  // For {90, 90, 0}, yaw before pitch would send forward to right and leave it there, not down.
  const AxisCase cases[] = {
      {{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
      {{0, 90, 0}, Vector3::Right(), Vector3::Back()},
      {{0, -90, 0}, Vector3::Forward(), Vector3::Left()},
      {{90, 0, 0}, Vector3::Forward(), Vector3::Down()},
      {{-90, 0, 0}, Vector3::Forward(), Vector3::Up()},
      {{90, 0, 0}, Vector3::Up(), Vector3::Forward()},
      {{0, 0, 90}, Vector3::Right(), Vector3::Up()},
      {{0, 0, 90}, Vector3::Up(), Vector3::Left()},
      {{0, 180, 0}, Vector3::Forward(), Vector3::Back()},
      // Pitch before yaw: forward tips down, and yaw about y leaves down alone.
      {{90, 90, 0}, Vector3::Forward(), Vector3::Down()},
      // Roll before yaw: up rolls to left, then yaw turns left to forward.
      {{0, 90, 90}, Vector3::Up(), Vector3::Forward()},
      // Roll before pitch: right rolls to up, pitch turns up to forward.
      {{90, 0, 90}, Vector3::Right(), Vector3::Forward()},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.euler));
    EXPECT_TRUE(VectorNear(Quaternion::Euler(c.euler) * c.input, c.expected, 1e-6f));
  }
  const Vector3 e(30, 40, 50);
  // The rightmost factor acts first, so this reads roll, pitch, yaw. All three angles are non-zero
  // and different, so a swapped order would give another rotation.
  const Quaternion composed =
      Quaternion::Euler(0, e.y, 0) * Quaternion::Euler(e.x, 0, 0) * Quaternion::Euler(0, 0, e.z);
  EXPECT_TRUE(SameRotation(Quaternion::Euler(e), composed));
}

struct EulerCase {
  Vector3 input;
  Vector3 expected;  // what EulerAngles reports
};

TEST(QuaternionTest, EulerAnglesRoundTripIntoZeroTo360) {
  // Negative angles wrap by 360, so -30 becomes 330. For pitch 120 the equivalent is pitch 180 -
  // 120 = 60 with yaw 10 + 180 = 190 and roll 180. At pitch 90 roll is subtracted from yaw (30 -
  // 20 = 10), and at -90 it is added (45 + 15 = 60).
  const EulerCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}},
      {{10, 20, 30}, {10, 20, 30}},
      {{-30, -40, -50}, {330, 320, 310}},
      {{360, 720, -360}, {0, 0, 0}},
      {{45, 180, 90}, {45, 180, 90}},
      {{0, 359.5f, 0}, {0, 359.5f, 0}},
      {{89, 10, 20}, {89, 10, 20}},
      {{-89.5f, 200, 300}, {270.5f, 200, 300}},
      // Pitch beyond 90 comes back as the equivalent with pitch in [-90, 90].
      {{180, 0, 0}, {0, 180, 180}},
      {{120, 10, 0}, {60, 190, 180}},
      // Gimbal: at +-90 pitch yaw and roll merge; all of it is reported as yaw.
      {{90, 30, 0}, {90, 30, 0}},
      {{90, 30, 20}, {90, 10, 0}},
      {{-90, 45, 0}, {270, 45, 0}},
      {{-90, 45, 15}, {270, 60, 0}},
      {{270, 10, 0}, {270, 10, 0}},
  };
  for (const EulerCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    const Quaternion q = Quaternion::Euler(c.input);
    const Vector3 e = q.EulerAngles();
    EXPECT_TRUE(VectorNear(e, c.expected, 2e-3f));
    // The reported angles may differ from the input triple, but they must rebuild the same
    // rotation.
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
  }
}

TEST(QuaternionTest, EulerAnglesStayBelow360ForEveryInput) {
  // Tiny negative angles are the classic way to get 360 (or -0) back.
  const float values[] = {-1e-7f, -1e-4f, -0.0f, 0.0f, 1e-7f, 89.9999f, 90.0f, 179.99f,
                          -180.0f, 270.0f, 359.9999f, 360.0f, -720.0f, 1234.5f};
  // The loops cover 14 * 14 * 4 = 784 combinations. ASSERT stops at the first failure, and the
  // streamed values tell which combination it was.
  for (float x : values) {
    for (float y : values) {
      for (float z : {0.0f, -1e-7f, 45.0f, -300.0f}) {
        const Vector3 e = Quaternion::Euler(x, y, z).EulerAngles();
        for (int i = 0; i < 3; ++i) {
          ASSERT_GE(e[i], 0.0f) << x << " " << y << " " << z;
          // Adding 360 to an angle such as -1e-7 rounds to exactly 360 in a float, so wrapping by
          // addition alone would fail here.
          ASSERT_LT(e[i], 360.0f) << x << " " << y << " " << z;
          // Negative zero passes the >= 0 check above, so its sign bit needs a check of its own.
          ASSERT_FALSE(std::signbit(e[i])) << x << " " << y << " " << z;
        }
        ASSERT_TRUE(SameRotation(Quaternion::Euler(e), Quaternion::Euler(x, y, z), 1e-4f))
            << x << " " << y << " " << z;
      }
    }
  }
}

TEST(QuaternionTest, AngleAxisAndBack) {
  const Quaternion q = Quaternion::AngleAxis(90, {0, 2, 0});  // the axis need not be unit
  EXPECT_TRUE(SameRotation(q, Quaternion::Euler(0, 90, 0)));
  float angle = 0;
  Vector3 axis;
  // An angle above 180 must come back as 250 about the same axis, not as 110 about the opposite
  // one.
  Quaternion::AngleAxis(250, Vector3(1, 2, 3)).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 250, 1e-3);
  EXPECT_TRUE(VectorNear(axis, Vector3(1, 2, 3).Normalized(), 1e-5f));
  // Both outputs still hold the previous result, so this also shows that identity overwrites them:
  // angle 0 and the fixed axis right.
  Quaternion::Identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0);
  EXPECT_EQ(axis, Vector3::Right());
  // A zero axis gives no direction to turn about, and the result is identity, not NaN.
  EXPECT_TRUE(Quaternion::AngleAxis(45, Vector3::Zero()).Equals(Quaternion::Identity()));
}

TEST(QuaternionTest, FromToRotationTurnsOneDirectionIntoTheOther) {
  // The vectors have different lengths because only direction should matter. The last three pairs
  // are opposite, where the cross product is zero and cannot supply an axis.
  const std::pair<Vector3, Vector3> cases[] = {
      {Vector3::Forward(), Vector3::Right()},
      {Vector3(1, 2, 3), Vector3(-3, 0.5f, 2)},
      {Vector3::Forward(), Vector3::Forward() * 5},
      {Vector3::Forward(), Vector3::Back()},  // opposite: needs a chosen axis
      {Vector3::Right(), Vector3::Left()},
      {Vector3::Up(), Vector3::Down() * 2},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(::testing::PrintToString(from) + " -> " + ::testing::PrintToString(to));
    const Quaternion q = Quaternion::FromToRotation(from, to);
    EXPECT_NEAR(std::sqrt(Quaternion::Dot(q, q)), 1.0f, 1e-6f);
    // A rotation keeps length, so both sides are normalised before they are compared.
    EXPECT_TRUE(VectorNear(q * from.Normalized(), to.Normalized(), 1e-5f));
  }
  // Shortest: the axis is perpendicular to both, so Up stays put for a turn in the horizontal plane.
  EXPECT_TRUE(VectorNear(Quaternion::FromToRotation(Vector3::Forward(), Vector3::Right()) *
                             Vector3::Up(), Vector3::Up(), 1e-6f));
}

// The expected up is the part of up perpendicular to forward, normalised. For forward (1, 1, 1)
// and up (0, 1, 0), removing a third of forward leaves (-1, 2, -1) / 3.
struct LookCase {
  Vector3 forward;
  Vector3 up;
  Vector3 expectedUp;
};

TEST(QuaternionTest, LookRotationAimsForwardAndKeepsUpAsCloseAsPossible) {
  const LookCase cases[] = {
      {Vector3::Forward(), Vector3::Up(), Vector3::Up()},
      {Vector3::Right(), Vector3::Up(), Vector3::Up()},
      {Vector3::Back() * 3, Vector3::Up(), Vector3::Up()},
      {Vector3::Up(), Vector3::Back(), Vector3::Back()},
      {Vector3::Forward(), Vector3(0, 1, 1), Vector3::Up()},  // up is orthogonalised
      {Vector3::Forward(), Vector3::Right(), Vector3::Right()},
      {Vector3(1, 1, 1), Vector3::Up(), Vector3(-1, 2, -1).Normalized()},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.forward) + " up " + ::testing::PrintToString(c.up));
    const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
    EXPECT_TRUE(VectorNear(q * Vector3::Forward(), c.forward.Normalized(), 1e-5f));
    EXPECT_TRUE(VectorNear(q * Vector3::Up(), c.expectedUp, 1e-5f));
  }
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Right()), Quaternion::Euler(0, 90, 0)));
  // Straight down must give a plain 90 degree pitch, which also fixes the roll: local up then
  // points along world forward.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Down()), Quaternion::Euler(90, 0, 0)));
}

TEST(QuaternionTest, LookRotationDegenerateInput) {
  EXPECT_TRUE(Quaternion::LookRotation(Vector3::Zero()).Equals(Quaternion::Identity()));
  // Up parallel to forward: still aims forward.
  const Quaternion q = Quaternion::LookRotation(Vector3::Up(), Vector3::Up());
  // Only the forward direction is checked, since a parallel up leaves the roll open.
  EXPECT_TRUE(VectorNear(q * Vector3::Forward(), Vector3::Up(), 1e-6f));
}

TEST(QuaternionTest, SlerpAndLerpEndpointsMidpointAndShorterArc) {
  const Quaternion a = Quaternion::Euler(10, 20, 30);
  const Quaternion b = Quaternion::Euler(-40, 100, 5);
  // The same rotation as b with all signs flipped. Blending towards it without correcting the sign
  // would take the long way round.
  const Quaternion negB(-b.x, -b.y, -b.z, -b.w);
  using Interp = Quaternion (*)(const Quaternion&, const Quaternion&, float);
  // Casting to one function pointer type lets Slerp and Lerp share the checks for endpoints,
  // clamping and shorter arc.
  for (Interp f : {Interp(&Quaternion::Slerp), Interp(&Quaternion::Lerp)}) {
    EXPECT_TRUE(SameRotation(f(a, b, 0), a));
    EXPECT_TRUE(SameRotation(f(a, b, 1), b));
    EXPECT_TRUE(SameRotation(f(a, b, -1), a));  // clamped
    EXPECT_TRUE(SameRotation(f(a, b, 2), b));
    EXPECT_TRUE(SameRotation(f(a, negB, 0.3f), f(a, b, 0.3f)));
  }
  const Quaternion id = Quaternion::Identity();
  const Quaternion yaw90 = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(id, yaw90, 0.5f), Quaternion::Euler(0, 45, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(id, yaw90, 0.25f), Quaternion::Euler(0, 22.5f, 0)));
  // Constant angular speed is what tells slerp from lerp.
  EXPECT_NEAR(Quaternion::Angle(id, Quaternion::Slerp(id, Quaternion::Euler(0, 170, 0), 0.25f)),
              42.5f, 1e-2f);
  // Without clamping, t = 2 carries on past the end: twice 90 is 180 degrees.
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(id, yaw90, 2), Quaternion::Euler(0, 180, 0)));
}

TEST(QuaternionTest, RotateTowardsStepsAtMostTheGivenAngle) {
  const Quaternion id = Quaternion::Identity();
  const Quaternion to = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(id, to, 10), Quaternion::Euler(0, 10, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(id, to, 500), to));
  // The angle between equal rotations is 0, so a step fraction computed by dividing by it must not
  // leak NaN.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(to, to, 5), to));
}

TEST(QuaternionTest, InverseCompositionAndEquality) {
  const Quaternion a = Quaternion::Euler(10, 20, 30);
  const Quaternion b = Quaternion::Euler(-70, 5, 160);
  const Vector3 v(1, -2, 3);
  EXPECT_TRUE(VectorNear((a * b) * v, a * (b * v), 1e-5f));
  EXPECT_TRUE(VectorNear(Quaternion::Inverse(a) * (a * v), v, 1e-5f));
  EXPECT_TRUE(SameRotation(a * a.Inverse(), Quaternion::Identity()));
  // Inverse of a non-unit quaternion is still the inverse rotation.
  const Quaternion scaled(a.x * 3, a.y * 3, a.z * 3, a.w * 3);
  // The product is normalised first because this check is about rotation, not about the length of
  // the result.
  EXPECT_TRUE(SameRotation(Quaternion::Normalize(scaled * scaled.Inverse()), Quaternion::Identity()));

  EXPECT_EQ(Quaternion(), Quaternion::Identity());
  // Equality allows for rounding: a hundred-thousandth of a degree still counts as equal, while
  // one degree below does not.
  EXPECT_TRUE(a == Quaternion::Euler(10, 20, 30.00001f));
  EXPECT_FALSE(a == Quaternion::Euler(10, 20, 31));
  const Quaternion negA(-a.x, -a.y, -a.z, -a.w);
  EXPECT_FALSE(a == negA);  // same rotation, different sign
  // Angle ignores the sign that == respects, so it suits the question of whether two quaternions
  // turn things alike.
  EXPECT_EQ(Quaternion::Angle(a, negA), 0);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 0, 60)), 60, 1e-3);
  EXPECT_THROW(a[4], engine::IndexOutOfRangeException);
  EXPECT_EQ(a[3], a.w);
}

}  // namespace
