// The animator: states and their clips sampled onto the hierarchy, parameters and transitions,
// cross-fades, clip events by method name, override controllers, and loading from a bundle.

#include <gtest/gtest.h>

#include <cmath>

#include "AnimTestSupport.h"
#include "engine/animation/AnimComponents.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"

namespace {

using engine::AnimationClip;
using engine::Animator;
using engine::AnimatorConditionMode;
using engine::AnimatorControllerLayer;
using engine::AnimatorControllerParameterType;
using engine::AnimatorOverrideController;
using engine::AnimatorStateInfo;
using engine::GameObject;
using engine::LogType;
using engine::RuntimeAnimatorController;
using engine::WrapMode;
using kxtest::Event;
using kxtest::MakeClip;
using kxtest::MessageProbe;

constexpr float kDt = 0.25f;  // exact in binary, so times add up exactly

class AnimatorTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = GameObject::Create("hero");
    arm = GameObject::Create("arm");
    arm->GetTransform()->SetParent(root->GetTransform());
    fx = GameObject::Create("fx");
    fx->GetTransform()->SetParent(arm->GetTransform());

    idle = MakeClip("idle", {{"", "Transform", "localPosition.x", 0, 0, 1, 1}}, WrapMode::Loop);
    walk = MakeClip("walk", {{"arm", "Transform", "localPosition.y", 0, 0, 1, 4}}, WrapMode::Loop);
    walk->AddEvent(Event(0.5f, "Step", 2.0f));
    walk->AddEvent(Event(0.0f, "Step", 1.0f));
    attack = MakeClip("attack", {{"", "Transform", "localScale.x", 0, 1, 0.5f, 3}});
    attack->AddEvent(Event(0.25f, "Hit", 7.0f));
    hurt = MakeClip("hurt", {{"", "Transform", "localEulerAngles.z", 0, 0, 0.5f, 90}});

    controller = engine::Object::New<RuntimeAnimatorController>("hero");
    AnimatorControllerLayer layer;
    layer.defaultState = "idle";
    layer.states = {{"walk", walk, 1.0f, {}, ""},
                    {"idle", idle, 1.0f, {}, ""},
                    {"attack", attack, 1.0f, {}, ""},
                    {"hurt", hurt, 1.0f, {}, "pain"}};
    layer.transitions = {
        {"idle", "walk", {{AnimatorConditionMode::If, "walk", 0}}, false, 1, 0, true, 0},
        {"walk", "idle", {{AnimatorConditionMode::IfNot, "walk", 0}}, false, 1, 0, true, 0},
        {"", "hurt", {{AnimatorConditionMode::If, "hurt", 0}}, false, 1, 0, true, 0},
        {"hurt", "idle", {}, true, 1.0f, 0, true, 0},
    };
    controller->AddLayer(layer);
    controller->AddParameter({"walk", AnimatorControllerParameterType::Bool, 0, 0, false});
    controller->AddParameter({"speed", AnimatorControllerParameterType::Float, 1.5f, 0, false});
    controller->AddParameter({"count", AnimatorControllerParameterType::Int, 0, 2, false});
    controller->AddParameter({"hurt", AnimatorControllerParameterType::Trigger, 0, 0, false});

    animator = root->AddComponent<Animator>();
    animator->SetRuntimeAnimatorController(controller);
    probe = root->AddComponent<MessageProbe>();
    probe->m_methods = {"Step", "Hit"};
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(kDt);
  }
  AnimatorStateInfo Info() const { return animator->GetCurrentAnimatorStateInfo(0); }
  float X() const { return root->GetTransform()->GetLocalPosition().x; }

  GameObject* root = nullptr;
  GameObject* arm = nullptr;
  GameObject* fx = nullptr;
  AnimationClip* idle = nullptr;
  AnimationClip* walk = nullptr;
  AnimationClip* attack = nullptr;
  AnimationClip* hurt = nullptr;
  RuntimeAnimatorController* controller = nullptr;
  Animator* animator = nullptr;
  MessageProbe* probe = nullptr;
};

TEST_F(AnimatorTest, DefaultStatePlaysAndLoopsItsClipOntoTheObject) {
  EXPECT_TRUE(Info().IsName("idle"));  // bound at once: the default state, not the first listed
  EXPECT_FLOAT_EQ(Info().normalizedTime, 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 0.25f);
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 0.75f);
  Frames(2);  // 1.25 s: the second pass of the looping clip
  EXPECT_FLOAT_EQ(X(), 0.25f);
  EXPECT_FLOAT_EQ(Info().normalizedTime, 1.25f);
  EXPECT_TRUE(Info().loop);
  EXPECT_FLOAT_EQ(Info().length, 1.0f);

  // The animator's speed scales time; a disabled animator holds its pose.
  animator->SetSpeed(2.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 0.75f);
  animator->SetEnabled(false);
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 0.75f);
  EXPECT_FLOAT_EQ(Info().normalizedTime, 1.75f);
}

TEST_F(AnimatorTest, PlaySwitchesStatesAndTheStateInfoFollows) {
  animator->Play("attack");
  AnimatorStateInfo info = Info();
  EXPECT_TRUE(info.IsName("attack"));
  EXPECT_TRUE(info.IsName("Base Layer.attack"));
  EXPECT_FALSE(info.IsName("idle"));
  EXPECT_EQ(info.shortNameHash, Animator::StringToHash("attack"));
  EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.attack"));
  EXPECT_FLOAT_EQ(info.length, 0.5f);
  EXPECT_FALSE(info.loop);

  Frames(1);
  EXPECT_FLOAT_EQ(root->GetTransform()->GetLocalScale().x, 2.0f);
  EXPECT_FLOAT_EQ(Info().normalizedTime, 0.5f);
  // Playing the state that plays, with the default time, goes on; a time restarts it.
  animator->Play("attack");
  EXPECT_FLOAT_EQ(Info().normalizedTime, 0.5f);
  Frames(3);  // past the end of a clip that does not loop: the pose holds its last frame
  EXPECT_FLOAT_EQ(Info().normalizedTime, 2.0f);
  EXPECT_FLOAT_EQ(root->GetTransform()->GetLocalScale().x, 3.0f);
  animator->Play("attack", 0, 0.0f);
  EXPECT_FLOAT_EQ(Info().normalizedTime, 0.0f);
  animator->Play(Animator::StringToHash("idle"), 0, 0.5f);
  EXPECT_TRUE(Info().IsName("idle"));
  EXPECT_FLOAT_EQ(Info().normalizedTime, 0.5f);

  animator->Play("fly");
  EXPECT_EQ(log.Count(LogType::Warning, "fly"), 1);
  EXPECT_TRUE(Info().IsName("idle"));
  EXPECT_TRUE(animator->HasState(0, Animator::StringToHash("hurt")));
  EXPECT_FALSE(animator->HasState(0, Animator::StringToHash("fly")));
  animator->Play("hurt");
  EXPECT_TRUE(Info().IsTag("pain"));

  // Bad layers warn and read as default values.
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(3).shortNameHash, 0);
  EXPECT_EQ(log.Count(LogType::Warning, "invalid layer index 3"), 1);
}

TEST_F(AnimatorTest, ParametersByNameAndHashWithTheirTypesChecked) {
  EXPECT_EQ(animator->GetParameterCount(), 4);
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 1.5f);  // defaults
  EXPECT_EQ(animator->GetInteger("count"), 2);
  EXPECT_FALSE(animator->GetBool("walk"));

  animator->SetFloat("speed", 3.0f);
  animator->SetInteger(Animator::StringToHash("count"), 9);
  animator->SetBool("walk", true);
  EXPECT_FLOAT_EQ(animator->GetFloat(Animator::StringToHash("speed")), 3.0f);
  EXPECT_EQ(animator->GetInteger("count"), 9);
  EXPECT_TRUE(animator->GetBool(Animator::StringToHash("walk")));
  EXPECT_EQ(log.Count(LogType::Warning), 0);

  struct Misuse {
    std::function<void()> call;
    const char* text;
  };
  const Misuse misuses[] = {
      {[&] { animator->SetFloat("count", 1.0f); }, "parameter 'count' is a Int, not a Float"},
      {[&] { animator->SetInteger("speed", 1); }, "parameter 'speed' is a Float, not a Int"},
      {[&] { animator->SetBool("nothing", true); }, "parameter 'nothing' does not exist"},
      {[&] { animator->SetTrigger(12345); }, "no parameter with hash 12345"},
  };
  for (const Misuse& m : misuses) {
    log.Clear();
    m.call();
    EXPECT_EQ(log.Count(LogType::Warning, m.text), 1) << m.text;
  }
  EXPECT_EQ(animator->GetInteger("count"), 9);  // unchanged by the misuse
  EXPECT_FLOAT_EQ(animator->GetFloat("nothing"), 0.0f);

  // A new controller starts over from the defaults.
  animator->SetRuntimeAnimatorController(controller);
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 1.5f);
}

TEST_F(AnimatorTest, TransitionsFollowConditionsTriggersAndExitTimes) {
  Frames(1);
  EXPECT_TRUE(Info().IsName("idle"));
  animator->SetBool("walk", true);
  Frames(1);
  EXPECT_TRUE(Info().IsName("walk"));
  animator->SetBool("walk", false);
  Frames(1);
  EXPECT_TRUE(Info().IsName("idle"));

  // A trigger from any state is consumed when its transition starts.
  animator->SetTrigger("hurt");
  Frames(1);
  EXPECT_TRUE(Info().IsName("hurt"));
  Frames(1);
  EXPECT_TRUE(Info().IsName("hurt"));  // not started again by the same trigger
  Frames(1);  // hurt has played its 0.5 s: the exit time takes it back to idle
  EXPECT_TRUE(Info().IsName("idle"));

  // A trigger that was reset before the update never fires.
  animator->SetTrigger("hurt");
  animator->ResetTrigger("hurt");
  Frames(1);
  EXPECT_TRUE(Info().IsName("idle"));
}

TEST_F(AnimatorTest, CrossFadeBlendsIntoTheNewState) {
  root->GetTransform()->SetLocalScale({1, 1, 1});
  animator->Play("attack", 0, 0.0f);
  // A fixed fade of 0.5 s into idle starting half-way: scale.x from attack, x from idle.
  animator->CrossFadeInFixedTime("idle", 0.5f, 0, 0.5f);
  EXPECT_TRUE(animator->IsInTransition(0));
  EXPECT_TRUE(animator->GetNextAnimatorStateInfo(0).IsName("idle"));
  EXPECT_TRUE(Info().IsName("attack"));
  Frames(1);  // weight of idle 0.5: attack at 0.25 s, idle at 0.75 s
  EXPECT_FLOAT_EQ(root->GetTransform()->GetLocalScale().x, 2.0f);  // only attack drives it
  EXPECT_FLOAT_EQ(X(), 0.75f);
  const auto clips = animator->GetCurrentAnimatorClipInfo(0);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].clip, attack);
  EXPECT_FLOAT_EQ(clips[0].weight, 0.5f);
  Frames(1);
  EXPECT_FALSE(animator->IsInTransition(0));
  EXPECT_TRUE(Info().IsName("idle"));
  EXPECT_FLOAT_EQ(Info().normalizedTime, 1.0f);

  // Fading to the state that plays changes nothing; a normalised fade takes a share of the source.
  animator->CrossFade("idle", 0.5f);
  EXPECT_FALSE(animator->IsInTransition(0));
  animator->SetBool("walk", true);  // so that walk, once reached, stays
  animator->CrossFade("walk", 0.5f);  // idle lasts 1 s: a 0.5 s fade
  EXPECT_TRUE(animator->IsInTransition(0));
  animator->CrossFade("walk", 0.5f);  // already heading there
  Frames(1);
  EXPECT_TRUE(animator->IsInTransition(0));
  // Only walk drives the arm: it takes walk's value at 0.25 s whatever walk's weight.
  EXPECT_FLOAT_EQ(arm->GetTransform()->GetLocalPosition().y, 1.0f);
  Frames(1);
  EXPECT_TRUE(Info().IsName("walk"));
  EXPECT_FALSE(animator->IsInTransition(0));
}

TEST_F(AnimatorTest, EventsFireOncePerPassAtTheirFrameToEveryReceiver) {
  auto* second = root->AddComponent<MessageProbe>();
  second->m_methods = {"Step"};
  root->AddComponent<MessageProbe>();  // answers nothing: not a receiver of these
  animator->SetBool("walk", true);     // keeps the state machine in walk
  animator->Play("walk");
  const int start = engine::Time::FrameCount();
  Frames(8);  // two passes of 1 s in steps of 0.25 s
  // The event at 0 comes with the first step and with each new pass (at 1.0 s, 2.0 s); the one at
  // 0.5 s in the second step of each pass.
  const std::vector<int> expected = {start + 1, start + 2, start + 4, start + 6, start + 8};
  EXPECT_EQ(probe->FramesOf("Step"), expected);
  EXPECT_EQ(second->FramesOf("Step"), expected);
  ASSERT_GE(probe->m_calls.size(), 2u);
  EXPECT_FLOAT_EQ(probe->m_calls[0].floatValue, 1.0f);
  EXPECT_FLOAT_EQ(probe->m_calls[1].floatValue, 2.0f);
  EXPECT_FLOAT_EQ(probe->m_calls[1].eventTime, 0.5f);

  // One long step over several passes meets each pass's events.
  probe->m_calls.clear();
  animator->Update(2.5f);  // 2.0 .. 4.5 s: 2.5, 3.0, 3.5, 4.0, 4.5
  EXPECT_EQ(probe->FramesOf("Step").size(), 5u);

  // A clip that does not loop meets its event once, however long it is held.
  probe->m_calls.clear();
  animator->Play("attack", 0, 0.0f);
  Frames(6);
  EXPECT_EQ(probe->FramesOf("Hit").size(), 1u);
  EXPECT_FLOAT_EQ(probe->m_calls.at(0).floatValue, 7.0f);

  // Speed 0 meets nothing; an event nobody answers is an error in the log.
  animator->Play("walk", 0, 0.0f);
  animator->SetSpeed(0.0f);
  probe->m_calls.clear();
  Frames(3);
  EXPECT_TRUE(probe->m_calls.empty());
  animator->SetSpeed(1.0f);
  probe->m_methods = {"Hit"};
  second->m_methods = {};
  Frames(1);
  EXPECT_EQ(log.Count(LogType::Error, "SendMessage Step has no receiver"), 1);
}

TEST_F(AnimatorTest, EventsPlayedBackwardsComeInReverseOrder) {
  AnimationClip* clip = MakeClip("back", {{"", "Transform", "localPosition.z", 0, 0, 1, 1}});
  clip->AddEvent(Event(0.25f, "Step", 1.0f));
  clip->AddEvent(Event(0.75f, "Step", 3.0f));
  std::vector<const engine::AnimationEvent*> met;
  clip->CollectEvents(1.0, 0.0, false, false, met);
  ASSERT_EQ(met.size(), 2u);
  EXPECT_FLOAT_EQ(met[0]->floatParameter, 3.0f);
  EXPECT_FLOAT_EQ(met[1]->floatParameter, 1.0f);
  met.clear();
  clip->CollectEvents(0.25, 0.75, false, false, met);  // the start is excluded, the end included
  ASSERT_EQ(met.size(), 1u);
  EXPECT_FLOAT_EQ(met[0]->time, 0.75f);
}

TEST_F(AnimatorTest, OverrideControllerReplacesClipsByOriginalName) {
  AnimationClip* bigAttack = MakeClip("big_attack", {{"", "Transform", "localScale.x", 0, 1, 2, 5}});
  auto* over = engine::Object::New<AnimatorOverrideController>(controller);
  EXPECT_EQ(over->GetOverridesCount(), 4);
  EXPECT_EQ((*over)["attack"], attack);  // not replaced yet: the original
  over->Set("attack", bigAttack);
  EXPECT_EQ((*over)["attack"], bigAttack);
  EXPECT_EQ((*over)["nothing"], nullptr);
  over->Set("nothing", bigAttack);
  EXPECT_EQ(log.Count(LogType::Warning, "no original clip 'nothing'"), 1);

  // The clip list, the way a script measures a clip's length by name.
  const auto lengthOf = [](const RuntimeAnimatorController* c, std::string_view name) {
    for (const AnimationClip* clip : c->GetAnimationClips()) {
      if (clip->GetName() == name) return clip->GetLength();
    }
    return -1.0f;
  };
  EXPECT_FLOAT_EQ(lengthOf(controller, "attack"), 0.5f);
  EXPECT_FLOAT_EQ(lengthOf(over, "big_attack"), 2.0f);
  EXPECT_FLOAT_EQ(lengthOf(over, "attack"), -1.0f);  // replaced in the overridden list
  EXPECT_EQ(over->GetAnimationClips().size(), 4u);

  animator->SetRuntimeAnimatorController(over);
  EXPECT_EQ(animator->GetParameterCount(), 4);  // the wrapped controller's parameters and states
  animator->Play("attack");
  EXPECT_FLOAT_EQ(Info().length, 2.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(root->GetTransform()->GetLocalScale().x, 2.0f);

  // Removing the override gives the original back; a controller cannot wrap itself.
  over->Set("attack", nullptr);
  EXPECT_EQ((*over)["attack"], attack);
  EXPECT_THROW(over->SetRuntimeAnimatorController(over), engine::ArgumentException);
  auto* outer = engine::Object::New<AnimatorOverrideController>(over);
  EXPECT_THROW(over->SetRuntimeAnimatorController(outer), engine::ArgumentException);
}

TEST_F(AnimatorTest, UnscaledModeIgnoresTheTimeScale) {
  engine::Time::SetTimeScale(0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 0.0f);
  animator->SetUpdateMode(engine::AnimatorUpdateMode::UnscaledTime);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 0.25f);
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(AnimatorTest, CurvesDriveActivityAndComponentFieldsByName) {
  AnimationClip* clip = engine::Object::New<AnimationClip>("show");
  const float inf = std::numeric_limits<float>::infinity();
  clip->SetCurve("arm/fx", "GameObject", "m_IsActive",
                 engine::AnimationCurve({{0.0f, 0.0f, 0.0f, inf}, {0.5f, 1.0f, inf, 0.0f}, {1.0f, 1.0f}}));
  clip->SetCurve("arm", "MessageProbe", "m_Enabled", engine::AnimationCurve::Constant(0, 1, 0));
  clip->SetCurve("", "Transform", "localEulerAngles.y", engine::AnimationCurve::Linear(0, 0, 1, 180));
  clip->SetCurve("missing/child", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, 1, 1));
  auto* armProbe = arm->AddComponent<MessageProbe>();
  clip->SampleAnimation(root, 0.25f);
  EXPECT_FALSE(fx->IsActiveSelf());
  EXPECT_FALSE(armProbe->IsEnabled());
  EXPECT_NEAR(root->GetTransform()->GetLocalEulerAngles().y, 45.0f, 1e-3f);
  clip->SampleAnimation(root, 0.75f);
  EXPECT_TRUE(fx->IsActiveSelf());
  EXPECT_NEAR(root->GetTransform()->GetLocalEulerAngles().y, 135.0f, 1e-3f);
  // Replacing and removing curves.
  clip->SetCurve("", "Transform", "localEulerAngles.y", engine::AnimationCurve::Linear(0, 0, 2, 10));
  EXPECT_EQ(clip->GetCurveBindings().size(), 4u);
  EXPECT_FLOAT_EQ(clip->GetLength(), 2.0f);
  clip->SetCurve("", "Transform", "localEulerAngles.y", engine::AnimationCurve());
  EXPECT_EQ(clip->GetCurveBindings().size(), 3u);
  EXPECT_FLOAT_EQ(clip->GetLength(), 1.0f);
}

TEST_F(AnimatorTest, RegisteredWithItsFieldsAndClonedWithItsController) {
  engine::RegisterAnimComponents();
  GameObject* other = GameObject::Create("other");
  engine::Component* c = other->AddComponent("Animator");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*c, "runtimeAnimatorController",
                                                   static_cast<engine::Object*>(controller)));
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*c, "speed", 2.0));
  auto* made = dynamic_cast<Animator*>(c);
  EXPECT_EQ(made->GetRuntimeAnimatorController(), controller);
  EXPECT_TRUE(made->GetCurrentAnimatorStateInfo(0).IsName("idle"));

  GameObject* clone = engine::Object::Instantiate(other);
  auto* cloned = clone->GetComponent<Animator>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->GetRuntimeAnimatorController(), controller);
  EXPECT_FLOAT_EQ(cloned->GetSpeed(), 2.0f);
}

// The JSON forms, loaded from a bundle: clips, a controller with an inline clip and a referenced
// one, and an override controller wrapping it.
TEST_F(AnimatorTest, ClipsAndControllersLoadFromABundle) {
  engine::AssetBundleBuilder b("anim/hero.bundle");
  b.AddData("anim/walk.clip", R"({"frameRate": 30, "wrapMode": "Loop",
      "curves": [{"path": "arm", "property": "localPosition.y", "keys": [[0, 0, 4, 4], [1, 4, 4, 4]]}],
      "events": [{"time": 0.5, "functionName": "Step", "floatParameter": 2, "intParameter": 3,
                  "stringParameter": "left"}]})",
            "AnimationClip", "walk");
  b.AddData("anim/big.clip", R"({"length": 3, "curves": [{"property": "localScale.x",
      "keys": [{"time": 0, "value": 1}, {"time": 2, "value": 5}]}]})",
            "AnimationClip", "big");
  b.AddData("anim/hero.controller", R"({
      "walkClip": {"$asset": "anim/walk.clip", "type": "AnimationClip"},
      "clips": [{"name": "idle", "wrapMode": 2,
                 "curves": [{"property": "localPosition.x", "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}]}],
      "parameters": [{"name": "walk", "type": "Bool"}, {"name": "speed", "type": "Float", "default": 1.5},
                     {"name": "hit", "type": "Trigger"}],
      "layers": [{"name": "Base Layer", "defaultState": "idle",
                  "states": [{"name": "walk", "clip": "walkClip"}, {"name": "idle", "clip": "idle"},
                             {"name": "hold", "clip": "idle", "speed": 0.5, "loop": false, "tag": "t"}],
                  "transitions": [{"from": "idle", "to": "walk",
                                   "conditions": [{"parameter": "walk", "mode": "If"}]}]}]})",
            "RuntimeAnimatorController", "hero");
  b.AddData("anim/hero_big.override", R"({"controller": {"$asset": "anim/hero.controller"},
      "bigClip": {"$asset": "anim/big.clip"}, "overrides": {"idle": "bigClip"}})",
            "AnimatorOverrideController", "hero_big");
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(b.Build());
  ASSERT_NE(bundle, nullptr);

  auto* walkClip = bundle->LoadAsset<AnimationClip>("walk");
  ASSERT_NE(walkClip, nullptr);
  EXPECT_FLOAT_EQ(walkClip->GetFrameRate(), 30.0f);
  EXPECT_EQ(walkClip->GetWrapMode(), WrapMode::Loop);
  EXPECT_FLOAT_EQ(walkClip->GetLength(), 1.0f);
  ASSERT_EQ(walkClip->GetEvents().size(), 1u);
  EXPECT_EQ(walkClip->GetEvents()[0].functionName, "Step");
  EXPECT_EQ(walkClip->GetEvents()[0].intParameter, 3);
  EXPECT_EQ(walkClip->GetEvents()[0].stringParameter, "left");
  EXPECT_FLOAT_EQ(bundle->LoadAsset<AnimationClip>("big")->GetLength(), 3.0f);  // set, not from the keys

  auto* loaded = bundle->LoadAsset<RuntimeAnimatorController>("hero");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetLayers().size(), 1u);
  EXPECT_EQ(loaded->GetLayers()[0].states.size(), 3u);
  EXPECT_EQ(loaded->GetAnimationClips().size(), 2u);  // idle is played by two states, listed once
  EXPECT_EQ(loaded->GetLayers()[0].states[0].clip.Get(), walkClip);

  animator->SetRuntimeAnimatorController(loaded);
  EXPECT_FLOAT_EQ(animator->GetFloat("speed"), 1.5f);
  Frames(1);
  EXPECT_FLOAT_EQ(X(), 0.25f);
  animator->SetBool("walk", true);
  Frames(2);
  EXPECT_TRUE(Info().IsName("walk"));
  EXPECT_FLOAT_EQ(arm->GetTransform()->GetLocalPosition().y, 1.0f);
  animator->Play("hold");
  EXPECT_FALSE(Info().loop);
  EXPECT_FLOAT_EQ(Info().length, 2.0f);  // a 1 s clip at half speed

  auto* over = bundle->LoadAsset<AnimatorOverrideController>("hero_big");
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(over->GetRuntimeAnimatorController(), loaded);
  EXPECT_EQ((*over)["idle"]->GetName(), "big");
  EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Exception), 0);

  // A record that is not a valid controller is logged when it loads, and the bundle goes on.
  engine::AssetBundleBuilder bad("anim/bad.bundle");
  bad.AddData("anim/bad.controller", R"({"layers": [{"states": [{"name": "x", "clip": "nowhere"}]}]})",
              "RuntimeAnimatorController", "bad");
  engine::AssetBundle* badBundle = engine::AssetBundle::LoadFromMemory(bad.Build());
  ASSERT_NE(badBundle, nullptr);
  badBundle->LoadAsset<RuntimeAnimatorController>("bad");
  EXPECT_EQ(log.Count(LogType::Exception, "unknown clip 'nowhere'"), 1);
}

}  // namespace
