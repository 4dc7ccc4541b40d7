// Indexed reads and writes for scripts (override controllers, legacy animation states, dictionaries),
// and scripts driving animators and particle systems through the binding.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorOverrideController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Transform.h"
#include "script/LuaIndexable.h"
#include "script/binding/Bind.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace {

using engine::AnimationClip;
using engine::AnimatorOverrideController;
using engine::GameObject;
using engine::RuntimeAnimatorController;
using kx::LuaIndexable;

// Checks lookups by name twice over: directly in C++ and again from Lua, against the same engine
// objects. The fixture builds a controller with the states "idle" and "attack", lays an override
// controller over it and opens a new Lua environment for each test. Global hands an object to the
// scripts, env->DoString runs statements on it, and Eval or a C++ getter reads the outcome.
// Anything a later chunk must see has to be a Lua global, since locals end with their chunk.
AnimationClip* Clip(const char* name, float length) {
  auto* clip = engine::Object::New<AnimationClip>(name);
  // The curve runs from (0, 0) to (length, length), so the sampled x equals the clip's time in
  // seconds. Position checks can then be read as time checks.
  clip->SetCurve("", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, length));
  return clip;
}

class LuaIndexableTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    idle = Clip("idle", 1.0f);
    attack = Clip("attack", 0.5f);
    big = Clip("big_attack", 2.0f);
    controller = engine::Object::New<RuntimeAnimatorController>("hero");
    engine::AnimatorControllerLayer layer;
    layer.states = {{"idle", idle, 1.0f, true, ""}, {"attack", attack, 1.0f, false, ""}};
    controller->AddLayer(layer);
    // No override is set yet, so lookups through `over` still give the controller's own clips.
    over = engine::Object::New<AnimatorOverrideController>(controller);
    env = std::make_unique<kx::lua::LuaEnv>();
  }
  void TearDown() override {
    // Script globals may still refer to engine objects, so the Lua environment goes before the
    // engine is torn down.
    env.reset();
    EngineTest::TearDown();
  }
  template <class T>
  T Eval(const std::string& expression) {
    // The "return " prefix means the text must be an expression; statements go through
    // env->DoString instead.
    return env->Load("return " + expression, "eval").Call<T>();
  }
  // Runs the statements under pcall and returns '' when they succeed. The error goes through
  // tostring, so an error value that is not a string is reported too.
  std::string ErrorOf(const std::string& statements) {
    const auto results = env->DoString("local ok, err = pcall(function() " + statements +
                                       " end) if ok then return '' end return tostring(err)");
    return results.at(0).Get<std::string>();
  }
  void Global(const char* name, engine::Object* object) {
    env->SetGlobal(name, object);
  }

  AnimationClip* idle = nullptr;
  AnimationClip* attack = nullptr;
  AnimationClip* big = nullptr;
  RuntimeAnimatorController* controller = nullptr;
  AnimatorOverrideController* over = nullptr;
  std::unique_ptr<kx::lua::LuaEnv> env;
};

TEST_F(LuaIndexableTest, OverrideControllerClipsByOriginalName) {
  EXPECT_EQ(LuaIndexable::LuaIndexGet(over, "attack"), attack);
  LuaIndexable::LuaIndexSet(over, "attack", big);
  EXPECT_EQ(LuaIndexable::LuaIndexGet(over, "attack"), big);
  // An unknown clip name gives null, whereas a missing dictionary key throws.
  EXPECT_EQ(LuaIndexable::LuaIndexGet(over, "missing"), nullptr);
  // The cast gives the null pointer a type, which a bare nullptr lacks, so the call resolves to
  // the override controller form.
  EXPECT_THROW(LuaIndexable::LuaIndexGet(static_cast<AnimatorOverrideController*>(nullptr), "attack"),
               kx::ArgumentNullException);

  Global("over", over);
  Global("bigIdle", Clip("big_idle", 3.0f));
  env->DoString("LuaIndexable.LuaIndexSet(over, 'idle', bigIdle)");
  EXPECT_EQ(over->Get("idle")->GetName(), "big_idle");
  EXPECT_EQ(Eval<std::string>("over:LuaIndexGet('attack').name"), "big_attack");
  EXPECT_EQ(Eval<std::string>("LuaIndexable.LuaIndexGet(over, 'idle').name"), "big_idle");
  EXPECT_TRUE(Eval<bool>("over:LuaIndexGet('missing') == nil"));
  // The clip list a script measures lengths in.
  EXPECT_FLOAT_EQ(Eval<float>("over.animationClips[2].length"), 2.0f);
  // Writing nil removes the override: the lookup falls back to the original `attack` clip, not to
  // nil.
  env->DoString("over:LuaIndexSet('attack', nil)");
  EXPECT_EQ(over->Get("attack"), attack);
}

TEST_F(LuaIndexableTest, AnimationStatesByName) {
  GameObject* camera = GameObject::Create("camera");
  auto* animation = camera->AddComponent<engine::Animation>();
  animation->SetPlayAutomatically(false);
  // The state takes the name given here, "enter", although the clip itself is called "idle".
  animation->AddClip(idle, "enter");
  EXPECT_EQ(LuaIndexable::LuaIndexGet(animation, "enter")->GetClip(), idle);
  EXPECT_EQ(LuaIndexable::LuaIndexGet(animation, "nothing"), nullptr);
  EXPECT_THROW(LuaIndexable::LuaIndexGet(static_cast<engine::Animation*>(nullptr), "enter"), kx::ArgumentNullException);

  // As the camera scripts do: run the clip backwards from its end.
  Global("anim", animation);
  // The state is a live handle, so speed and time written before Play must still hold once it
  // starts. Had Play rewound to 0, the clip would have no time left to run backwards.
  env->DoString(R"(
    local state = anim:LuaIndexGet('enter')
    state.speed = -1
    state.time = state.length
    anim:Play('enter')
  )");
  EXPECT_TRUE(animation->IsPlaying("enter"));
  // At speed -1 a frame of 0.25 s takes the time from 1.0 to 0.75. The linear curve then puts x at
  // 0.75, and the normalized time is 0.75 / 1.0.
  engine::Engine::RunFrame(0.25f);
  EXPECT_FLOAT_EQ(camera->GetTransform()->GetLocalPosition().x, 0.75f);
  EXPECT_FLOAT_EQ(Eval<float>("LuaIndexable.LuaIndexGet(anim, 'enter').normalizedTime"), 0.75f);
  EXPECT_TRUE(Eval<bool>("anim:LuaIndexGet('nothing') == nil"));
}

TEST_F(LuaIndexableTest, DictionaryValuesAndTheMissingKeyError) {
  const std::map<std::string, int> byName{{"gold", 3}};
  EXPECT_EQ(LuaIndexable::LuaIndexGet(byName, std::string("gold")), 3);
  try {
    LuaIndexable::LuaIndexGet(byName, std::string("silver"));
    FAIL() << "no exception";
  } catch (const kx::KeyNotFoundException& e) {
    // The message is caught and compared because it has to name the key that was asked for.
    EXPECT_STREQ(e.what(), "The given key 'silver' was not present in the dictionary.");
  }
  const std::map<int, std::string> byId{{7, "seven"}};
  EXPECT_THROW(LuaIndexable::LuaIndexGet(byId, 8), kx::KeyNotFoundException);
}

TEST_F(LuaIndexableTest, ScriptsDriveAnimatorsAndParticleSystems) {
  GameObject* hero = GameObject::Create("hero");
  auto* animator = hero->AddComponent<engine::Animator>();
  animator->SetRuntimeAnimatorController(over);
  LuaIndexable::LuaIndexSet(over, "attack", big);
  auto* ps = hero->AddComponent<engine::ParticleSystem>();
  Global("hero", hero);
  // `animator`, `info` and `ps` are left global on purpose, as the checks below read them from
  // separate chunks.
  env->DoString(R"(
    animator = hero:GetComponent('Animator')
    animator:Play('attack', 0, 0)
    info = animator:GetCurrentAnimatorStateInfo(0)
    ps = hero:GetComponent('ParticleSystem')
    local main = ps.main
    main.loop = false
    main.startColor = MinMaxGradient(Color(1, 0, 0, 1))
    ps:Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear)
  )");
  EXPECT_TRUE(Eval<bool>("info:IsName('attack')"));
  // The state keeps the name "attack" but plays the override, so its length is 2.0 from `big`, not
  // the original 0.5.
  EXPECT_FLOAT_EQ(Eval<float>("info.length"), 2.0f);
  EXPECT_EQ(Eval<int>("info.shortNameHash"), engine::Animator::StringToHash("attack"));
  EXPECT_EQ(Eval<int>("Animator.StringToHash('attack')"), engine::Animator::StringToHash("attack"));
  EXPECT_FALSE(ps->GetLoop());  // written through the module view
  EXPECT_EQ(ps->GetStartColor().color, engine::Color(1, 0, 0, 1));
  EXPECT_TRUE(ps->IsStopped());
  EXPECT_TRUE(Eval<bool>("ps.isStopped and not ps:IsAlive()"));
  env->DoString("animator:CrossFadeInFixedTime('idle', 0.5) animator:SetLayerWeight(0, 1)");
  // No frame has run since the cross-fade began, so its 0.5 s cannot have passed yet.
  EXPECT_TRUE(animator->IsInTransition(0));
  EXPECT_EQ(ErrorOf("animator:Play()").empty(), false);  // a state is required
}

}  // namespace
