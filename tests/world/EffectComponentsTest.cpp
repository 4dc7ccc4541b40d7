// The effect models' components: the timed base's frames, its pause and its restart on enable;
// the billboard's three look-at types and its restore; the rester's pause, resume, end actions and
// restart; the colour switch, also with its variants read from a template and copied; the sky
// cross-fade; the renderer drawn after the post effects.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "EffectTestSupport.h"
#include "core/UtilManager.h"
#include "engine/animation/Animator.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderRecord.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TrailRenderer.h"
#include "support/UiRootRig.h"
#include "world/DisableImageEffect.h"
#include "world/EffectColor.h"
#include "world/KXEffectBase.h"
#include "world/KXEffectBillboard.h"
#include "world/KXEffectRester.h"
#include "world/SkyBoxUtil.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector3;
using kx::Kestrix::KXEffectBase;
using kx::Kestrix::KXEffectBillboard;
using kx::Kestrix::KXEffectRester;

// Compares by component with a small tolerance, since directions and positions that went through a
// rotation carry rounding errors that an exact comparison would trip over.
void ExpectNear(const Vector3& got, const Vector3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// Records the times Run is handed.
class RecordingEffect : public KXEffectBase {
  KX_COMPONENT(RecordingEffect)
 public:
  // Keeps the arguments instead of drawing anything. runTime counts from the end of the delay, not
  // from the moment the effect was enabled.
  void Run(float runTime, float frameTime) override {
    runTimes.push_back(runTime);
    frameTimes.push_back(frameTime);
  }
  // One entry for each call of Run in both lists, so their size is also the number of calls.
  std::vector<float> runTimes;
  std::vector<float> frameTimes;
};

using EffectComponentsTest = effecttest::EffectTest;

// Run gets the timer less the delay: with a delay of 0.5 the timers 0.5 to 1.25 arrive as 0 to
// 0.75. The end lies at delay plus duration, 1.5.
TEST_F(EffectComponentsTest, TimedBaseRunsFromTheDelayUntilTheEndThenDeactivates) {
  GameObject* go = GameObject::Create("effect");
  auto* effect = go->AddComponent<RecordingEffect>();
  effect->delay = 0.5f;
  effect->duration = 1.0f;
  for (int i = 0; i < 5; ++i) Frame(0.25f);
  // Timers 0.5, 0.75, 1.0 and 1.25 run; 0.25 waits.
  EXPECT_EQ(effect->runTimes, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(effect->frameTimes, std::vector<float>(4, 0.25f));
  EXPECT_TRUE(go->IsActiveSelf());
  Frame(0.25f);  // 1.5: the first frame at the end
  EXPECT_FALSE(go->IsActiveSelf());
  // The frame that reaches the end switches the object off without another Run, so the count stays
  // at four.
  EXPECT_EQ(effect->runTimes.size(), 4u);
  go->SetActive(true);  // enabling restarts the timer
  EXPECT_FLOAT_EQ(effect->GetTimer(), 0.0f);
}

// With delay and duration left at their defaults the effect starts at once and has no end. The
// first frame already hands over 0.5, so forty frames end at 20.
TEST_F(EffectComponentsTest, EndlessTimedBaseRunsUntilPaused) {
  GameObject* go = GameObject::Create("effect");
  auto* effect = go->AddComponent<RecordingEffect>();
  for (int i = 0; i < 40; ++i) Frame(0.5f);
  EXPECT_EQ(effect->runTimes.size(), 40u);
  EXPECT_FLOAT_EQ(effect->runTimes.back(), 20.0f);
  effect->Pause();
  Frame(0.5f);
  EXPECT_EQ(effect->runTimes.size(), 40u);
  effect->Resume();
  // The paused frame is not made up for: the timer goes on from 20 to 20.5, not to 21.
  Frame(0.5f);
  EXPECT_FLOAT_EQ(effect->runTimes.back(), 20.5f);
  EXPECT_TRUE(go->IsActiveSelf());
}

TEST_F(EffectComponentsTest, BillboardFollowsItsTargetByLookAtType) {
  GameObject* cameraObject = GameObject::Create("camera");
  cameraObject->SetTag("MainCamera");
  cameraObject->AddComponent<engine::Camera>();
  engine::Transform* target = cameraObject->GetTransform();
  // The looker stays at the origin, so its expected forward is simply the target's position,
  // normalized.
  target->SetPosition({0.0f, 10.0f, -10.0f});

  // Normal: looks at the target (here the main camera, taken when enabled).
  GameObject* looker = GameObject::Create("looker");
  auto* normal = looker->AddComponent<KXEffectBillboard>();
  // The Normal type does not use an axis. One is set here to show that the frame puts it back to
  // None.
  normal->baseAxis = KXEffectBillboard::BaseAxis::Y;
  Frame(0.1f);
  EXPECT_EQ(normal->lookTarget.Get(), target);
  ExpectNear(looker->GetTransform()->GetForward(), Vector3(0.0f, 10.0f, -10.0f).Normalized());
  EXPECT_EQ(normal->baseAxis, KXEffectBillboard::BaseAxis::None);

  // BaseLocalAngle: keeps its offset from the target in the target's frame.
  GameObject* follower = GameObject::Create("follower");
  // The position must be set before the component is added: the offset of (0, 0, 2) is recorded
  // then, before the target is turned. Recorded after the turn, it would be another offset in the
  // target's frame.
  follower->GetTransform()->SetPosition({0.0f, 10.0f, -8.0f});  // 2 in front of the target
  auto* local = follower->AddComponent<KXEffectBillboard>();
  local->lookAtType = KXEffectBillboard::LookAtType::BaseLocalAngle;
  // A yaw of 90 degrees turns the target's forward from +Z to +X, so the offset (0, 0, 2) becomes
  // (2, 0, 0) and the follower lands at (2, 10, -10) with the target's rotation.
  target->SetEulerAngles({0.0f, 90.0f, 0.0f});
  Frame(0.1f);
  ExpectNear(follower->GetTransform()->GetPosition(), Vector3(2.0f, 10.0f, -10.0f));
  ExpectNear(follower->GetTransform()->GetEulerAngles(), Vector3(0.0f, 90.0f, 0.0f));

  // BaseTargetAxis with Z: faces against the target's forward.
  GameObject* axis = GameObject::Create("axis");
  auto* against = axis->AddComponent<KXEffectBillboard>();
  against->lookAtType = KXEffectBillboard::LookAtType::BaseTargetAxis;
  against->baseAxis = KXEffectBillboard::BaseAxis::Z;
  Frame(0.1f);
  ExpectNear(axis->GetTransform()->GetForward(), -target->GetForward());

  // Restore returns to the place the follower had before it began to follow, although the target
  // is still turned, and sets the timer back to zero.
  local->Restore();
  ExpectNear(follower->GetTransform()->GetPosition(), Vector3(0.0f, 10.0f, -8.0f));
  EXPECT_FLOAT_EQ(local->GetTimer(), 0.0f);
}

// One rester on a root and one child that carries each kind of part it controls: a timed effect, a
// trail, particles and an animator. The child must be complete before the first frame, because the
// rester collects the parts below it when it starts. The tests count on from a clock of 0.125 s.
class ResterTest : public EffectComponentsTest {
 protected:
  void SetUp() override {
    EffectComponentsTest::SetUp();
    root = GameObject::Create("effect_root");
    rester = root->AddComponent<KXEffectRester>();
    GameObject* child = GameObject::Create("child");
    child->GetTransform()->SetParent(root->GetTransform(), false);
    effect = child->AddComponent<RecordingEffect>();
    trail = child->AddComponent<engine::TrailRenderer>();
    // A value the tests can recognize when the trail's time is handed back after a pause.
    trail->SetTime(0.8f);
    particles = child->AddComponent<engine::ParticleSystem>();
    animator = child->AddComponent<engine::Animator>();
    Frame(0.125f);  // started: the children are collected; its own clock at 0.125
  }
  GameObject* root = nullptr;
  KXEffectRester* rester = nullptr;
  RecordingEffect* effect = nullptr;
  engine::TrailRenderer* trail = nullptr;
  engine::ParticleSystem* particles = nullptr;
  engine::Animator* animator = nullptr;
};

TEST_F(ResterTest, PauseFreezesAndResumeRestoresEverythingBelow) {
  ASSERT_TRUE(particles->IsPlaying());
  rester->Pause();
  EXPECT_TRUE(effect->IsPaused());
  // A trail drops points older than its time. With the largest float as the time no point gets
  // that old, so the trail stands still as drawn.
  EXPECT_EQ(trail->GetTime(), std::numeric_limits<float>::max());
  EXPECT_TRUE(particles->IsPaused());
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 0.0f);
  // If this call were not ignored, it would record the frozen time in place of 0.8, and Resume
  // would then hand back the largest float.
  rester->Pause();  // already paused: nothing
  rester->Resume();
  EXPECT_FALSE(effect->IsPaused());
  EXPECT_FLOAT_EQ(trail->GetTime(), 0.8f);
  EXPECT_TRUE(particles->IsPlaying());
  EXPECT_FLOAT_EQ(animator->GetSpeed(), 1.0f);
  // A second pause records the trail's time as it is then.
  trail->SetTime(0.3f);
  rester->Pause();
  rester->Resume();
  EXPECT_FLOAT_EQ(trail->GetTime(), 0.3f);
  // Pause on a disabled rester must leave the parts running, since the effect's state is checked
  // right after.
  rester->SetEnabled(false);
  rester->Pause();  // disabled: nothing
  EXPECT_FALSE(effect->IsPaused());
}

TEST_F(ResterTest, HideAtTheEndAndRestartOnEnable) {
  // The fixture's frame already counts: two more make 0.375 s and the object stays, the third
  // makes exactly 0.5 s and hides it. An end equal to the duration is enough.
  rester->duration = 0.5f;
  Frame(0.125f);
  Frame(0.125f);
  EXPECT_TRUE(root->IsActiveSelf());
  Frame(0.125f);  // 0.5 s of its own clock
  EXPECT_FALSE(root->IsActiveSelf());
  // Leaves the hidden effect in a used state, with a point in the trail and the child switched
  // off. Enabling the root has to switch the child on again, restart its timer and empty the
  // trail, so that a reused effect begins afresh.
  trail->AddPosition({1.0f, 0.0f, 0.0f});
  effect->GetGameObject()->SetActive(false);
  rester->Pause();
  root->SetActive(true);
  EXPECT_TRUE(effect->GetGameObject()->IsActiveSelf());
  EXPECT_FLOAT_EQ(effect->GetTimer(), 0.0f);
  EXPECT_EQ(trail->GetPositionCount(), 0);
}

TEST_F(ResterTest, DestroyAtTheEnd) {
  rester->endAction = KXEffectRester::ENDACTION::DESTORY;
  rester->duration = 0.2f;
  // The Ref turns false once its object is destroyed, which a plain pointer could not show.
  engine::Ref<GameObject> held(root);
  Frame(0.125f);  // 0.25 s: past the end
  Frame(0.125f);
  EXPECT_FALSE(held);
}

// Index 1 takes the first colours of each record. The other indices used here, 2 and 0, are both
// expected to give the second colours, on particle systems and on the model alike.
TEST_F(EffectComponentsTest, ColourSwitchGivesTheFirstVariantOnlyForIndexOne) {
  GameObject* go = GameObject::Create("fx");
  auto* colour = go->AddComponent<kx::EffectColor>();
  auto* single = go->AddComponent<engine::ParticleSystem>();
  GameObject* second = GameObject::Create("two");
  auto* two = second->AddComponent<engine::ParticleSystem>();
  auto* model = go->AddComponent<engine::MeshRenderer>();
  // The model's colour is set on a material, so the renderer needs one before SetColor is called.
  model->SetSharedMaterial(engine::Object::New<engine::Material>("model"));
  kx::ParticleColorVo a;
  a.target = single;
  a.color1 = Color::Red();
  a.color2 = Color::Blue();
  kx::ParticleColorVo b;
  b.target = two;
  // The mode decides which fields of a record count: this one uses the min and max pairs, while
  // the record above keeps the default mode and uses its single colours.
  b.mode = engine::ParticleSystemGradientMode::TwoColors;
  b.colorMin1 = Color::Black();
  b.colorMax1 = Color::White();
  b.colorMin2 = Color::Green();
  b.colorMax2 = Color::Cyan();
  // The records are copied into the lists, so later changes to a or b would not reach the
  // component.
  colour->particleColorVos = {a, b};
  colour->modelColorVos = {{model, Color::Yellow(), Color::Magenta()}};
  struct Case {
    int index;
    Color single, min, max, model;
  };
  const Case cases[] = {
      {1, Color::Red(), Color::Black(), Color::White(), Color::Yellow()},
      {2, Color::Blue(), Color::Green(), Color::Cyan(), Color::Magenta()},
      {0, Color::Blue(), Color::Green(), Color::Cyan(), Color::Magenta()},
  };
  // The cases run one after another on the same component, so each also shows that the colours of
  // the one before are replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    colour->SetColor(c.index);
    EXPECT_EQ(single->GetStartColor().color, c.single);
    EXPECT_EQ(two->GetStartColor().colorMin, c.min);
    EXPECT_EQ(two->GetStartColor().colorMax, c.max);
    EXPECT_EQ(model->GetMaterial()->GetColor(), c.model);
  }
}

// Variants as an effect's template gives them: gradients, two gradients and two colours on the
// particle systems, colours on a model; the copy an effect object gets recolours its own parts.
TEST_F(EffectComponentsTest, ColourSwitchTakesItsVariantsFromTheTemplateAndItsCopyRecoloursItself) {
  kx::EffectColor::Register();
  // Gradients are flat lists of keys, five numbers each: time, red, green, blue, alpha. gradient1
  // of "glow" therefore has two keys, opaque red at 0 and transparent yellow at 1. A colour of
  // three numbers gets alpha 1. The mode selects the fields: 1 one gradient, 2 two colours, 3 two
  // gradients. Targets are paths below the root, such as "sparks/dust".
  const char* json = R"({
    "components": [{"class": "EffectColor", "fields": {
      "particleColorVos": [
        {"target": {"$ref": "glow", "component": "ParticleSystem"}, "mode": 1,
         "gradient1": [0, 1, 0, 0, 1,  1, 1, 1, 0, 0], "gradient2": [0, 0, 0, 1, 0.5]},
        {"target": {"$ref": "sparks", "component": "ParticleSystem"}, "mode": 3,
         "gradientMin1": [0, 0, 1, 0, 1], "gradientMax1": [0, 0, 0, 1, 1],
         "gradientMin2": [0, 1, 1, 1, 1], "gradientMax2": [0.5, 0, 0, 0, 1]},
        {"target": {"$ref": "sparks/dust", "component": "ParticleSystem"}, "mode": 2,
         "colorMin1": [1, 0, 0], "colorMax1": [0, 1, 0], "colorMin2": [0, 0, 1, 0.5], "colorMax2": [1, 1, 1]}],
      "modelColorVos": [{"target": {"$ref": "body", "component": "MeshRenderer"},
                         "color1": [1, 1, 0], "color2": [0, 1, 1, 0.25]}]}}],
    "children": [
      {"name": "glow", "components": [{"class": "ParticleSystem"}]},
      {"name": "sparks", "components": [{"class": "ParticleSystem"}],
       "children": [{"name": "dust", "components": [{"class": "ParticleSystem"}]}]},
      {"name": "body", "components": [{"class": "MeshRenderer"}]}]})";
  GameObject* holder = GameObject::Create("holder");
  // With the holder switched off, the template built below it is not active in the scene; only the
  // copy is.
  holder->SetActive(false);
  GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "fx");
  ASSERT_NE(templ, nullptr);
  // A field that does not fit is reported as a warning, so none here means that all the records
  // above were read.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
  GameObject* copy = engine::Object::Instantiate(templ);
  auto* colour = copy->GetComponent<kx::EffectColor>();
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->particleColorVos.size(), 3u);
  ASSERT_EQ(colour->modelColorVos.size(), 1u);
  // Finds a particle system of the copy by its path below the root, to compare it with what the
  // records point at.
  auto system = [copy](const char* path) {
    return copy->GetTransform()->Find(path)->GetGameObject()->GetComponent<engine::ParticleSystem>();
  };
  engine::ParticleSystem* glow = system("glow");
  engine::ParticleSystem* sparks = system("sparks");
  engine::ParticleSystem* dust = system("sparks/dust");
  auto* body = copy->GetTransform()->Find("body")->GetGameObject()->GetComponent<engine::MeshRenderer>();
  // The template gives the renderer no material, and the colour needs one to be written to.
  body->SetSharedMaterial(engine::Object::New<engine::Material>("model"));
  // The copy's records point at the copy's parts, not at the template's.
  EXPECT_EQ(colour->particleColorVos[0].target.Get(), glow);
  EXPECT_EQ(colour->particleColorVos[2].target.Get(), dust);
  EXPECT_EQ(colour->modelColorVos[0].target.Get(), body);

  colour->SetColor(1);
  // Time 0 and time 1 hit the two keys of gradient1 exactly, so no blending between them enters
  // the result.
  EXPECT_EQ(glow->GetStartColor().gradient.Evaluate(0.0f), Color(1, 0, 0, 1));
  EXPECT_EQ(glow->GetStartColor().gradient.Evaluate(1.0f), Color(1, 1, 0, 0));
  // A gradient with one key has that colour at every time, so 0.5 reads the key placed at 0.
  EXPECT_EQ(sparks->GetStartColor().gradientMin.Evaluate(0.5f), Color(0, 1, 0, 1));
  EXPECT_EQ(sparks->GetStartColor().gradientMax.Evaluate(0.5f), Color(0, 0, 1, 1));
  EXPECT_EQ(dust->GetStartColor().colorMin, Color(1, 0, 0, 1));
  EXPECT_EQ(dust->GetStartColor().colorMax, Color(0, 1, 0, 1));
  EXPECT_EQ(body->GetMaterial()->GetColor(), Color(1, 1, 0, 1));
  colour->SetColor(2);
  EXPECT_EQ(glow->GetStartColor().gradient.Evaluate(0.7f), Color(0, 0, 1, 0.5f));
  EXPECT_EQ(sparks->GetStartColor().gradientMin.Evaluate(0.0f), Color(1, 1, 1, 1));
  // The only key of gradientMax2 lies at 0.5; behind the last key its colour holds, so 1.0 still
  // gives opaque black.
  EXPECT_EQ(sparks->GetStartColor().gradientMax.Evaluate(1.0f), Color(0, 0, 0, 1));
  EXPECT_EQ(dust->GetStartColor().colorMin, Color(0, 0, 1, 0.5f));
  EXPECT_EQ(body->GetMaterial()->GetColor(), Color(0, 1, 1, 0.25f));
  // The template's own parts were not touched.
  auto* original = templ->GetTransform()->Find("glow")->GetGameObject()->GetComponent<engine::ParticleSystem>();
  // Still the default start colour after two calls on the copy: had the copy's records kept the
  // template's targets, the colours would have landed here.
  EXPECT_EQ(original->GetStartColor(), engine::MinMaxGradient());
}

// Each record breaks one rule of the format. The loader still builds the object, warns once under
// the field's name and leaves the list empty, so a bad record costs the field and not the
// template.
TEST_F(EffectComponentsTest, ColourVariantsThatDoNotFitAreWarnedAndLeaveTheListAsItWas) {
  kx::EffectColor::Register();
  struct Case {
    const char* record;
  };
  const Case cases[] = {
      {R"({"mode": 1, "gradient1": [0, 1, 0, 0]})"},      // not a key of five numbers
      {R"({"mode": 0, "color1": [1, 0]})"},               // two numbers are no colour
      {R"({"target": {"$ref": "", "component": "Transform"}})"},  // not a particle system
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    // Starts each case with an empty log, so that the one warning counted below belongs to this
    // record.
    log.Clear();
    // Wraps the record as the only entry of the list, on an object that has nothing else that
    // could warn.
    const std::string json =
        std::string(R"({"components": [{"class": "EffectColor", "fields": {"particleColorVos": [)") + c.record + "]}}]}";
    GameObject* holder = GameObject::Create("holder");
    holder->SetActive(false);
    GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
        json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "fx");
    ASSERT_NE(templ, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "particleColorVos"), 1);
    EXPECT_TRUE(templ->GetComponent<kx::EffectColor>()->particleColorVos.empty());
  }
}

// The fade keeps two textures on the sky's material: the one shown before in _FrontTex and the new
// one in _FrontTex2, with _Blend moving from the first to the second.
TEST_F(EffectComponentsTest, SkyCrossFadesBetweenConsecutiveNames) {
  GameObject* skyObject = GameObject::Create("sky");
  auto* renderer = skyObject->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMaterial(engine::Object::New<engine::Material>("sky"));
  auto* util = GameObject::Create("sky_util")->AddComponent<kx::SkyBoxUtil>();
  util->skyBoxModel = skyObject;
  auto* day = engine::Object::New<engine::Texture2D>(1, 1);
  auto* night = engine::Object::New<engine::Texture2D>(1, 1);
  // SetMaterial looks materials up by name, so the name matters here and not the shader both
  // share. Each gets its own texture, which tells the two apart on the sky.
  for (auto [name, texture] : {std::pair{"day", day}, std::pair{"night", night}}) {
    auto* m = engine::Object::New<engine::Material>("Skybox");
    m->SetName(name);
    m->SetMainTexture(texture);
    util->skyBoxContainer.emplace_back(m);
  }
  // This is the renderer's own material, the one the fade writes to, so the checks below read the
  // values from it and not from the shared material.
  engine::Material* sky = renderer->GetMaterial().Get();
  util->SetMaterial("dusk");  // no such material: nothing
  EXPECT_EQ(util->GetLastMaterialName(), "");
  // There is no earlier sky to fade from, so both slots get the same texture and no fade begins.
  util->SetMaterial("day");
  EXPECT_EQ(sky->GetTexture("_FrontTex").Get(), day);
  EXPECT_EQ(sky->GetTexture("_FrontTex2").Get(), day);
  EXPECT_FALSE(util->IsBlending());
  util->SetMaterial("day");  // the same name: nothing
  EXPECT_FALSE(util->IsBlending());
  util->SetMaterial("night");
  EXPECT_EQ(sky->GetTexture("_FrontTex").Get(), day);
  EXPECT_EQ(sky->GetTexture("_FrontTex2").Get(), night);
  // The fade takes 0.5 s, so each frame of 0.2 s adds 0.2 / 0.5 = 0.4. The value is not clamped:
  // the third frame writes 1.2 and the fade ends there.
  const float blends[] = {0.4f, 0.8f, 1.2f};
  for (float blend : blends) {
    Frame(0.2f);
    EXPECT_NEAR(sky->GetFloat("_Blend"), blend, 1e-5f);
  }
  EXPECT_FALSE(util->IsBlending());  // 0.6 s passed 0.5: the last value passes 1
}


// The sky's materials and the shader names come with the asset, as every other field does.
TEST_F(EffectComponentsTest, SkyMaterialsAndShaderNamesComeFromTheTemplate) {
  // The template names its components by class, so both classes must be registered before it is
  // built.
  kx::SkyBoxUtil::Register();
  kx::ShaderCongregation::Register();
  auto* day = engine::Object::New<engine::Material>("Skybox");
  day->SetName("day");
  auto* night = engine::Object::New<engine::Material>("Skybox");
  night->SetName("night");
  // Each list entry is an object with one key, "material" or "shader". Materials are given as
  // asset paths for the loader's callback to resolve, shader names as plain text.
  const std::string json = R"({"components": [
      {"class": "SkyBoxUtil", "fields": {"skyBoxContainer": [{"material": {"$asset": "sky/day"}},
                                                             {"material": {"$asset": "sky/night"}}]}},
      {"class": "ShaderCongregation", "fields": {"shaders": [{"shader": "Kestrix/Sky"}, {"shader": "Kestrix/Ground"}]}}]})";
  GameObject* holder = GameObject::Create("holder");
  holder->SetActive(false);
  GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(),
      [&](std::string_view path, const engine::AssetType&) -> engine::Object* {
        // Stands in for the asset lookup: the two sky paths give the materials made above, any
        // other path gives null.
        return path == "sky/day" ? day : path == "sky/night" ? night : nullptr;
      },
      "sky");
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
  GameObject* copy = engine::Object::Instantiate(templ);
  const auto* util = copy->GetComponent<kx::SkyBoxUtil>();
  ASSERT_NE(util, nullptr);
  ASSERT_EQ(util->skyBoxContainer.size(), 2u);
  // Instantiating copies the list but not the assets in it: the copy holds the very same
  // materials, unlike references to components, which move over to the copy's own parts.
  EXPECT_EQ(util->skyBoxContainer[0].Get(), day);
  EXPECT_EQ(util->skyBoxContainer[1].Get(), night);
  const auto* shaders = copy->GetComponent<kx::ShaderCongregation>();
  ASSERT_NE(shaders, nullptr);
  EXPECT_EQ(shaders->shaders, (std::vector<std::string>{"Kestrix/Sky", "Kestrix/Ground"}));
}


// The component switches the renderer off and draws it through a command buffer after the image
// effects instead. The test follows that from enabling over one rendered picture to disabling and
// destroying.
TEST_F(EffectComponentsTest, RendererDrawnAfterThePostEffectsThroughTheMainCamera) {
  kx::DisableImageEffect::Register();
  GameObject* glow = GameObject::Create("glow");
  auto* renderer = glow->AddComponent<engine::MeshRenderer>();
  auto* shared = engine::Object::New<engine::Material>("glow");
  renderer->SetSharedMaterial(shared);
  // Without a main camera the renderer stays on.
  auto* lone = glow->AddComponent<kx::DisableImageEffect>();
  EXPECT_TRUE(renderer->IsEnabled());
  // Removed before a main camera exists, so that the component added further down is the only one
  // acting on this renderer.
  engine::Object::DestroyImmediate(lone);
  EXPECT_TRUE(renderer->IsEnabled());

  GameObject* main = GameObject::Create("Main Camera");
  main->SetTag("MainCamera");
  auto* camera = main->AddComponent<engine::Camera>();
  camera->SetTargetTexture(engine::Object::New<engine::RenderTexture>(4, 4));
  // The camera is found through UtilManager, which comes with the UI root. Both have to be ready
  // before the component is added, since it takes effect at once, without a frame.
  kxtest::BuildUiRoot();
  ASSERT_NE(kx::UtilManager::Instance(), nullptr);
  ASSERT_EQ(kx::UtilManager::GetMainCamera(), camera);

  auto* after = glow->AddComponent<kx::DisableImageEffect>();
  EXPECT_FALSE(renderer->IsEnabled());
  const auto buffers = camera->GetCommandBuffers(engine::CameraEvent::AfterImageEffects);
  ASSERT_EQ(buffers, (std::vector<engine::CommandBuffer*>{after->GetCommandBuffer()}));
  // One command with the renderer and its shared material: the buffer draws the same object with
  // the same look, only later in the picture.
  ASSERT_EQ(buffers[0]->GetCommands().size(), 1u);
  EXPECT_EQ(buffers[0]->GetCommands()[0].renderer.Get(), renderer);
  EXPECT_EQ(buffers[0]->GetCommands()[0].material.Get(), shared);
  // The camera draws it once, through the buffer.
  engine::RenderRecord::Clear();
  camera->Render();
  const auto draws = engine::RenderRecord::GetSteps(engine::RenderStepKind::DrawRenderer);
  // Were the renderer still on, the camera would draw it in its normal pass as well and there
  // would be two.
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].name, "glow");
  EXPECT_EQ(draws[0].material, shared->GetInstanceID());

  after->SetEnabled(false);
  EXPECT_TRUE(renderer->IsEnabled());
  EXPECT_EQ(camera->GetCommandBufferCount(), 0);
  // Enabling again has to add exactly one buffer; a second one would draw the renderer twice.
  after->SetEnabled(true);
  EXPECT_EQ(camera->GetCommandBufferCount(), 1);
  // Destroyed: the buffer leaves the camera and the renderer is on again.
  const engine::Ref<engine::CommandBuffer> buffer = after->GetCommandBuffer();
  engine::Object::DestroyImmediate(after);
  EXPECT_TRUE(renderer->IsEnabled());
  EXPECT_EQ(camera->GetCommandBufferCount(), 0);
  EXPECT_FALSE(buffer);
}

}  // namespace
