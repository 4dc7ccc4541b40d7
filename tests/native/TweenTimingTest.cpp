/*
 * Checks the life of a tween as the engine steps it: delay, start, updates, loops, completion and
 * kill, together with the manager's registry. Most tests create a tween, which registers itself
 * with TweenManager, run exact 0.25 s frames, and compare the written value and callback order
 * with results worked out by hand. Configuration comes before the first step, because some
 * settings throw once a tween has started. A finished tween is killed unless auto-kill is off, and
 * the shared pointer stays usable as an inert handle afterwards.
 */
#include <gtest/gtest.h>

#include "TweenTestSupport.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Time.h"
#include "native/tween/DOVirtual.h"
#include "native/tween/Tween.h"
#include "native/tween/TweenManager.h"
#include "native/tween/Tweener.h"
#include "support/TestSupport.h"

namespace {

using native::tween::DOVirtual;
using native::tween::Ease;
using native::tween::LoopType;
using native::tween::To;
using native::tween::TweenManager;
using native::tween::TweenPtr;
using native::tween::Tweener;

using tweentest::kDt;

class TweenTest : public tweentest::TweenFixture {
 protected:
  // Records the callbacks of a tween by name.
  void Record(native::tween::Tween& t) {
    // The lambdas capture the fixture, so a recorded tween must not fire after the fixture is
    // gone. There is one slot per event: setting a callback again on the same tween replaces the
    // one recorded here.
    t.OnStart([this] { calls.push_back("start"); })
        .OnUpdate([this] { calls.push_back("update"); })
        .OnStepComplete([this] { calls.push_back("step"); })
        .OnComplete([this] { calls.push_back("complete"); })
        .OnKill([this] { calls.push_back("kill"); });
  }

  std::vector<std::string> calls;
};

// To without SetEase uses OutQuad. After one frame the progress is 0.25, and 10 * (1 - 0.75 *
// 0.75) = 4.375.
TEST_F(TweenTest, RunsOverFramesWithTheDefaultEaseAndAutoKills) {
  float value = 0.0f;
  auto t = To<float>([&] { return value; }, [&](const float& v) { value = v; }, 10.0f, 1.0f);
  EXPECT_EQ(t->GetEase(), Ease::OutQuad);
  EXPECT_EQ(TweenManager::ActiveCount(), 1);
  const float expected[] = {4.375f, 7.5f, 9.375f, 10.0f};  // 10 * OutQuad(k / 4)
  for (float e : expected) {
    Frames(1);
    EXPECT_FLOAT_EQ(value, e);
  }
  EXPECT_TRUE(t->IsComplete());
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
  // Extra frames after the kill show that a finished tween is no longer stepped; the handle can
  // still be queried.
  Frames(2);
  EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(TweenTest, DelayWaitsAndTheStartValueIsReadWhenTheTweenStarts) {
  float value = 0.0f;
  auto t = Linear(value, 10.0f, 1.0f);
  t->SetDelay(0.5f);
  Record(*t);
  Frames(1);
  value = 2.0f;  // moved during the delay: the tween starts from here
  Frames(1);     // the delay ends exactly: the tween starts at its start value
  EXPECT_FLOAT_EQ(value, 2.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "update"}));
  // From 2 to 10 over 1 s, the half-way value is 6. A start value read at creation would have
  // given 5.
  Frames(2);
  EXPECT_FLOAT_EQ(value, 6.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(value, 10.0f);
  EXPECT_TRUE(t->IsComplete());
  // Elapsed leaves the delay out: 1.5 s have passed since creation, but 1 s of the tween.
  EXPECT_FLOAT_EQ(t->Elapsed(), 1.0f);
}

TEST_F(TweenTest, TheRestOfAFrameBeyondTheDelayCounts) {
  float value = 0.0f;
  // The returned pointer is dropped at once, so the manager's own reference keeps the tween alive.
  Linear(value, 10.0f, 1.0f)->SetDelay(0.3f);
  Frames(1);
  EXPECT_FLOAT_EQ(value, 0.0f);
  Frames(1);  // 0.5 s: 0.2 s into the tween
  EXPECT_NEAR(value, 2.0f, 1e-5f);
}

// The loop types differ at the 1 s and 2 s boundaries. Restart shows the next loop's start, 0,
// Yoyo shows the end it turns at, and Incremental begins each loop where the last one ended, so
// three loops reach 3. The last frame always shows the end of the final loop.
TEST_F(TweenTest, LoopTypes) {
  struct Case {
    LoopType type;
    std::vector<float> values;  // after each frame of 0.25 s, three loops of 1 s from 0 to 1
  };
  const Case cases[] = {
      {LoopType::Restart, {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {LoopType::Yoyo, {0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
      {LoopType::Incremental, {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    float value = 0.0f;
    int steps = 0;
    int completes = 0;
    auto t = Linear(value, 1.0f, 1.0f);
    t->SetLoops(3, c.type).OnStepComplete([&] { ++steps; }).OnComplete([&] { ++completes; });
    std::vector<float> seen;
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      Frames(1);
      seen.push_back(value);
    }
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(seen[i], c.values[i], 1e-6f) << i;
    // The final loop counts as a step too, so three loops give three step callbacks and one
    // completion.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(t->IsActive());
    EXPECT_FLOAT_EQ(t->Duration(), 3.0f);
    EXPECT_FLOAT_EQ(t->Duration(false), 1.0f);
  }
}

TEST_F(TweenTest, YoyoMirrorsTheEaseOnTheWayBack) {
  float value = 0.0f;
  auto t = To<float>([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 1.0f);
  t->SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);
  // The fifth frame is at 1.25 s, which mirrors to position 0.75, and 0.75 * 0.75 = 0.5625. Easing
  // the way back as a fresh run from 1 to 0 would give 1 - 0.0625 = 0.9375 instead.
  Frames(5);  // a quarter into the backward loop: InQuad(0.75)
  EXPECT_FLOAT_EQ(value, 0.5625f);
}

// An endless tween has no overall end, so completing it has to settle on the end of the loop in
// progress. Five loops are done, the sixth runs from 1 to 0, and that makes the end 0.
TEST_F(TweenTest, EndlessLoopsRunUntilKilledAndCompleteEndsTheCurrentLoop) {
  float value = 0.0f;
  int completes = 0;
  auto t = Linear(value, 1.0f, 1.0f);
  t->SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++completes; });
  EXPECT_TRUE(std::isinf(t->Duration()));
  Frames(21);  // 5.25 s: a quarter into the sixth loop, which runs backwards
  EXPECT_TRUE(t->IsPlaying());
  EXPECT_EQ(t->CompletedLoops(), 5);
  EXPECT_FLOAT_EQ(value, 0.75f);
  t->Kill(true);
  EXPECT_FLOAT_EQ(value, 0.0f);  // the end of a backward loop
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, ScaledAndUnscaledTime) {
  float scaled = 0.0f;
  float unscaled = 0.0f;
  Linear(scaled, 1.0f, 1.0f);
  // Passing true makes this tween follow unscaled time. At half scale, two frames move it by 0.5 s
  // and the other by 0.25 s; at scale 0 the other one stands still while this one finishes.
  Linear(unscaled, 1.0f, 1.0f)->SetUpdate(true);
  engine::Time::SetTimeScale(0.5f);
  Frames(2);
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  engine::Time::SetTimeScale(0.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 1.0f);
}

TEST_F(TweenTest, CallbackOrderAndCounts) {
  float value = 0.0f;
  auto t = Linear(value, 1.0f, 0.5f);
  t->SetLoops(2);
  Record(*t);
  Frames(4);
  // By frame: start and update; step and update; update; then update, step, complete and kill. An
  // inner loop end is reported before the update of its frame, while the last one comes after it,
  // so the final value is already written when step and complete run.
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "update", "step", "update", "update", "update", "step",
                                             "complete", "kill"}));
}

// The 1 s frame covers all three 0.25 s loops. Each loop end gets its step callback, but the value
// is updated once for the whole frame.
TEST_F(TweenTest, OneLongFrameFinishesEveryLoopItCovers) {
  float value = 0.0f;
  auto t = Linear(value, 1.0f, 0.25f);
  t->SetLoops(3);
  Record(*t);
  Frames(1, 1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "step", "step", "update", "step", "complete", "kill"}));
  EXPECT_FLOAT_EQ(value, 1.0f);
}

// With no duration there is no progress to divide, yet the full callback sequence still runs.
// Nothing is written at creation; the end value arrives with the first frame.
TEST_F(TweenTest, ZeroDurationCompletesAtTheFirstStep) {
  float value = 0.0f;
  auto t = Linear(value, 5.0f, 0.0f);
  Record(*t);
  Frames(1);
  EXPECT_FLOAT_EQ(value, 5.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "update", "step", "complete", "kill"}));
}

TEST_F(TweenTest, KillWithAndWithoutCompleting) {
  float a = 0.0f;
  float b = 0.0f;
  auto ta = Linear(a, 10.0f, 1.0f);
  auto tb = Linear(b, 10.0f, 1.0f);
  int aCompletes = 0, aKills = 0, bCompletes = 0, bKills = 0;
  ta->OnComplete([&] { ++aCompletes; }).OnKill([&] { ++aKills; });
  tb->OnComplete([&] { ++bCompletes; }).OnKill([&] { ++bKills; });
  Frames(1);
  // A plain kill leaves the value where the last frame put it, 2.5, and fires OnKill without
  // OnComplete. Passing true moves to the end first, and both callbacks fire.
  ta->Kill();
  tb->Kill(true);
  EXPECT_FLOAT_EQ(a, 2.5f);
  EXPECT_FLOAT_EQ(b, 10.0f);
  EXPECT_EQ(aCompletes, 0);
  EXPECT_EQ(aKills, 1);
  EXPECT_EQ(bCompletes, 1);
  EXPECT_EQ(bKills, 1);
  // A killed tween is a safe handle: control calls do nothing.
  ta->Kill(true);
  ta->Play();
  ta->Restart();
  ta->Complete();
  ta->Goto(0.5f);
  Frames(2);
  EXPECT_FLOAT_EQ(a, 2.5f);
  EXPECT_EQ(aCompletes, 0);
  EXPECT_EQ(aKills, 1);
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

// The tween is killed 0.25 s into a 5 s delay, so it has never started. Completing must still
// write the end value.
TEST_F(TweenTest, KillingWithCompleteBeforeTheDelayEndsAppliesTheEnd) {
  float value = 1.0f;
  auto t = Linear(value, 10.0f, 1.0f);
  t->SetDelay(5.0f);
  Frames(1);
  t->Kill(true);
  EXPECT_FLOAT_EQ(value, 10.0f);
}

TEST_F(TweenTest, CompleteWithoutAutoKillKeepsTheTween) {
  float value = 0.0f;
  int completes = 0;
  auto t = Linear(value, 4.0f, 1.0f);
  // Without auto-kill a completed tween stays registered but idle, hence one active and none
  // playing. It keeps its callbacks, so a restarted run completes and counts again.
  t->SetAutoKill(false).OnComplete([&] { ++completes; });
  Frames(4);
  EXPECT_TRUE(t->IsComplete());
  EXPECT_TRUE(t->IsActive());
  EXPECT_FALSE(t->IsPlaying());
  EXPECT_EQ(TweenManager::ActiveCount(), 1);
  EXPECT_EQ(TweenManager::PlayingCount(), 0);
  t->Restart();
  EXPECT_FLOAT_EQ(value, 0.0f);
  Frames(4);
  EXPECT_FLOAT_EQ(value, 4.0f);
  EXPECT_EQ(completes, 2);
}

TEST_F(TweenTest, PauseGotoAndRestart) {
  float value = 0.0f;
  auto t = Linear(value, 8.0f, 1.0f);
  t->SetDelay(0.5f);
  Record(*t);
  Frames(3);  // 0.25 s into the tween
  EXPECT_FLOAT_EQ(value, 2.0f);
  t->Pause();
  Frames(2);
  EXPECT_FLOAT_EQ(value, 2.0f);
  EXPECT_FALSE(t->IsPlaying());
  t->Play();
  Frames(1);
  EXPECT_FLOAT_EQ(value, 4.0f);

  // Clearing the record isolates the jumps, so any callback fired by Goto would show up as an
  // entry.
  calls.clear();
  // Goto counts from the end of the delay, so 0.75 s gives 0.75 * 8 = 6. It also leaves the tween
  // paused.
  t->Goto(0.75f);
  EXPECT_FLOAT_EQ(value, 6.0f);
  EXPECT_FALSE(t->IsPlaying());
  EXPECT_TRUE(calls.empty());
  t->Goto(2.0f);  // past the end: complete, but no callbacks and no auto-kill
  EXPECT_FLOAT_EQ(value, 8.0f);
  EXPECT_TRUE(t->IsComplete());
  EXPECT_TRUE(t->IsActive());
  EXPECT_TRUE(calls.empty());
  EXPECT_THROW(t->Goto(-1.0f), engine::ArgumentOutOfRangeException);

  t->Restart();  // with its delay, and OnStart again
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_TRUE(t->IsPlaying());
  // These two frames use up the 0.5 s delay again, so the value is still at the start; the next
  // four cover the full second.
  Frames(2);
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "update"}));
  Frames(4);
  EXPECT_FLOAT_EQ(value, 8.0f);
  EXPECT_FALSE(t->IsActive());
}

TEST_F(TweenTest, FromRelativeAndSnapping) {
  float a = 5.0f;
  auto ta = Linear(a, 1.0f, 1.0f);
  // From swaps the roles: the given value becomes the start and the current value the end. After
  // half the duration the value is 1 + 0.5 * 4 = 3.
  ta->From();  // from 1 to 5, applied at once
  EXPECT_FLOAT_EQ(a, 1.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(a, 3.0f);

  float b = 5.0f;
  // The true argument makes the given value an offset from the current one, and the start is
  // written without waiting for a frame.
  Linear(b, 0.0f, 1.0f)->From(-4.0f, true);  // from 5 - 4 to 5
  EXPECT_FLOAT_EQ(b, 1.0f);

  float c = 5.0f;
  auto tc = Linear(c, 2.0f, 1.0f);
  tc->SetRelative();  // to 5 + 2
  Frames(4);
  EXPECT_FLOAT_EQ(c, 7.0f);
  EXPECT_FLOAT_EQ(tc->EndValue(), 7.0f);

  float d = 0.0f;
  auto td = Linear(d, 10.0f, 1.0f);
  // Snapping rounds what is written, not the progress, so errors do not add up: 2.5, 5 and 7.5
  // become 2, 5 and 8.
  td->SetSnapping();
  Frames(1);
  EXPECT_FLOAT_EQ(d, 2.0f);  // 2.5 rounds to the even neighbour
  Frames(1);
  EXPECT_FLOAT_EQ(d, 5.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(d, 8.0f);
  // This tween has already been stepped, so its start and end are settled and can no longer be
  // redefined.
  EXPECT_THROW(td->SetRelative(), engine::InvalidOperationException);
  EXPECT_THROW(td->From(), engine::InvalidOperationException);
}

// Each type needs its own interpolation. All the tweens run side by side for 1 s with a linear
// ease, so the first frame shows a quarter of every range.
TEST_F(TweenTest, ValueTypes) {
  int whole = 0;
  auto ti = To<int>([&] { return whole; }, [&](const int& v) { whole = v; }, 10, 1.0f);
  ti->SetEase(Ease::Linear);
  double wide = 0.0;
  To<double>([&] { return wide; }, [&](const double& v) { wide = v; }, 1e10, 1.0f)->SetEase(Ease::Linear);
  engine::Color colour = engine::Color::White();
  To<engine::Color>([&] { return colour; }, [&](const engine::Color& c) { colour = c; }, engine::Color::Clear(), 1.0f)
      ->SetEase(Ease::Linear);
  engine::Vector2 v2;
  To<engine::Vector2>([&] { return v2; }, [&](const engine::Vector2& v) { v2 = v; }, {4.0f, -4.0f}, 1.0f)
      ->SetEase(Ease::Linear);
  engine::Quaternion q;
  To<engine::Quaternion>([&] { return q; }, [&](const engine::Quaternion& r) { q = r; },
                         engine::Quaternion::Euler(0.0f, 90.0f, 0.0f), 1.0f)
      ->SetEase(Ease::Linear);
  Frames(1);
  // Integers round halves differently from snapped floats: 2.5 becomes 3 here, while a snapping
  // float tween gives 2.
  EXPECT_EQ(whole, 3);  // 2.5 rounds away from zero
  EXPECT_DOUBLE_EQ(wide, 2.5e9);
  EXPECT_FLOAT_EQ(colour.a, 0.75f);
  EXPECT_FLOAT_EQ(v2.x, 1.0f);
  EXPECT_FLOAT_EQ(v2.y, -1.0f);
  // A quarter of the 90 degree turn. The angle is compared, since a quaternion and its negation
  // stand for the same rotation.
  EXPECT_NEAR(engine::Quaternion::Angle(q, engine::Quaternion::Identity()), 22.5f, 1e-3f);
  Frames(2);
  EXPECT_EQ(whole, 8);
  Frames(1);
  EXPECT_EQ(whole, 10);
}

TEST_F(TweenTest, CallbacksMayKillAndCreateTweensDuringTheStep) {
  float a = 0.0f, b = 0.0f, c = 0.0f;
  // Declared ahead of the first tween because its callbacks capture them by reference and use them
  // later, during the step.
  std::shared_ptr<Tweener<float>> tb;
  std::shared_ptr<Tweener<float>> tc;
  auto ta = Linear(a, 1.0f, 0.25f);
  tb = Linear(b, 1.0f, 1.0f);
  ta->OnUpdate([&] { tb->Kill(); });  // b comes later in the list: it must not move this frame
  // This adds to the manager's list while the list is being stepped, so the stepping has to cope
  // with growth as well as with removal.
  ta->OnComplete([&] { tc = Linear(c, 1.0f, 1.0f); });
  Frames(1);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  ASSERT_TRUE(tc);
  EXPECT_FLOAT_EQ(c, 0.0f);  // created in the step: first stepped in the next frame
  EXPECT_FLOAT_EQ(tc->Elapsed(), 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(c, 0.25f);

  // A tween that kills itself in OnUpdate stops at once.
  float d = 0.0f;
  int completes = 0;
  auto td = Linear(d, 1.0f, 0.25f);
  // The single frame also reaches the end of this 0.25 s tween, so completion would follow the
  // update if the kill were not noticed in between.
  td->OnUpdate([&] { td->Kill(); }).OnComplete([&] { ++completes; });
  Frames(1);
  EXPECT_EQ(completes, 0);
  EXPECT_FALSE(td->IsActive());
}

// The running callback assigns a new one to its own slot. Destroying a std::function during its
// call is undefined behaviour, so the tween has to keep the old one alive until it returns. The
// replacement takes over from the next frame, giving one call and then two.
TEST_F(TweenTest, CallbacksMayReplaceThemselvesWhileRunning) {
  float value = 0.0f;
  int first = 0, second = 0;
  auto t = Linear(value, 1.0f, 1.0f);
  t->OnUpdate([&] {
    ++first;
    t->OnUpdate([&] { ++second; });
  });
  Frames(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

// Two kinds of failure are treated differently. An exception from a callback is logged and the
// tween goes on, so two frames give two entries and a normal completion. A setter that throws
// cannot deliver values, so its tween is dropped after one entry and is not tried again in the
// second frame.
TEST_F(TweenTest, ThrowingCallbacksAreLoggedAndFailingSettersKillTheTween) {
  float value = 0.0f;
  int completes = 0;
  auto t = Linear(value, 1.0f, 0.5f);
  t->OnUpdate([] { throw std::runtime_error("update failed"); }).OnComplete([&] { ++completes; });
  Frames(2);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "update failed"), 2);

  int kills = 0;
  auto broken = To<float>([] { return 0.0f; }, [](const float&) { throw std::runtime_error("setter failed"); },
                          1.0f, 1.0f);
  broken->OnKill([&] { ++kills; });
  Frames(2);
  EXPECT_FALSE(broken->IsActive());
  EXPECT_EQ(kills, 0);  // killed silently
  EXPECT_EQ(log.Count(engine::LogType::Exception, "setter failed"), 1);
}

// Ids may be numbers or strings, and a target is matched by its address. The kill calls return how
// many tweens they ended, 0 when nothing matches, and passing true completes the tweens first.
TEST_F(TweenTest, KillAllByIdAndByTarget) {
  float v[4] = {};
  int key = 0;
  auto t0 = Linear(v[0], 1.0f, 1.0f);
  t0->SetId(7);
  auto t1 = Linear(v[1], 1.0f, 1.0f);
  t1->SetId("panel");
  auto t2 = Linear(v[2], 1.0f, 1.0f);
  t2->SetTarget(&key);
  auto t3 = Linear(v[3], 1.0f, 1.0f);
  t3->SetTarget(&key);
  EXPECT_TRUE(TweenManager::IsTweening(&key));
  EXPECT_EQ(TweenManager::KillById(8), 0);
  EXPECT_EQ(TweenManager::KillById(7), 1);
  EXPECT_EQ(TweenManager::KillById("panel", true), 1);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_EQ(TweenManager::KillByTarget(&key), 2);
  EXPECT_FALSE(TweenManager::IsTweening(&key));
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
  Linear(v[0], 1.0f, 1.0f);
  Linear(v[1], 1.0f, 1.0f);
  EXPECT_EQ(TweenManager::KillAll(true), 2);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_EQ(TweenManager::KillAll(), 0);
}

TEST_F(TweenTest, InvalidSettings) {
  float value = 0.0f;
  EXPECT_THROW(Linear(value, 1.0f, -1.0f), engine::ArgumentOutOfRangeException);
  // NaN needs its own check, because every ordered comparison with NaN is false and a plain test
  // for a negative duration would let it through.
  EXPECT_THROW(Linear(value, 1.0f, std::numeric_limits<float>::quiet_NaN()), engine::ArgumentOutOfRangeException);
  auto t = Linear(value, 1.0f, 1.0f);
  EXPECT_THROW(t->SetLoops(-2), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(t->SetDelay(-0.1f), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(To<float>(nullptr, [](const float&) {}, 1.0f, 1.0f), engine::ArgumentNullException);
  EXPECT_THROW(To<float>([] { return 0.0f; }, nullptr, 1.0f, 1.0f), engine::ArgumentNullException);
  // Creating a tween already registers it, so registering the same one again is refused; a second
  // entry would have it stepped twice per frame.
  EXPECT_THROW(TweenManager::Register(t), engine::InvalidOperationException);
  EXPECT_THROW(TweenManager::Register(nullptr), engine::ArgumentNullException);
  // Zero loops is accepted and becomes one, unlike values below -1, which throw; -1 itself means
  // endless.
  t->SetLoops(0);
  EXPECT_EQ(t->Loops(), 1);
}

TEST_F(TweenTest, CustomEaseCurve) {
  float value = 0.0f;
  auto t = Linear(value, 10.0f, 1.0f);
  // A custom curve takes precedence over the named ease. This one jumps from 0 to 1 at half
  // progress, so the first frame writes 0 and the second already writes the end value.
  t->SetEase([](float x) { return x < 0.5f ? 0.0f : 1.0f; });
  Frames(1);
  EXPECT_FLOAT_EQ(value, 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(value, 10.0f);
  // An empty curve removes the custom one. The position is unaffected by the change, so the third
  // frame gives 0.75 * 10 = 7.5.
  t->SetEase(native::tween::EaseCurve{});  // back to the ease set before (Linear)
  Frames(1);
  EXPECT_FLOAT_EQ(value, 7.5f);
}

TEST_F(TweenTest, VirtualFloatAndDelayedCall) {
  std::vector<double> seen;
  int done = 0;
  // There is no variable behind this tween; the callback receives the values. The two frames give
  // 1 + 0.5 * 2 = 2 and then 3, and the third frame adds nothing because the tween has ended.
  DOVirtual::Float(1.0f, 3.0f, 0.5f, [&](float v) { seen.push_back(v); })
      ->SetEase(Ease::Linear)
      .OnComplete([&] { ++done; });
  int called = 0;
  DOVirtual::DelayedCall(0.5f, [&] { ++called; });
  Frames(1);
  EXPECT_EQ(called, 0);
  // The call is due at 0.5 s, reached by the first of these two frames. The second shows that it
  // does not repeat.
  Frames(2);
  EXPECT_EQ(seen, (std::vector<double>{2.0, 3.0}));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(called, 1);
  EXPECT_THROW(DOVirtual::DelayedCall(-1.0f, [] {}), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(DOVirtual::DelayedCall(1.0f, nullptr), engine::ArgumentNullException);
}

// Installing is idempotent: a second hook would move the value by 0.5 in one frame. An engine
// reset drops both the hook and the registered tweens, and creating the next tween installs the
// manager again by itself.
TEST_F(TweenTest, InstallsOnceAndAgainAfterAnEngineReset) {
  float value = 0.0f;
  int callbacks = 0;
  auto old = Linear(value, 1.0f, 1.0f);
  old->OnUpdate([&] { ++callbacks; }).OnKill([&] { ++callbacks; });
  TweenManager::Install();
  TweenManager::Install();
  Frames(1);
  EXPECT_FLOAT_EQ(value, 0.25f);  // stepped once per frame, not once per install
  EXPECT_EQ(callbacks, 1);

  engine::Engine::Reset();
  EXPECT_FALSE(TweenManager::IsInstalled());
  EXPECT_EQ(TweenManager::ActiveCount(), 0);  // dropped without callbacks
  EXPECT_FALSE(old->IsActive());
  EXPECT_EQ(callbacks, 1);

  float fresh = 0.0f;
  Linear(fresh, 1.0f, 1.0f);
  EXPECT_TRUE(TweenManager::IsInstalled());
  Frames(1);
  EXPECT_FLOAT_EQ(fresh, 0.25f);
  // The tween from before the reset must not come back to life with the new installation.
  EXPECT_FLOAT_EQ(value, 0.25f);
}

// Guards against the list growing when dead entries are not reused. A tween lasts two frames and
// each round adds 64 after its frame, so the batches from the last two rounds are alive, 128
// tweens in all.
TEST_F(TweenTest, SteadyPlayKeepsTheListCapacity) {
  std::vector<float> values(64, 0.0f);
  // Tweens end and the same number start again, frame after frame: two batches live at a time.
  auto round = [&] {
    Frames(1);
    for (float& v : values) Linear(v, 1.0f, 0.5f);
  };
  // Three rounds bring the list to its steady size before the capacity is taken; the first two are
  // still filling it.
  for (int i = 0; i < 3; ++i) round();
  const std::size_t capacity = TweenManager::Capacity();
  for (int i = 0; i < 20; ++i) round();
  EXPECT_EQ(TweenManager::Capacity(), capacity);
  EXPECT_EQ(TweenManager::ActiveCount(), 128);
}

}  // namespace
