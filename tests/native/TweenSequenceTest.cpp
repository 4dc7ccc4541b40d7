/*
 * Checks how a Sequence lays tweens, intervals and callbacks on one timeline and plays them as a
 * single unit. Each test builds a sequence from linear float tweens, advances the engine by whole
 * frames, and compares the driven floats and the recorded callbacks with times worked out by hand.
 * Once a tween is appended the sequence owns it: the manager counts the sequence alone, and
 * control calls on the nested tween throw. Building has to come before the first frame, because a
 * sequence that has started accepts no more items.
 */
#include <gtest/gtest.h>

#include "TweenTestSupport.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "native/tween/Sequence.h"
#include "native/tween/TransformTweens.h"
#include "native/tween/TweenManager.h"
#include "native/tween/Tweener.h"
#include "support/TestSupport.h"

namespace {

using native::tween::Ease;
using native::tween::LoopType;
using native::tween::Sequence;
using native::tween::To;
using native::tween::TweenManager;
using native::tween::Tweener;

using tweentest::kDt;

class TweenSequenceTest : public tweentest::TweenFixture {
 protected:
  // Names pushed by the callbacks in the order they fire, so one comparison checks both order and
  // count.
  std::vector<std::string> calls;
};

TEST_F(TweenSequenceTest, AppendJoinInsertIntervalsAndCallbacksKeepTheirTimes) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  auto seq = Sequence::Create();
  seq->Append(Linear(x, 1.0f, 1.0f))                    // [0, 1]
      .Join(Linear(y, 1.0f, 0.5f))                      // [0, 0.5]
      .AppendInterval(0.5f)                             // [1, 1.5]
      .Append(Linear(x, 3.0f, 1.0f))                    // [1.5, 2.5], starts from x = 1
      .Insert(0.25f, Linear(z, 1.0f, 0.5f))             // [0.25, 0.75]
      .InsertCallback(0.5f, [this] { calls.push_back("half"); })
      .AppendCallback([this] { calls.push_back("end"); });
  seq->OnComplete([this] { calls.push_back("complete"); });
  EXPECT_FLOAT_EQ(seq->Duration(), 2.5f);
  EXPECT_EQ(TweenManager::ActiveCount(), 1);  // the nested tweens belong to the sequence

  struct Expect {
    float x, y, z;
  };
  // One row for each 0.25 s frame, as x, y, z. Rows five and six hold x at 1 during the interval.
  // The second x tween then covers 2 units in 1 s, so the frame at 1.75 s reads 1 + 0.25 * 2 =
  // 1.5.
  const Expect expected[] = {
      {0.25f, 0.5f, 0.0f}, {0.5f, 1.0f, 0.5f}, {0.75f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f},  {1.5f, 1.0f, 1.0f}, {2.0f, 1.0f, 1.0f},  {2.5f, 1.0f, 1.0f}, {3.0f, 1.0f, 1.0f},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    Frames(1);
    EXPECT_FLOAT_EQ(x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(y, expected[i].y) << i;
    EXPECT_FLOAT_EQ(z, expected[i].z) << i;
    // The second frame lands exactly on 0.5 s, and a callback placed at that time must fire in
    // that frame, not in the next one.
    if (i == 1) {
      EXPECT_EQ(calls, (std::vector<std::string>{"half"}));
    }
  }
  // The appended callback sits at 2.5 s, the very end of the timeline, and must still run before
  // the sequence's own OnComplete.
  EXPECT_EQ(calls, (std::vector<std::string>{"half", "end", "complete"}));
  EXPECT_FALSE(seq->IsActive());
}

// A single 2 s frame jumps over the whole 1 s timeline. Items must still run one after another:
// the second tween reads its start value when it starts, so it sees 2 only if the first tween has
// already written its end.
TEST_F(TweenSequenceTest, OneLongFrameRunsItemsInTimelineOrder) {
  float x = 0.0f;
  auto seq = Sequence::Create();
  std::vector<std::string> order;
  auto first = Linear(x, 2.0f, 0.5f);
  first->OnComplete([&] { order.push_back("first"); });
  auto second = Linear(x, 5.0f, 0.5f);
  second->OnStart([&] { order.push_back("second starts at " + std::to_string(static_cast<int>(x))); });
  seq->Append(first).AppendCallback([&] { order.push_back("between"); }).Append(second);
  Frames(1, 2.0f);
  EXPECT_FLOAT_EQ(x, 5.0f);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "between", "second starts at 2"}));
}

// Restart and Yoyo differ at the loop boundary, 2 s in. Restart already shows the start of the
// next loop, 0, while Yoyo shows the turning point, 2. The final frame has no next loop, so
// Restart ends on 2 there.
TEST_F(TweenSequenceTest, RestartLoopsRewindAndYoyoLoopsPlayBackwards) {
  struct Case {
    LoopType type;
    std::vector<float> values;  // after each 0.5 s of two appended 1 s tweens (0 -> 1 -> 2), two loops
    int callbacks;              // the callback between them fires on every pass
  };
  const Case cases[] = {
      {LoopType::Restart, {0.5f, 1.0f, 1.5f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f}, 2},
      {LoopType::Yoyo, {0.5f, 1.0f, 1.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.0f}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    float x = 0.0f;
    int between = 0;
    int steps = 0;
    auto seq = Sequence::Create();
    seq->Append(Linear(x, 1.0f, 1.0f)).AppendCallback([&] { ++between; }).Append(Linear(x, 2.0f, 1.0f));
    seq->SetLoops(2, c.type).OnStepComplete([&] { ++steps; });
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      // Two frames make the 0.5 s between listed values, so the callback at 1 s is met exactly, on
      // the Yoyo way back as well.
      Frames(2);
      EXPECT_NEAR(x, c.values[i], 1e-6f) << i;
    }
    EXPECT_EQ(between, c.callbacks);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(seq->IsActive());
  }
}

// Two levels of timeline: outer time minus 0.5 gives inner time. At outer 0.75 s the inner
// sequence is at 0.25 s, so a is halfway and b has not begun.
TEST_F(TweenSequenceTest, NestedSequencesDelaysAndTheSequenceEase) {
  float a = 0.0f, b = 0.0f;
  auto inner = Sequence::Create();
  auto delayed = Linear(b, 1.0f, 0.5f);
  delayed->SetDelay(0.5f);  // shifts it on the inner timeline: [0.5, 1]
  inner->Append(Linear(a, 1.0f, 0.5f)).Insert(0.0f, delayed);
  EXPECT_FLOAT_EQ(inner->Duration(), 1.0f);
  auto outer = Sequence::Create();
  outer->AppendInterval(0.5f).Append(inner).SetLoops(2, LoopType::Yoyo);
  // Passing false leaves the loops out: 0.5 s of interval plus 1 s of inner sequence. With both
  // loops the run takes 3 s, the twelve frames stepped below.
  EXPECT_FLOAT_EQ(outer->Duration(false), 1.5f);
  Frames(2);
  EXPECT_FLOAT_EQ(a, 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(a, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  Frames(3);  // 1.5 s: the end of the first loop
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  // The frame reaches 1.75 s, which mirrors to outer 1.25 s and inner 0.75 s. That is the middle
  // of b's range and past the end of a's.
  Frames(1);  // back a quarter second: only b rewinds
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.5f);
  Frames(5);
  EXPECT_FLOAT_EQ(a, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FALSE(outer->IsActive());

  // An eased sequence maps its whole timeline.
  float c = 0.0f;
  auto eased = Sequence::Create();
  // Halfway through the second, InQuad(0.5) = 0.25 places the sequence at 0.25 s, and the linear
  // child then reads 0.25.
  eased->Append(Linear(c, 1.0f, 1.0f)).SetEase(Ease::InQuad);
  Frames(2);
  EXPECT_FLOAT_EQ(c, 0.25f);
}

TEST_F(TweenSequenceTest, KillAndCompleteReachTheNestedTweens) {
  float x = 0.0f, y = 0.0f;
  int kills = 0;
  int completes = 0;
  auto tx = Linear(x, 1.0f, 1.0f);
  auto ty = Linear(y, 1.0f, 1.0f);
  tx->OnKill([&] { ++kills; }).OnComplete([&] { ++completes; });
  auto seq = Sequence::Create();
  seq->Append(tx).Append(ty);
  EXPECT_TRUE(tx->IsNested());
  // A nested tween follows its sequence's clock, so killing, pausing, looping or delaying it alone
  // is refused with an exception instead of being ignored.
  EXPECT_THROW(tx->Kill(), engine::InvalidOperationException);
  EXPECT_THROW(tx->Pause(), engine::InvalidOperationException);
  EXPECT_THROW(tx->SetLoops(2), engine::InvalidOperationException);  // the timeline is fixed
  EXPECT_THROW(tx->SetDelay(1.0f), engine::InvalidOperationException);
  Frames(1);
  // At 0.25 s the second tween has not begun, yet completing the sequence must bring y to its end
  // as well.
  seq->Kill(true);  // the end of the timeline, then everything is killed
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(y, 1.0f);
  EXPECT_FALSE(tx->IsActive());
  EXPECT_FALSE(ty->IsActive());
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(completes, 0);  // Complete sets the values without the nested callbacks

  float z = 0.0f;
  auto tz = Linear(z, 1.0f, 1.0f);
  auto other = Sequence::Create();
  other->Append(tz);
  Frames(1);
  // The count is of top-level entries: the sequence counts as one and the nested tween adds
  // nothing, though it is killed too.
  EXPECT_EQ(TweenManager::KillAll(), 1);
  EXPECT_FALSE(tz->IsActive());
  Frames(1);
  EXPECT_FLOAT_EQ(z, 0.25f);
}

// The target goes away a quarter of the way through. The tween that moved it dies, while the
// joined float tween and the sequence carry on to the normal end at 1 s.
TEST_F(TweenSequenceTest, ADestroyedTargetInsideASequenceIsSkipped) {
  engine::GameObject* go = engine::GameObject::Create("doomed");
  float x = 0.0f;
  auto move = native::tween::DOLocalMoveX(go->GetTransform(), 5.0f, 1.0f);
  auto seq = Sequence::Create();
  seq->Append(move).Join(Linear(x, 1.0f, 1.0f));
  Frames(1);
  engine::Object::DestroyImmediate(go);
  Frames(3);
  EXPECT_FALSE(move->IsActive());
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FALSE(seq->IsActive());
}

// The order of these checks matters. The first group needs a sequence that has not started, and
// the single frame in the middle then turns both the free tween and the sequence into started
// ones. A refused Append leaves the sequence usable, since a valid tween is appended after several
// failures.
TEST_F(TweenSequenceTest, WhatCannotBeAdded) {
  float x = 0.0f;
  auto seq = Sequence::Create();
  EXPECT_THROW(seq->Append(nullptr), engine::ArgumentNullException);
  EXPECT_THROW(seq->Append(seq), engine::ArgumentException);
  auto endless = Linear(x, 1.0f, 1.0f);
  endless->SetLoops(-1);
  // An endless tween has no finite length, so nothing could be placed after it on the timeline.
  EXPECT_THROW(seq->Append(endless), engine::ArgumentException);
  auto killed = Linear(x, 1.0f, 1.0f);
  killed->Kill();
  EXPECT_THROW(seq->Append(killed), engine::InvalidOperationException);
  auto running = Linear(x, 1.0f, 1.0f);
  auto owned = Linear(x, 1.0f, 1.0f);
  seq->Append(owned);
  auto second = Sequence::Create();
  EXPECT_THROW(second->Append(owned), engine::InvalidOperationException);
  EXPECT_THROW(seq->AppendInterval(-1.0f), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(seq->InsertCallback(1.0f, nullptr), engine::ArgumentNullException);
  Frames(1);
  EXPECT_THROW(second->Append(running), engine::InvalidOperationException);  // already stepped
  EXPECT_THROW(seq->Append(Linear(x, 1.0f, 1.0f)), engine::InvalidOperationException);  // seq started
  EXPECT_THROW(seq->From(), engine::InvalidOperationException);
  // A nested sequence is closed too.
  auto inner = Sequence::Create();
  auto outer = Sequence::Create();
  outer->Append(inner);
  EXPECT_THROW(inner->AppendInterval(1.0f), engine::InvalidOperationException);
}

TEST_F(TweenSequenceTest, GotoAndRestartRunTheCallbacksAtTheStartAgain) {
  float x = 0.0f;
  int atStart = 0;
  auto seq = Sequence::Create();
  // Auto-kill is off because a killed tween ignores Goto and Restart, and both are called after
  // completion here.
  seq->AppendCallback([&] { ++atStart; }).Append(Linear(x, 1.0f, 1.0f)).SetAutoKill(false);
  Frames(4);
  EXPECT_EQ(atStart, 1);
  EXPECT_TRUE(seq->IsComplete());
  // Jumping to 0.5 s sets x without firing the callback at time 0 that the jump passes over.
  seq->Goto(0.5f);
  EXPECT_FLOAT_EQ(x, 0.5f);
  EXPECT_EQ(atStart, 1);
  // Restart puts x back at once and arms the callback again; by the end of the next frame it has
  // fired a second time.
  seq->Restart();
  EXPECT_FLOAT_EQ(x, 0.0f);
  Frames(1);
  EXPECT_EQ(atStart, 2);
  EXPECT_FLOAT_EQ(x, 0.25f);
}

}  // namespace
