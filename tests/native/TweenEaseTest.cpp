/*
 * Checks the easing functions by calling Easing::Evaluate directly, with no engine, frames or live
 * tweens. The checks go from general to specific: the exact ends for the listed eases, then
 * tabulated inner points, the optional shape parameters, and the symmetry that ties the In, Out
 * and InOut forms together. Tables drive most of it, and a trace names the row that failed. The
 * last test goes through DOVirtual::EasedValue, which applies the same eases to a value range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "native/tween/DOVirtual.h"
#include "native/tween/Easing.h"

namespace {

using native::tween::Ease;
using native::tween::Easing;

struct EaseCase {
  const char* name;
  Ease ease;
};

// The list is written by hand, so a new Ease value gets no endpoint check until it is added here.
const EaseCase kAllEases[] = {
    {"Linear", Ease::Linear},         {"InSine", Ease::InSine},         {"OutSine", Ease::OutSine},
    {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},         {"OutQuad", Ease::OutQuad},
    {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
    {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},       {"OutQuart", Ease::OutQuart},
    {"InOutQuart", Ease::InOutQuart}, {"InQuint", Ease::InQuint},       {"OutQuint", Ease::OutQuint},
    {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},         {"OutExpo", Ease::OutExpo},
    {"InOutExpo", Ease::InOutExpo},   {"InCirc", Ease::InCirc},         {"OutCirc", Ease::OutCirc},
    {"InOutCirc", Ease::InOutCirc},   {"InElastic", Ease::InElastic},   {"OutElastic", Ease::OutElastic},
    {"InOutElastic", Ease::InOutElastic}, {"InBack", Ease::InBack},     {"OutBack", Ease::OutBack},
    {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce},     {"OutBounce", Ease::OutBounce},
    {"InOutBounce", Ease::InOutBounce}, {"Flash", Ease::Flash},         {"InFlash", Ease::InFlash},
    {"OutFlash", Ease::OutFlash},     {"InOutFlash", Ease::InOutFlash},
};

TEST(TweenEase, EveryEaseStartsAtZeroAndEndsAtOneExactly) {
  for (const EaseCase& c : kAllEases) {
    SCOPED_TRACE(c.name);
    // Exact equality is deliberate: a tween must land on its end value, so a result such as
    // 0.9999999 from the sine or power formulas counts as a failure.
    EXPECT_EQ(Easing::Evaluate(c.ease, 0.0f), 0.0f);
    EXPECT_EQ(Easing::Evaluate(c.ease, 1.0f), 1.0f);
    // Outside [0, 1] the progress is clamped.
    EXPECT_EQ(Easing::Evaluate(c.ease, -0.5f), 0.0f);
    EXPECT_EQ(Easing::Evaluate(c.ease, 1.5f), 1.0f);
  }
}

// Pins each formula to values worked out by hand. InExpo at 0.5 is 2^(10 * (0.5 - 1)) = 2^-5 =
// 0.03125, and OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75. Results below 0 or above 1 are intended for
// Back and Elastic, which overshoot between the exact ends.
TEST(TweenEase, KnownPoints) {
  struct Point {
    Ease ease;
    float t;
    float expected;
  };
  const Point points[] = {
      {Ease::Linear, 0.25f, 0.25f},
      {Ease::InSine, 0.5f, 0.29289322f},
      {Ease::OutSine, 0.5f, 0.70710678f},
      {Ease::InOutSine, 0.25f, 0.14644661f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InOutQuint, 0.25f, 0.015625f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.13397460f},
      {Ease::OutCirc, 0.5f, 0.86602540f},
      {Ease::InOutCirc, 0.25f, 0.06698730f},
      {Ease::InElastic, 0.5f, -0.015625f},
      {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::InOutElastic, 0.25f, 0.01196944f},
      {Ease::InOutElastic, 0.75f, 0.98803056f},
      {Ease::InBack, 0.5f, -0.08769750f},
      {Ease::OutBack, 0.5f, 1.08769750f},
      {Ease::InOutBack, 0.25f, -0.09968184f},
      {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
      // Three flashes: up over [0, 0.2], down over [0.2, 0.4], up again ...
      {Ease::Flash, 0.1f, 0.5f},
      {Ease::Flash, 0.2f, 1.0f},
      {Ease::Flash, 0.3f, 0.5f},
      {Ease::Flash, 0.4f, 0.0f},
      {Ease::InFlash, 0.1f, 0.25f},
      {Ease::OutFlash, 0.1f, 0.75f},
  };
  for (const Point& p : points) {
    // A Point carries no name, so a failure shows the numeric value of the enum together with the
    // time.
    SCOPED_TRACE(std::to_string(static_cast<int>(p.ease)) + " at " + std::to_string(p.t));
    EXPECT_NEAR(Easing::Evaluate(p.ease, p.t), p.expected, 2e-6f);
  }
}

TEST(TweenEase, ParametersShapeBackElasticAndFlash) {
  // No overshoot turns Back into a plain cubic.
  EXPECT_NEAR(Easing::Evaluate(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-6f);
  // With overshoot 0, OutBack reduces to OutCubic: 1 - 0.5^3 = 0.875.
  EXPECT_NEAR(Easing::Evaluate(Ease::OutBack, 0.5f, 0.0f), 0.875f, 1e-6f);
  // A larger amplitude shifts the phase; a longer period slows the wave.
  EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.5f, 2.0f), 0.96875f, 1e-6f);
  // kDefault holds the amplitude's place so that the period alone changes. With period 0.5 the
  // phase shift is a quarter of it, 0.125, so the sine sees (0.5 - 0.125) / 0.5 = 0.75 of a turn,
  // which is -1, and the result is 1 - 2^-5 = 0.96875.
  EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.5f, Easing::kDefault, 0.5f), 0.96875f, 1e-6f);
  // An amplitude below 1 counts as 1.
  EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.5f, 0.5f), 1.015625f, 1e-6f);
  // One flash is a straight rise.
  EXPECT_NEAR(Easing::Evaluate(Ease::Flash, 0.3f, 1.0f), 0.3f, 1e-6f);
  // Five flashes: nine segments, so 1/9 is the first peak.
  EXPECT_NEAR(Easing::Evaluate(Ease::Flash, 1.0f / 9.0f, 5.0f), 1.0f, 1e-5f);
}

// Linear and the Flash eases are left out of this table, so the mirror rule is not checked for
// them.
TEST(TweenEase, InIsTheMirrorOfOutAndInOutIsSymmetric) {
  struct Family {
    Ease in, out, inOut;
    // When false, the half-scale check below is skipped for that family; the two mirror checks
    // still run.
    bool compressed = true;  // Back and Elastic retune their InOut form
  };
  const Family families[] = {
      {Ease::InSine, Ease::OutSine, Ease::InOutSine},       {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
      {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},    {Ease::InQuart, Ease::OutQuart, Ease::InOutQuart},
      {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},    {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
      {Ease::InCirc, Ease::OutCirc, Ease::InOutCirc},       {Ease::InBack, Ease::OutBack, Ease::InOutBack, false},
      {Ease::InBounce, Ease::OutBounce, Ease::InOutBounce}, {Ease::InElastic, Ease::OutElastic, Ease::InOutElastic, false},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(static_cast<int>(f.in));
    // The ten samples run from 0.05 to 0.95 and stay clear of 0, 0.5 and 1, where a wrong formula
    // could still match by symmetry.
    for (float t = 0.05f; t < 1.0f; t += 0.1f) {
      EXPECT_NEAR(Easing::Evaluate(f.in, t), 1.0f - Easing::Evaluate(f.out, 1.0f - t), 2e-5f) << t;
      EXPECT_NEAR(Easing::Evaluate(f.inOut, t), 1.0f - Easing::Evaluate(f.inOut, 1.0f - t), 2e-5f) << t;
    }
    // The InOut form is the In form compressed into the first half.
    if (f.compressed) {
      // For Quad both sides are 0.08: InOutQuad(0.2) = 2 * 0.2 * 0.2, and half of InQuad(0.4) is
      // 0.5 * 0.16.
      EXPECT_NEAR(Easing::Evaluate(f.inOut, 0.2f), 0.5f * Easing::Evaluate(f.in, 0.4f), 2e-5f);
    }
  }
}

TEST(TweenEase, EasedValueWithoutATween) {
  // OutQuad(0.5) is 0.75, so the value is 10 + 0.75 * (20 - 10) = 17.5.
  EXPECT_FLOAT_EQ(native::tween::DOVirtual::EasedValue(10.0f, 20.0f, 0.5f, Ease::OutQuad), 17.5f);
  // OutBack passes its target on the way, yet at progress 1 the value is the end itself.
  EXPECT_FLOAT_EQ(native::tween::DOVirtual::EasedValue(10.0f, 20.0f, 1.0f, Ease::OutBack), 20.0f);
}

}  // namespace
