// The classic tweens: the clock's progress by play type (dyadic frame times keep the sums exact),
// the end of a one-shot tween with its finish list, the transform, sprite-sheet and Bezier tweens.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/MeshRenderer.h"
#include "support/TestSupport.h"
#include "ui/TweenBezier.h"
#include "ui/TweenSprite.h"
#include "ui/TweenTransform.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using kx::EventDelegate;
using kx::TweenBase;
using Play = kx::TweenBase::PlayTypes;

// Fixture for the tween tests. Make builds a tween on an object of its own and Frames drives the
// whole engine, so the tests see tweens move through real frames and not through direct update
// calls.
class TweenTest : public kxtest::EngineTest {
 protected:
  // Style, duration and delay are plain fields written after AddComponent, so a test must finish
  // its setup before its first call to Frames, which is when the clock starts to move.
  template <class T>
  static T* Make(Play style, float duration, float delay = 0.0f) {
    auto* tween = GameObject::Create("tween")->AddComponent<T>();
    tween->_style = style;
    tween->_duration = duration;
    tween->_delay = delay;
    return tween;
  }
  // Runs n frames of dt seconds each. Steps such as 0.25 or 0.5 add up without rounding, which
  // lets the tests land exactly on a boundary such as the end of a delay.
  static void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
  }
};

TEST_F(TweenTest, ProgressByPlayType) {
  struct Case {
    Play style;
    float duration, delay, dt;
    int frames;
    float progress;
  };
  // Progress is (elapsed - delay) / duration, folded by play type. Ping-pong after 5 frames of
  // 0.25 has run 1.25 and reads 2 - 1.25 = 0.75. Loop after 1.5 reads 0.5, but after exactly 2.0
  // it reads 1 and not 0, so a whole number of rounds counts as the end. Once with delay 1 and
  // duration 2 reads (2 - 1) / 2 = 0.5 after 8 frames.
  const Case cases[] = {
      {Play::PingPong, 1, 0, 0.25f, 1, 0.25f}, {Play::PingPong, 1, 0, 0.25f, 4, 1.0f},
      {Play::PingPong, 1, 0, 0.25f, 5, 0.75f}, {Play::PingPong, 1, 0, 0.25f, 8, 0.0f},
      {Play::Loop, 1, 0, 0.5f, 1, 0.5f},       {Play::Loop, 1, 0, 0.5f, 3, 0.5f},
      {Play::Loop, 1, 0, 0.5f, 4, 1.0f},       {Play::Once, 2, 1, 0.25f, 4, 0.0f},
      {Play::Once, 2, 1, 0.25f, 8, 0.5f},      {Play::Once, 2, 1, 0.25f, 12, 1.0f},
      // No duration: loops and ping-pongs sit at their end instead of reducing forever.
      {Play::Loop, 0, 0, 0.25f, 3, 1.0f},      {Play::PingPong, 0, 0, 0.25f, 3, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.style) << " frames " << c.frames);
    // Each case starts from a fresh engine, so tweens of earlier cases do not run along with this
    // one.
    Engine::Reset();
    auto* tween = Make<kx::TweenTransform>(c.style, c.duration, c.delay);
    Frames(c.frames, c.dt);
    EXPECT_FLOAT_EQ(tween->CalcRealProcess(), c.progress);
    // Holds for the Once case at progress 1.0 as well: reaching the end is not enough to pause,
    // the clock has to pass it.
    EXPECT_FALSE(tween->IsPaused());
  }
}

TEST_F(TweenTest, OnceWaitsForItsDelayThenEndsAndRunsTheFinishListOnce) {
  auto* tween = Make<kx::TweenTransform>(Play::Once, 2, 1);
  tween->_usePos = true;
  tween->_posEnd = Vector3(8, 0, 0);
  int ends = 0;
  // Added without the one-shot flag, so the entry survives the first ending and is counted again
  // after Play below.
  EventDelegate::Add(&tween->onFinished, EventDelegate::Callback([&] { ++ends; }));

  Frames(4, 0.25f);  // 1 s: the delay
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetPosition().x, 0.0f);
  Frames(8, 0.25f);  // 3 s: the end value, not yet ended
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetPosition().x, 8.0f);
  EXPECT_FALSE(tween->IsPaused());
  EXPECT_EQ(ends, 0);
  Frames(1, 0.25f);
  // The 13th frame brings the clock to 3.25 s, the first time it is past delay + duration = 3 s.
  // Real progress is (3.25 - 1) / 2 = 1.125; it is not clamped, unlike the curve value.
  EXPECT_TRUE(tween->IsPaused());
  EXPECT_EQ(ends, 1);
  EXPECT_FLOAT_EQ(tween->CalcRealProcess(), 1.125f);
  EXPECT_FLOAT_EQ(tween->CalcProcess(), 1.0f);  // the curve holds past its last key
  Frames(4, 0.25f);
  // Four more frames while paused must neither run the list again nor move the object.
  EXPECT_EQ(ends, 1);
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetPosition().x, 8.0f);

  // Play resumes where it stopped: it ends again at once.
  tween->Play();
  // Play does not rewind: progress is still above 1, so a single frame is enough to end the tween
  // and run the list a second time.
  Frames(1, 0.25f);
  EXPECT_EQ(ends, 2);
}

TEST_F(TweenTest, ZeroDurationOnceEndsOnItsFirstStepAfterTheDelay) {
  auto* tween = Make<kx::TweenTransform>(Play::Once, 0, 0.5f);
  Frames(1, 0.25f);
  EXPECT_FALSE(tween->IsPaused());
  // The clock is now at 0.5 s, exactly the delay. With no duration there is nothing left to play,
  // so this step already ends it.
  Frames(1, 0.25f);
  EXPECT_TRUE(tween->IsPaused());
}

TEST_F(TweenTest, ADelayLongerThanTheClockWrapStillEnds) {
  // If the clock wrapped during the wait it would never reach 50 s and the tween would never end.
  // The end lies at 50.25 s, so 52 frames of 1 s pass it.
  auto* tween = Make<kx::TweenTransform>(Play::Once, 0.25f, 50);  // the wrap is at 25 s
  Frames(52, 1.0f);
  EXPECT_TRUE(tween->IsPaused());
}

TEST_F(TweenTest, FinishListKeepsPersistentEntriesAndTakesNewOnes) {
  auto* tween = Make<kx::TweenTransform>(Play::Once, 1);
  std::vector<std::string> got;
  EventDelegate a(EventDelegate::Callback([&] { got.push_back("A"); }));
  EventDelegate b(EventDelegate::Callback([&] { got.push_back("B"); }));
  EventDelegate c(EventDelegate::Callback([&] { got.push_back("C"); }));
  // The last argument marks a one-shot entry: A and the adder run once, while B is kept for later
  // endings.
  EventDelegate::Add(&tween->onFinished, a, true);
  EventDelegate::Add(&tween->onFinished, b);
  // A callback adding to the list while it runs adds to the fresh list.
  EventDelegate::Add(&tween->onFinished, EventDelegate(EventDelegate::Callback([&] {
    got.push_back("adder");
    EventDelegate::Add(&tween->onFinished, c, true);
  })), true);

  // The clock reads 0.5, 1.0, 1.5: the tween ends on the third frame, the first one past its
  // duration of 1.
  Frames(3, 0.5f);
  EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "adder"}));
  ASSERT_EQ(tween->onFinished.size(), 2u);
  // C comes before B because it went into the fresh list during the run, and the persistent
  // entries are put back after that.
  EXPECT_TRUE(tween->onFinished[0]->oneShot);  // C, added while the list ran
  EXPECT_FALSE(tween->onFinished[1]->oneShot);  // a copy of B

  got.clear();
  // The tween is paused past its end, so it must be rewound and set running before it can end
  // again.
  tween->Reset();
  Frames(3, 0.5f);
  EXPECT_EQ(got, (std::vector<std::string>{"C", "B"}));
  ASSERT_EQ(tween->onFinished.size(), 1u);

  got.clear();
  tween->Reset();
  Frames(3, 0.5f);
  EXPECT_EQ(got, (std::vector<std::string>{"B"}));
}

// Stop leaves the clock at 0 and paused, so later frames add nothing; Reset also goes back to 0
// but lets the next frame count.
TEST_F(TweenTest, StopRewindsAndHoldsResetRewindsAndRuns) {
  auto* tween = Make<kx::TweenTransform>(Play::Loop, 1);
  Frames(1, 0.5f);
  tween->Stop();
  Frames(2, 0.5f);
  EXPECT_TRUE(tween->IsPaused());
  EXPECT_FLOAT_EQ(tween->_StartedTime, 0.0f);
  tween->Reset();
  EXPECT_FLOAT_EQ(tween->CalcRealProcess(), 0.0f);
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(tween->CalcRealProcess(), 0.25f);
  // The scaled clock is used only when asked.
  engine::Time::SetTimeScale(0.5f);
  tween->_ignoreTimeScale = false;
  // At half speed a frame of 0.25 adds only 0.125, taking progress from 0.25 to 0.375.
  Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(tween->CalcRealProcess(), 0.375f);
}

TEST_F(TweenTest, TransformTweenWritesScaleAndRotationClamped) {
  auto* tween = Make<kx::TweenTransform>(Play::PingPong, 1);
  tween->_useScl = true;
  tween->_sclEnd = Vector3(3, 3, 3);
  tween->_useRot = true;
  tween->_rotEnd = Vector3(0, 90, 0);
  // Half of the duration: scale 1 to 3 gives 2, and 0 to 90 degrees gives 45. The angle is
  // compared with a tolerance, since it is read back from the stored rotation.
  Frames(2, 0.25f);
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetLocalScale().x, 2.0f);
  EXPECT_NEAR(tween->GetTransform()->GetEulerAngles().y, 45.0f, 1e-3f);
  tween->Pause();
  tween->GetTransform()->SetLocalScale(Vector3(9, 9, 9));
  Frames(1, 0.25f);  // written while paused too
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetLocalScale().x, 2.0f);
}

class TweenSpriteTest : public TweenTest {
 protected:
  // Builds a looping 2 x 2 sheet with a material of its own. The member material then points to
  // the newest sheet's renderer, so Offset reads only the sheet made last.
  kx::TweenSprite* MakeSheet(int frames, bool random = false) {
    auto* sprite = Make<kx::TweenSprite>(Play::Loop, 1);
    auto* renderer = sprite->GetGameObject()->AddComponent<engine::MeshRenderer>();
    renderer->SetSharedMaterial(engine::Object::New<engine::Material>());
    sprite->cols = 2;
    sprite->rows = 2;
    sprite->totalFrames = frames;
    sprite->randomMode = random;
    material = renderer;
    return sprite;
  }
  Vector2 Offset() { return material->GetMaterial()->GetMainTextureOffset(); }
  engine::MeshRenderer* material = nullptr;
};

TEST_F(TweenSpriteTest, FramesAdvanceEveryIntervalOfScaledTime) {
  auto* sprite = MakeSheet(4);
  std::vector<int> shown;
  for (int i = 0; i < 7; ++i) {
    Frames(1, 0.125f);
    shown.push_back(sprite->CurrentFrame());
  }
  // The frame changes on steps 2, 4, 5 and 7 and not at an even spacing, so time left over from
  // one interval counts toward the next. The last change wraps from frame 3 to 0.
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 2, 3, 3, 0}));
  EXPECT_EQ(Offset(), Vector2(0, 0));
  EXPECT_EQ(material->GetMaterial()->GetMainTextureScale(), Vector2(0.5f, 0.5f));
  Frames(1, 0.25f);  // frame 1: second tile of the bottom row
  EXPECT_EQ(Offset(), Vector2(0.5f, 0));
  Frames(1, 0.25f);  // frame 2: first tile of the row above
  EXPECT_EQ(Offset(), Vector2(0, 0.5f));

  // Stepping by hand only while paused, wrapping at both ends.
  sprite->NextFrame();
  // The tween is still running, so the call is ignored and frame 2 stays.
  EXPECT_EQ(sprite->CurrentFrame(), 2);
  sprite->Pause();
  sprite->NextFrame();
  EXPECT_EQ(sprite->CurrentFrame(), 3);
  EXPECT_EQ(Offset(), Vector2(0.5f, 0.5f));
  sprite->NextFrame();
  EXPECT_EQ(sprite->CurrentFrame(), 0);
  sprite->PrevFrame();
  EXPECT_EQ(sprite->CurrentFrame(), 3);
  // Stop rewinds to the start frame.
  sprite->startIdx = 1;
  sprite->Stop();
  EXPECT_EQ(sprite->CurrentFrame(), 1);
}

TEST_F(TweenSpriteTest, RandomModeNeverRepeatsAFrameAndASingleFrameStays) {
  // A fixed seed makes the picks the same on every run.
  engine::Random::SetSeed(7);
  auto* sprite = MakeSheet(4, true);
  int last = sprite->CurrentFrame();
  for (int i = 0; i < 20; ++i) {
    Frames(1, 0.25f);
    EXPECT_NE(sprite->CurrentFrame(), last);
    EXPECT_GE(sprite->CurrentFrame(), 0);
    EXPECT_LT(sprite->CurrentFrame(), 4);
    last = sprite->CurrentFrame();
  }
  // With one frame there is no different frame to pick, so the no-repeat rule must give way and
  // leave index 0.
  auto* single = MakeSheet(1, true);
  Frames(3, 0.25f);
  EXPECT_EQ(single->CurrentFrame(), 0);
}

TEST_F(TweenTest, BezierTweenMakesItsControlObjectsAndMovesTheTarget) {
  auto* tween = Make<kx::TweenBezier>(Play::Once, 1);
  GameObject* target = GameObject::Create("target");
  tween->targetObj = target->GetTransform();
  // The curve as a scene stores it: start, start tangent, end tangent, end.
  kx::TweenBase::Register();  // its base first
  kx::TweenBezier::Register();
  // Builds one stored key: a record whose only member, "value", holds the three coordinates.
  auto key = [](std::vector<float> value) {
    engine::FieldRecordItem r;
    r.members = {{"value", std::move(value)}};
    return r;
  };
  ASSERT_TRUE(engine::ComponentRegistry::SetField(
      *tween, "bezier", engine::FieldRecords{key({0, 0, 0}), key({0, 0, 0}), key({0, 0, 0}), key({8, 0, 0})}));
  EXPECT_EQ(tween->bezier.p3, Vector3(8, 0, 0));
  Frames(1, 0.5f);
  // Taken as absolute control points 0, 0, 0, 8, the midpoint would be 8 / 8 = 1. The 4 expected
  // here fits tangents measured from their own ends: the points are then 0, 0, 8, 8, and 3/8 x 8 +
  // 1/8 x 8 = 4.
  EXPECT_FLOAT_EQ(target->GetTransform()->GetPosition().x, 4.0f);

  engine::Transform* own = tween->GetTransform();
  ASSERT_TRUE(tween->lineRenderer);
  EXPECT_EQ(tween->lineRenderer->GetPositionCount(), 100);
  EXPECT_EQ(tween->lineRenderer->GetGameObject()->GetTag(), "EditorOnly");
  ASSERT_TRUE(tween->pointEnd);
  EXPECT_EQ(tween->pointEnd->GetGameObject()->GetName(), "End");
  EXPECT_EQ(tween->pointEnd->GetParent(), own);
  // The end object sits at 15 although the loaded curve ends at 8: the control objects the tween
  // makes have their own starting places and do not take them from the curve.
  EXPECT_EQ(tween->pointEnd->GetPosition(), Vector3(15, 0, 0));
  EXPECT_EQ(tween->pointC2->GetPosition(), Vector3(11, 0, -8));
  EXPECT_EQ(tween->pointStart->GetGameObject()->GetName(), "start");

  // The clock goes from 0.5 to 1.5. The first of these frames reaches the end and the second
  // passes it, which pauses the tween.
  Frames(2, 0.5f);  // ended: the target holds the end
  EXPECT_TRUE(tween->IsPaused());
  EXPECT_FLOAT_EQ(target->GetTransform()->GetPosition().x, 8.0f);
}

}  // namespace
