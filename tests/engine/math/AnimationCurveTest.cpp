// Hermite curves with their wrap modes, and gradients.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/AnimationCurve.h"
#include "engine/core/Exceptions.h"
#include "engine/math/Gradient.h"

namespace {

using engine::AnimationCurve;
using engine::Color;
using engine::Gradient;
using engine::GradientAlphaKey;
using engine::GradientColorKey;
using engine::GradientMode;
using engine::Keyframe;
using engine::WrapMode;

TEST(AnimationCurve, HermiteSegmentsHitKeysAndFollowTangents) {
  // Flat tangents: the classic smoothstep between the keys.
  const AnimationCurve ease = AnimationCurve::EaseInOut(0.0f, 0.0f, 2.0f, 10.0f);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(ease.Evaluate(1.0f), 5.0f);
  EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 10.0f * (3 * 0.0625f - 2 * 0.015625f));  // s = 0.25
  EXPECT_FLOAT_EQ(ease.Evaluate(2.0f), 10.0f);

  // Tangents equal to the chord's slope give a straight line.
  const AnimationCurve line = AnimationCurve::Linear(1.0f, 2.0f, 3.0f, 6.0f);
  for (float t : {1.0f, 1.5f, 2.0f, 2.75f, 3.0f}) EXPECT_NEAR(line.Evaluate(t), 2.0f + 2.0f * (t - 1.0f), 1e-5f) << t;

  // Three keys: each segment uses its own pair, and the middle key is hit exactly.
  AnimationCurve three({Keyframe(0, 0, 0, 1), Keyframe(1, 1, 1, -1), Keyframe(2, 0, 0, 0)});
  EXPECT_FLOAT_EQ(three.Evaluate(1.0f), 1.0f);
  EXPECT_NEAR(three.Evaluate(0.5f), 0.5f, 1e-6f);
  // Second segment at s = 0.5: h00 * 1 + h10 * (-1) with h00 = 0.5, h10 = 0.125; the end is flat.
  EXPECT_NEAR(three.Evaluate(1.5f), 0.375f, 1e-6f);

  // An infinite tangent steps: the value holds until the next key.
  const float inf = std::numeric_limits<float>::infinity();
  AnimationCurve step({Keyframe(0, 1, 0, inf), Keyframe(1, 5, 0, 0)});
  EXPECT_FLOAT_EQ(step.Evaluate(0.99f), 1.0f);
  EXPECT_FLOAT_EQ(step.Evaluate(1.0f), 5.0f);
}

TEST(AnimationCurve, WrapModesOutsideTheKeys) {
  struct Case {
    WrapMode pre;
    WrapMode post;
    float time;
    float expected;
  };
  // A line from (1, 0) to (3, 4): length 2.
  const Case cases[] = {
      {WrapMode::ClampForever, WrapMode::ClampForever, -5.0f, 0.0f},
      {WrapMode::ClampForever, WrapMode::ClampForever, 9.0f, 4.0f},
      {WrapMode::Clamp, WrapMode::Once, 3.5f, 4.0f},
      {WrapMode::Loop, WrapMode::Loop, 3.5f, 1.0f},    // 1 + repeat(2.5, 2) = 1.5
      {WrapMode::Loop, WrapMode::Loop, 0.5f, 3.0f},    // before the start: 1 + repeat(-0.5, 2) = 2.5
      {WrapMode::Loop, WrapMode::Loop, 5.0f, 0.0f},    // a whole number of passes lands on the start
      {WrapMode::PingPong, WrapMode::PingPong, 3.5f, 3.0f},  // coming back: 2.5
      {WrapMode::PingPong, WrapMode::PingPong, 5.5f, 1.0f},  // going out again: 1.5
      {WrapMode::PingPong, WrapMode::ClampForever, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    AnimationCurve curve = AnimationCurve::Linear(1.0f, 0.0f, 3.0f, 4.0f);
    curve.SetPreWrapMode(c.pre);
    curve.SetPostWrapMode(c.post);
    EXPECT_NEAR(curve.Evaluate(c.time), c.expected, 1e-5f) << "t=" << c.time << " pre=" << static_cast<int>(c.pre)
                                                           << " post=" << static_cast<int>(c.post);
  }
}

TEST(AnimationCurve, KeysStaySortedAndUnique) {
  AnimationCurve curve;
  EXPECT_FLOAT_EQ(curve.Evaluate(3.0f), 0.0f);  // no keys
  EXPECT_EQ(curve.AddKey(2.0f, 20.0f), 0);
  EXPECT_FLOAT_EQ(curve.Evaluate(-1.0f), 20.0f);  // one key: its value everywhere
  EXPECT_EQ(curve.AddKey(1.0f, 10.0f), 0);
  EXPECT_EQ(curve.AddKey(3.0f, 30.0f), 2);
  EXPECT_EQ(curve.AddKey(2.0f, 99.0f), -1);  // a key already has that time
  EXPECT_FLOAT_EQ(curve[1].value, 20.0f);
  EXPECT_EQ(curve.MoveKey(0, Keyframe(2.5f, 25.0f)), 1);  // moved past the key at 2
  EXPECT_FLOAT_EQ(curve.GetStartTime(), 2.0f);
  EXPECT_EQ(curve.MoveKey(0, Keyframe(3.0f, 0.0f)), -1);  // onto another key's time: refused, unchanged
  EXPECT_FLOAT_EQ(curve[0].time, 2.0f);
  curve.RemoveKey(0);
  EXPECT_EQ(curve.GetLength(), 2);
  EXPECT_THROW(curve.RemoveKey(2), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(curve[-1], engine::ArgumentOutOfRangeException);

  // Unsorted input with a repeated time: sorted, the first of the two kept.
  AnimationCurve given({Keyframe(2, 1), Keyframe(0, 5), Keyframe(2, 7)});
  ASSERT_EQ(given.GetLength(), 2);
  EXPECT_FLOAT_EQ(given[0].time, 0.0f);
  EXPECT_FLOAT_EQ(given[1].value, 1.0f);

  AnimationCurve smooth({Keyframe(0, 0), Keyframe(1, 5), Keyframe(2, 4)});
  smooth.SmoothTangents(1);
  EXPECT_FLOAT_EQ(smooth[1].inTangent, 2.0f);
  EXPECT_FLOAT_EQ(smooth[1].outTangent, 2.0f);
}

TEST(Gradient, BlendsColourAndAlphaSeparately) {
  Gradient g;
  EXPECT_EQ(g.Evaluate(0.3f), Color::White());  // the default: white, opaque
  g.SetKeys({{Color(1, 0, 0), 0.0f}, {Color(0, 0, 1), 1.0f}}, {{1.0f, 0.0f}, {0.0f, 0.5f}});
  const Color mid = g.Evaluate(0.25f);
  EXPECT_FLOAT_EQ(mid.r, 0.75f);
  EXPECT_FLOAT_EQ(mid.b, 0.25f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.8f).a, 0.0f);   // past the last alpha key
  EXPECT_FLOAT_EQ(g.Evaluate(-3.0f).r, 1.0f);  // time clamped
  EXPECT_FLOAT_EQ(g.Evaluate(7.0f).b, 1.0f);

  // Keys given out of order are sorted.
  g.SetColorKeys({{Color(0, 1, 0), 0.8f}, {Color(0, 0, 0), 0.2f}});
  EXPECT_FLOAT_EQ(g.Evaluate(0.5f).g, 0.5f);
  EXPECT_FLOAT_EQ(g.Evaluate(0.1f).g, 0.0f);

  // Fixed: a key's value holds up to its time, then the next key's takes over.
  g.SetMode(GradientMode::Fixed);
  g.SetColorKeys({{Color(1, 0, 0), 0.3f}, {Color(0, 1, 0), 0.6f}, {Color(0, 0, 1), 1.0f}});
  EXPECT_EQ(g.Evaluate(0.3f).r, 1.0f);
  EXPECT_EQ(g.Evaluate(0.31f).g, 1.0f);
  EXPECT_EQ(g.Evaluate(0.6f).g, 1.0f);
  EXPECT_EQ(g.Evaluate(0.61f).b, 1.0f);

  // No keys at all: white and opaque.
  g.SetKeys({}, {});
  EXPECT_EQ(g.Evaluate(0.5f), Color::White());
}

}  // namespace
