// The simple tween: two- and three-key paths and their control point, exact end values forwards
// and backwards, loops and finish events, and channels that were never set up.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "support/TestSupport.h"
#include "ui/SimpleTween.h"

namespace {

using engine::AnimationCurve;
using engine::Engine;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using kx::SimpleTween;

class SimpleTweenTest : public kxtest::EngineTest {
 protected:
  // Points rect and group at the newest object, so after a second call they no longer belong to
  // the first tween. The counters are shared by every tween made in the test.
  SimpleTween* Make() {
    GameObject* go = GameObject::Create("simple");
    rect = go->AddComponent<engine::RectTransform>();
    group = go->AddComponent<engine::CanvasGroup>();
    auto* tween = go->AddComponent<SimpleTween>();
    tween->onFinish.AddListener([this] { ++finished; });
    tween->onLoopFinish.AddListener([this] { ++loops; });
    return tween;
  }
  static void Frames(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
  }
  // Value equals time over one second, so each quarter-second frame moves a tween at normal speed
  // by 0.25.
  const AnimationCurve linear = AnimationCurve::Linear(0, 0, 1, 1);
  engine::RectTransform* rect = nullptr;
  engine::CanvasGroup* group = nullptr;
  int finished = 0;
  int loops = 0;
};

// A one-second curve takes six frames: the fifth (1.25 s) is the first past the end, and the sixth
// writes the end value and raises the event. Writing the key itself is what allows the exact
// comparison with 100.
TEST_F(SimpleTweenTest, TwoKeysMoveOnALineAndEndExactly) {
  SimpleTween* tween = Make();
  std::vector<Vector2> keys{{0, 0}, {100, 0}};
  tween->SetTweenPosition(&keys, &linear);
  tween->Play();
  Frames(2);
  EXPECT_FLOAT_EQ(rect->GetAnchoredPosition().x, 50.0f);
  Frames(3);  // past the curve's end
  EXPECT_EQ(finished, 0);
  Frames(1);  // the final step: the end value itself
  EXPECT_EQ(rect->GetAnchoredPosition().x, 100.0f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(tween->IsRunning());
  Frames(2);
  EXPECT_EQ(finished, 1);
}

// The path is a quadratic curve that must pass through the middle key, which a control point
// placed on that key would not give. With equally spaced keys the curve's middle is a quarter of
// each end plus half the control point, so y = 50 / 0.5 = 100 and x = (50 - 25) / 0.5 = 50.
TEST_F(SimpleTweenTest, ThreeKeysReplaceTheMiddleKeyByTheControlPointInPlace) {
  SimpleTween* tween = Make();
  std::vector<Vector2> keys{{0, 0}, {50, 50}, {100, 0}};
  tween->SetTweenPosition(&keys, &linear);
  // The caller's list itself holds the control point now, as does the component's.
  EXPECT_NEAR(keys[1].x, 50.0f, 1e-4f);
  EXPECT_NEAR(keys[1].y, 100.0f, 1e-4f);
  EXPECT_NEAR(tween->positions[1].y, 100.0f, 1e-4f);
  tween->Play();
  Frames(2);  // v = 0.5: through the middle key
  EXPECT_NEAR(rect->GetAnchoredPosition().x, 50.0f, 1e-4f);
  EXPECT_NEAR(rect->GetAnchoredPosition().y, 50.0f, 1e-4f);

  // Setting the channel up again from its own list works on the control point, not the key.
  tween->SetTweenPosition(&tween->positions, nullptr);
  // The same sum applied to a middle of 100 gives 200, so repeating the setup on the component's
  // own list bends the path further each time. The null curve leaves the component's curve in use.
  EXPECT_GT(tween->positions[1].y, 100.0f);
}

// When the middle key coincides with a neighbour there is no span on that side to divide by, so
// the key comes back unchanged. All three being equal is the extreme case.
TEST_F(SimpleTweenTest, ControlPointsOfEqualNeighboursAreTheMiddleKey) {
  const Vector2 p = SimpleTween::ControlPoint(Vector2(0, 0), Vector2(0, 0), Vector2(10, 0));
  EXPECT_EQ(p, Vector2(0, 0));
  EXPECT_EQ(SimpleTween::ControlPoint(3.0f, 3.0f, 3.0f), 3.0f);
  EXPECT_EQ(SimpleTween::ControlPoint(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(4, 5, 6)), Vector3(4, 5, 6));
  // Floats: the same point as the vector form on one axis.
  EXPECT_NEAR(SimpleTween::ControlPoint(0.0f, 1.0f, 0.0f), 2.0f, 1e-6f);
}

// Played backwards, the first frame stands at 0.75 of every channel: scale 1 + 2 * 0.75 = 2.5 and
// 1 + 4 * 0.75 = 4, rotation 90 * 0.75 = 67.5. Scale keys have two coordinates, which is why z
// becomes 0.
TEST_F(SimpleTweenTest, AlphaBackwardsEndsAtExactlyZeroAndScaleAndRotationFollow) {
  SimpleTween* tween = Make();
  std::vector<float> alphas{0, 1};
  std::vector<Vector2> scales{{1, 1}, {3, 5}};
  std::vector<Vector3> rotations{{0, 0, 0}, {0, 0, 90}};
  tween->SetTweenAlpha(&alphas, &linear);
  tween->SetTweenScale(&scales, &linear);
  tween->SetTweenRotation(&rotations, &linear);
  tween->ReversePlay();
  Frames(1);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.75f);
  EXPECT_EQ(tween->GetTransform()->GetLocalScale(), Vector3(2.5f, 4.0f, 0.0f));
  EXPECT_NEAR(tween->GetTransform()->GetLocalEulerAngles().z, 67.5f, 1e-3f);
  Frames(5);
  EXPECT_EQ(group->GetAlpha(), 0.0f);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(tween->reverse);  // cleared at the end
}

// Each pass takes the same six frames as a single play. A looping tween raises only the loop event
// and keeps running.
TEST_F(SimpleTweenTest, LoopsRaiseTheLoopEventEveryPass) {
  SimpleTween* tween = Make();
  std::vector<float> alphas{0, 1};
  tween->SetTweenAlpha(&alphas, &linear);
  tween->loop = true;
  tween->Play();
  Frames(6);
  EXPECT_EQ(loops, 1);
  Frames(6);
  EXPECT_EQ(loops, 2);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(tween->IsRunning());
}

TEST_F(SimpleTweenTest, PauseContinueResetAndSpeed) {
  SimpleTween* tween = Make();
  std::vector<float> alphas{0, 1};
  // Divides the rate: at 2 the tween takes twice as long, so two frames (0.5 s) reach 0.25 and one
  // more adds 0.125.
  tween->velocity = 2;
  tween->SetTweenAlpha(&alphas, &linear);
  tween->Play();
  Frames(2);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.25f);
  tween->Pause();
  Frames(3);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.25f);
  tween->Connitue();
  Frames(1);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.375f);
  tween->Reset();
  EXPECT_FALSE(tween->IsRunning());
  // Reset rewinds the channel's value but does not write it to the group, whose alpha is still
  // 0.375 in the checks below.
  EXPECT_FLOAT_EQ(tween->Operation(SimpleTween::TweenType::Alpha)->Value(), 0.0f);

  // No speed holds the value where it is.
  tween->velocity = 0;
  tween->SetTweenAlpha(&alphas, nullptr);
  tween->Play();
  Frames(3);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.375f);
  EXPECT_EQ(finished, 0);
  EXPECT_FALSE(std::isnan(group->GetAlpha()));
}

// A channel needs a list with at least one key and a curve with keys; lacking either, it is not
// created and Operation returns null. With no channel to wait for, the first frame ends the tween,
// and when looping every frame is a full pass, hence three loops in three frames.
TEST_F(SimpleTweenTest, WithoutChannelsItEndsOnTheFirstStep) {
  SimpleTween* tween = Make();
  std::vector<float> none;
  tween->SetTweenAlpha(&none, &linear);          // no keys: not set up
  std::vector<float> alphas{0, 1};
  tween->SetTweenScale(nullptr, nullptr);        // no list
  tween->alphaCurve = AnimationCurve();
  tween->SetTweenAlpha(&alphas, nullptr);        // no curve keys: not set up
  EXPECT_EQ(tween->Operation(SimpleTween::TweenType::Alpha), nullptr);
  tween->Play();
  Frames(1);
  EXPECT_EQ(finished, 1);
  tween->loop = true;
  tween->Play();
  Frames(3);
  EXPECT_EQ(loops, 3);

  // One key: runs for the curve's length but moves nothing.
  SimpleTween* one = Make();
  std::vector<Vector2> single{{7, 7}};
  // Rect now belongs to the second tween's object. A start away from the key (7, 7) would reveal
  // the key being applied.
  rect->SetAnchoredPosition(Vector2(1, 1));
  one->SetTweenPosition(&single, &linear);
  one->Play();
  Frames(5);
  EXPECT_EQ(rect->GetAnchoredPosition(), Vector2(1, 1));
  EXPECT_TRUE(one->IsRunning());
  Frames(1);
  EXPECT_FALSE(one->IsRunning());
}

TEST_F(SimpleTweenTest, PlaysWhenEnabledWithImmediately) {
  SimpleTween* tween = Make();
  tween->alphas = {0, 1};
  tween->alphaCurve = linear;
  tween->Immediately = true;
  tween->reverse = true;
  // Called by hand because the lists and the curve were filled after the component had been added.
  tween->Awake();  // sets the channels up from the editor lists
  // Going inactive and active again enables the component anew, which is what starts the tween
  // without a call to Play. With reverse set, the first frame reads 0.75.
  tween->GetGameObject()->SetActive(false);
  tween->GetGameObject()->SetActive(true);
  EXPECT_TRUE(tween->IsRunning());
  Frames(1);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.75f);
}

// Builds one record from name and value pairs, the form in which a template holds a curve key or a
// list entry.
engine::FieldRecordItem Record(std::vector<std::pair<std::string, engine::FieldItem>> members) {
  engine::FieldRecordItem r;
  r.members = std::move(members);
  return r;
}

// Each list entry is a record with a "value" member: an array for positions, a plain number for
// alphas. Curve keys carry time, value and both tangents, and the curve's end time is that of its
// last key, here 2.
TEST_F(SimpleTweenTest, TemplatesWriteCurvesAndKeyListsAsRecords) {
  // The fields have to be registered before SetField can find them by name.
  kx::SimpleTween::Register();
  SimpleTween* tween = Make();
  const engine::FieldRecords curve{Record({{"time", 0.0}, {"value", 0.0}, {"inTangent", 1.0}, {"outTangent", 1.0}}),
                                   Record({{"time", 2.0}, {"value", 1.0}, {"inTangent", 0.5}, {"outTangent", 0.5}})};
  const engine::FieldRecords keys{Record({{"value", std::vector<float>{0, 0}}}),
                                  Record({{"value", std::vector<float>{50, 50}}}),
                                  Record({{"value", std::vector<float>{100}}})};
  const engine::FieldRecords alphas{Record({{"value", 0.25}}), Record({{"value", 1.0}})};
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*tween, "positionCurve", curve));
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*tween, "positions", keys));
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*tween, "alphas", alphas));
  EXPECT_EQ(tween->positionCurve.GetLength(), 2);
  EXPECT_FLOAT_EQ(tween->positionCurve.GetEndTime(), 2.0f);
  ASSERT_EQ(tween->positions.size(), 3u);
  EXPECT_EQ(tween->positions[2], Vector2(100, 0));  // a missing coordinate reads as 0
  EXPECT_EQ(tween->alphas, (std::vector<float>{0.25f, 1.0f}));
}

}  // namespace
