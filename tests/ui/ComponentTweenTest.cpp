// The component curve tweens: runs, loops and speed, the completion callback, the axes of the
// position and rotation tweens, kills and resets, and the scripts' view of them.

#include <gtest/gtest.h>

#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/ComponentAlphaTween.h"
#include "ui/ComponentPositionTween.h"
#include "ui/ComponentRotationTween.h"
#include "ui/ComponentScaleTween.h"

namespace {

using engine::AnimationCurve;
using engine::Engine;
using engine::GameObject;
using engine::Vector3;

class ComponentTweenTest : public kxtest::EngineTest {
 protected:
  template <class T>
  T* Make(const Vector3& position = {}) {
    GameObject* go = GameObject::Create("tween");
    go->AddComponent<engine::RectTransform>();
    go->AddComponent<engine::CanvasGroup>();
    go->GetTransform()->SetLocalPosition(position);
    auto* tween = go->AddComponent<T>();
    tween->SetOnCompleteFunc([this] { ++completed; });
    return tween;
  }
  static void Frames(int n, float dt = 0.5f) {
    for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
  }
  int completed = 0;
};

TEST_F(ComponentTweenTest, WithoutACurveTheValueEasesCubicallyAndCompletesAFrameLater) {
  auto* tween = Make<kx::ComponentScaleTween>();
  tween->DoLocalScale(false);
  EXPECT_FALSE(tween->IsDone());
  Frames(1);
  EXPECT_FLOAT_EQ(tween->GetCurveValue(), 0.125f);
  EXPECT_FLOAT_EQ(tween->GetTransform()->GetLocalScale().x, 1.125f);
  Frames(1);
  EXPECT_FLOAT_EQ(tween->GetCurveValue(), 1.0f);
  EXPECT_EQ(completed, 0);
  Frames(1);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(tween->IsDone());
  Frames(3);
  EXPECT_EQ(completed, 1);

  // Backwards: from 1 down to 0.
  tween->Play(true);
  Frames(1);
  EXPECT_FLOAT_EQ(tween->GetCurveValue(), 0.875f);
}

TEST_F(ComponentTweenTest, LoopsAndVelocity) {
  struct Case {
    int loop;
    float velocity;
    int framesToComplete;  // frames of 0.5 s
  };
  for (const Case& c : {Case{1, 1, 3}, Case{3, 1, 9}, Case{0, 1, 3}, Case{1, 2, 5}, Case{2, 2, 10}}) {
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " velocity " << c.velocity);
    completed = 0;
    auto* tween = Make<kx::ComponentAlphaTween>();
    tween->SetLoop(c.loop);
    tween->SetVelocity(c.velocity);
    tween->Play(false);
    Frames(c.framesToComplete - 1);
    EXPECT_EQ(completed, 0);
    Frames(1);
    EXPECT_EQ(completed, 1);
    Frames(4);
    EXPECT_EQ(completed, 1);
  }
  // Velocity 2: the value at 1 s is the value at 0.5 s with velocity 1.
  auto* slow = Make<kx::ComponentAlphaTween>();
  slow->SetVelocity(2);
  slow->Play(false);
  Frames(2);
  EXPECT_FLOAT_EQ(slow->GetCurveValue(), 0.125f);
  // No speed holds the value where it is.
  slow->SetVelocity(0);
  Frames(4);
  EXPECT_FLOAT_EQ(slow->GetCurveValue(), 0.125f);
  EXPECT_FALSE(slow->IsDone());
}

TEST_F(ComponentTweenTest, PositionMovesOnlyTheChosenAxes) {
  auto* tween = Make<kx::ComponentPositionTween>(Vector3(0, 0, 5));
  tween->DOLocalMoveXY(100, 50, nullptr, false);
  Frames(2);
  EXPECT_EQ(tween->GetTransform()->GetLocalPosition(), Vector3(100, 50, 5));
  Frames(1);
  EXPECT_EQ(completed, 1);

  tween->DOLocalMoveZ(-5, nullptr, false);  // from where it is now
  Frames(2);
  EXPECT_EQ(tween->GetTransform()->GetLocalPosition(), Vector3(100, 50, -5));
  // The plain Play replays the last movement from its start.
  tween->Play(false);
  Frames(1);
  EXPECT_EQ(tween->GetTransform()->GetLocalPosition(), Vector3(100, 50, 5 - 10 * 0.125f));
}

TEST_F(ComponentTweenTest, RotationDifferencesAreNotWrapped) {
  auto* tween = Make<kx::ComponentRotationTween>();
  tween->GetTransform()->SetEulerAngles(Vector3(0, 0, 350));
  tween->DOLocalRotationZ(10, false);
  EXPECT_NEAR(tween->m_rotationZ, -340.0f, 1e-3f);
  Frames(1);  // 350 - 340 * 0.125: back the long way
  EXPECT_NEAR(tween->GetTransform()->GetEulerAngles().z, 307.5f, 1e-2f);
  Frames(1);
  EXPECT_NEAR(tween->GetTransform()->GetEulerAngles().z, 10.0f, 1e-2f);
}

TEST_F(ComponentTweenTest, CurvesAssetsKillsAndResets) {
  auto* tween = Make<kx::ComponentAlphaTween>();
  auto* group = tween->GetGameObject()->GetComponent<engine::CanvasGroup>();
  // Without an asset the asset form of Play starts nothing.
  tween->Play(static_cast<kx::ComponentCurveAsset*>(nullptr), false);
  EXPECT_TRUE(tween->IsDone());

  auto* asset = engine::DataAsset::CreateInstance<kx::ComponentCurveAsset>();
  asset->SetJson(R"({"mark": "fade", "curve": [[0, 0, 1, 1], [2, 2, 1, 1]]})");
  asset->RunAwake();
  EXPECT_EQ(asset->mark, "fade");
  ASSERT_EQ(asset->curve.GetLength(), 2);

  group->SetAlpha(0.0f);
  tween->Awake();  // takes the alpha it resets to
  tween->Play(asset, false);
  Frames(1);
  EXPECT_NEAR(group->GetAlpha(), 0.5f, 1e-5f);
  // Backwards with a curve: from the curve's start value, the easing mirrored in time.
  tween->Play(asset, true);
  Frames(1);
  EXPECT_NEAR(tween->GetCurveValue(), 2.0f - 1.5f, 1e-5f);

  // Killing halfway applies the value at the time reached and calls nothing.
  tween->OnKill(true);
  EXPECT_TRUE(tween->IsDone());
  EXPECT_NEAR(group->GetAlpha(), 0.5f, 1e-5f);
  Frames(6);
  EXPECT_EQ(completed, 0);

  // Disabling puts the alpha back but the run goes on when enabled again.
  tween->Play(AnimationCurve::Linear(0, 0, 1, 1), false);
  Frames(1);
  tween->SetEnabled(false);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 0.0f);
  tween->SetEnabled(true);
  Frames(1);
  EXPECT_FLOAT_EQ(group->GetAlpha(), 1.0f);
}

TEST_F(ComponentTweenTest, ScriptsDriveTheTweens) {
  GameObject* go = GameObject::Create("moving");
  go->AddComponent<engine::RectTransform>();
  kx::lua::LuaEnv env;
  env.SetGlobal("go", go);
  env.DoString(R"(
    done = 0
    tween = go:AddComponent('ComponentPositionTween')
    tween.OnCompleteFunc = function() done = done + 1 end
    tween.Loop = 2
    tween.Velocity = 1
    tween:DOLocalMoveX(8, nil, false)
    idle = tween.IsDone
  )");
  EXPECT_FALSE(env.GetGlobal<bool>("idle"));
  Frames(6);
  EXPECT_EQ(env.GetGlobal<int>("done"), 1);
  EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalPosition().x, 8.0f);
  env.DoString(R"(
    tween.OnCompleteFunc = nil
    tween:Play(AnimationCurve.Linear(0, 0, 1, 1), false)
  )");
  Frames(1);
  EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalPosition().x, 4.0f);  // the last movement again, from its start
  env.DoString("tween:OnKill(false) idle = tween.IsDone");
  EXPECT_TRUE(env.GetGlobal<bool>("idle"));
}

}  // namespace
