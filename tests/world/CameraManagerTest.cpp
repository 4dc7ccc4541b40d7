// The camera manager over a battle camera built in code: what it finds and adds at creation, the
// quality level and the post-effect presets of a package, culling layers, the enter-scene clip
// forwards and backwards, the scene-switch camera, and shakes by script id (ids outside the presets
// raise, also through the script binding).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/UtilManager.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/QualitySettings.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceTestSupport.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "support/UiRootRig.h"
#include "world/CameraManager.h"
#include "world/CameraShake.h"
#include "world/ColorCorrectionCurves.h"
#include "world/FastBloom.h"
#include "world/FastVignette.h"
#include "world/PostEffectAsset.h"
#include "world/ShakeCurveAsset.h"

namespace {

using engine::Camera;
using engine::GameObject;
using kx::CameraManager;
using kx::CameraShake;

// Just enough of a preset to run: one second long, with movement on x only. The tests check which
// preset is running, not where the camera goes.
kx::ShakeCurveAsset* Preset() {
  auto* preset = engine::DataAsset::CreateInstance<kx::ShakeCurveAsset>();
  preset->curvePositionX = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  preset->totleTime = 1.0f;
  return preset;
}

// The scene is built in SetUp, but the manager is made only by Create(), because it collects its
// cameras and components at creation. A test that wants another scene, with an effect already
// present or no main camera at all, changes it before calling Create().
class CameraManagerTest : public kxtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    canvas = kxtest::BuildUiRoot().functionCanvas;

    main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    camera = main->AddComponent<Camera>();
    animation = main->AddComponent<engine::Animation>();
    animation->SetPlayAutomatically(false);
    for (const char* name : {"camera_03", "camera_04"}) {
      auto* clip = engine::Object::New<engine::AnimationClip>(name);
      // Both clips move z from 0 to 10 in one second, so Z() shows the play position directly: 5
      // means half a second in.
      clip->SetCurve("", "Transform", "localPosition.z", engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 10.0f));
      clip->SetWrapMode(engine::WrapMode::Once);
      animation->AddClip(clip, name);
    }
    shake = main->AddComponent<CameraShake>();
    // Two presets make 1 and 2 the valid shake ids, with 0 and 3 as the nearest invalid ones.
    shake->m_shakeCurveAssets = {Preset(), Preset()};
    GameObject* switchCamera = GameObject::Create("SwitchSceneCamera");
    switchCamera->GetTransform()->SetParent(main->GetTransform());
    switchScene = switchCamera->AddComponent<Camera>();
    switchScene->SetEnabled(false);
  }
  // The failed assertion would only leave this helper, not the test that called it.
  void Create() {
    kx::UtilManager::Instance();
    ASSERT_NE(CameraManager::Instance(), nullptr);
  }
  // Takes the frame time from the test. Steps of 0.25 are exact in binary, so four of them make
  // exactly one second and end a clip on the expected frame.
  static void Frame(float dt) { engine::Engine::RunFrame(dt); }
  float Z() const { return main->GetTransform()->GetLocalPosition().z; }

  GameObject* canvas = nullptr;
  GameObject* main = nullptr;
  Camera* camera = nullptr;
  engine::Animation* animation = nullptr;
  CameraShake* shake = nullptr;
  Camera* switchScene = nullptr;
};

TEST_F(CameraManagerTest, CreationFindsTheMainCameraAndWhatItCarries) {
  Create();
  EXPECT_EQ(CameraManager::GetMainCameraTransform(), main->GetTransform());
  EXPECT_EQ(CameraManager::GetFunctionCanvasTransform(), canvas->GetTransform());
  EXPECT_EQ(CameraManager::GetAnimation(), animation);
  EXPECT_EQ(CameraManager::GetCameraShake(), shake);
  EXPECT_EQ(CameraManager::GetSwitchSceneCamera(), switchScene);
  EXPECT_EQ(CameraManager::GetAnimatoinName(), "camera_03");
  // Kept across scene loads.
  EXPECT_EQ(main->GetScene().GetName(), "DontDestroyOnLoad");
}

TEST_F(CameraManagerTest, CreationTakesOrAddsTheEffectsAndHidesTheCamera) {
  // The effect is added before creation, so the manager must take this one; the count of 1 below
  // shows that it did not add another beside it. Bloom and colour correction are absent from the
  // scene and have to be added.
  auto* vignette = main->AddComponent<kx::FastVignette>();
  Create();
  EXPECT_EQ(CameraManager::GetFastVignette(), vignette);
  ASSERT_NE(CameraManager::GetFastBloom(), nullptr);
  ASSERT_NE(CameraManager::GetColorCorrection(), nullptr);
  EXPECT_EQ(main->GetComponents<kx::FastVignette>().size(), 1u);
  EXPECT_FALSE(CameraManager::GetFastBloom()->IsEnabled());
  EXPECT_FALSE(vignette->IsEnabled());
  EXPECT_FALSE(CameraManager::GetColorCorrection()->IsEnabled());
  EXPECT_FALSE(camera->IsEnabled());
  // The quality is -1 until it is first set, which differs from the levels used here, so a first
  // SetQuality does reach the engine.
  EXPECT_EQ(CameraManager::GetQuality(), -1);
}

TEST_F(CameraManagerTest, AnEqualQualityMakesNoEngineCall) {
  Create();
  // The count is compared with its value at this point, since the engine may have been given a
  // level before.
  const int sets = engine::QualitySettings::GetSetCount();
  CameraManager::SetQuality(2);
  EXPECT_EQ(engine::QualitySettings::GetSetCount(), sets + 1);
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
  CameraManager::SetQuality(2);
  EXPECT_EQ(engine::QualitySettings::GetSetCount(), sets + 1);
  CameraManager::SetQuality(3);
  EXPECT_EQ(engine::QualitySettings::GetSetCount(), sets + 2);
  EXPECT_EQ(CameraManager::GetQuality(), 3);
}

TEST_F(CameraManagerTest, PresetsEnableTheEffectsTheyMarkActiveAndOnlyHidingDisables) {
  // The "battle" preset has two active parts and an inactive vignette whose intensity of 0.9 must
  // not be applied. "dusk" holds a vignette alone, which shows what happens to effects that a
  // preset does not mention.
  engine::AssetBundleBuilder full("posteffect/battle.bundle");
  full.AddData("posteffect/battle.data", R"({
      "bloomSettings": {"active": true, "iterations": 3, "blurSpread": 0.8, "downSample": 4, "luminanceThreshold": 0.5},
      "vignetteSettings": {"active": false, "intensity": 0.9},
      "colorCorrectionSettings": {"active": true, "brightness": 1.1, "contrast": 0.9, "saturation": 0.5,
                                  "redChannel": [[0, 0], [1, 1]]}})",
               "PostEffectAsset", "battle");
  AddBundle(full);
  engine::AssetBundleBuilder dusk("posteffect/dusk.bundle");
  dusk.AddData("posteffect/dusk.data", R"({"vignetteSettings": {"active": true, "intensity": 0.4, "center": [0.5, 0.4]}})",
               "PostEffectAsset", "dusk");
  AddBundle(dusk);
  kx::PostEffectAsset::Register();
  Start();
  Create();
  kx::FastBloom* bloom = CameraManager::GetFastBloom();
  kx::FastVignette* vignette = CameraManager::GetFastVignette();
  kx::ColorCorrectionCurves* colorCorrection = CameraManager::GetColorCorrection();

  // Low quality or no id: nothing is loaded, nothing enabled.
  CameraManager::SetQuality(static_cast<int>(CameraManager::QualityTypes::Low));
  CameraManager::UpdatePostEffectID("battle");
  EXPECT_FALSE(kx::ResourceManager::IsLoaded("posteffect/battle.bundle"));
  CameraManager::SetQuality(static_cast<int>(CameraManager::QualityTypes::High));
  CameraManager::UpdatePostEffectID("");
  // Quality is high by now, so it is the empty id alone that stops the load.
  EXPECT_TRUE(kx::ResourceManager::LoadedAssetBundles().empty());
  EXPECT_FALSE(bloom->IsEnabled() || vignette->IsEnabled() || colorCorrection->IsEnabled());

  CameraManager::UpdatePostEffectID("battle");
  EXPECT_TRUE(kx::ResourceManager::IsLoaded("posteffect/battle.bundle"));
  EXPECT_TRUE(bloom->IsEnabled());
  EXPECT_EQ(bloom->iterations, 3);
  EXPECT_EQ(bloom->downSample, 4);
  EXPECT_FLOAT_EQ(bloom->blurSpread, 0.8f);
  EXPECT_FALSE(vignette->IsEnabled());  // inactive: left as it was
  // The intensity is still 0.2 and not the preset's 0.9: the settings of an inactive part are not
  // copied at all, so it is more than the enabled flag that is left alone.
  EXPECT_FLOAT_EQ(vignette->intensity, 0.2f);
  EXPECT_TRUE(colorCorrection->IsEnabled());
  EXPECT_FLOAT_EQ(colorCorrection->saturation, 0.5f);

  CameraManager::UpdatePostEffectID("no_such_preset");  // does not load: nothing changes
  EXPECT_TRUE(bloom->IsEnabled());

  CameraManager::UpdatePostEffectID("dusk");  // bloom and colour correction stay on
  EXPECT_TRUE(vignette->IsEnabled());
  EXPECT_FLOAT_EQ(vignette->intensity, 0.4f);
  EXPECT_TRUE(bloom->IsEnabled());
  EXPECT_TRUE(colorCorrection->IsEnabled());

  // The camera has been off since creation. Showing it first means that its disabled state below
  // really comes from HideCamera, which also turns off the three effects left on by the two
  // presets.
  CameraManager::ShowCamera();
  CameraManager::HideCamera();
  EXPECT_FALSE(bloom->IsEnabled() || vignette->IsEnabled() || colorCorrection->IsEnabled() || camera->IsEnabled());
}

TEST_F(CameraManagerTest, WithoutAMainCameraEveryCameraOperationDoesNothingButAShakeRaises) {
  // The camera is destroyed before the manager exists, so creation finds none, and it has no
  // object on which to put the effects.
  engine::Object::DestroyImmediate(main);
  Create();
  EXPECT_EQ(CameraManager::GetMainCameraTransform(), nullptr);
  EXPECT_EQ(CameraManager::GetFastBloom(), nullptr);
  CameraManager::ShowCamera();
  CameraManager::HideCamera();
  CameraManager::SwitchReady();
  CameraManager::SwitchComplete();
  CameraManager::PlayEnterAnimaton();
  CameraManager::PlayResuleAnimation();
  EXPECT_FALSE(CameraManager::IsAnimatonValid());
  // A shake has no quiet way out: without a camera to carry the shake component it raises, while
  // the calls above simply return.
  EXPECT_THROW(CameraManager::Shake(1), engine::InvalidOperationException);
}

struct LayerCase {
  std::int32_t mask;
  bool open;
  int layer;
  std::int32_t expected;
};

class CameraLayers : public CameraManagerTest, public ::testing::WithParamInterface<LayerCase> {};

// The layer's bit is its number modulo 32, negative numbers included: 33 becomes bit 1, value 2,
// and -1 becomes bit 31, the sign bit of the mask. Create() is not called, as both functions work
// on the camera they are given.
TEST_P(CameraLayers, LayersAreTakenModulo32) {
  const LayerCase c = GetParam();
  camera->SetCullingMask(c.mask);
  if (c.open) CameraManager::OpenLayer(camera, c.layer);
  else CameraManager::HideLayer(camera, c.layer);
  EXPECT_EQ(camera->GetCullingMask(), c.expected);
}

// Opening sets the bit and hiding clears it, with the other bits untouched: 6 is bits 1 and 2, so
// hiding layer 2 takes away 4 and leaves 2, while opening layer 2 again leaves 6.
INSTANTIATE_TEST_SUITE_P(
    Masks, CameraLayers,
    ::testing::Values(LayerCase{0, true, 33, 2}, LayerCase{0, true, 1, 2}, LayerCase{0, true, 5, 32},
                      LayerCase{0, true, 31, std::int32_t(0x80000000u)}, LayerCase{0, true, -1, std::int32_t(0x80000000u)},
                      LayerCase{-1, false, 33, ~2}, LayerCase{-1, false, 31, 0x7fffffff}, LayerCase{6, false, 2, 2},
                      LayerCase{6, true, 2, 6}));

TEST_F(CameraManagerTest, LayersOfNoCameraAreIgnored) {
  CameraManager::OpenLayer(nullptr, 3);
  CameraManager::HideLayer(nullptr, 3);
}

TEST_F(CameraManagerTest, TheEnterClipPlaysForwardsAndTheResultBackwards) {
  Create();
  CameraManager::PlayEnterAnimaton();
  EXPECT_TRUE(CameraManager::IsAnimatonValid());
  Frame(0.25f);
  Frame(0.25f);
  // Two quarter seconds along the curve from 0 to 10 give 5.
  EXPECT_FLOAT_EQ(Z(), 5.0f);
  Frame(0.25f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Z(), 10.0f);
  EXPECT_FALSE(CameraManager::IsAnimatonValid());  // played once to its end

  // Backward play has to begin at the clip's end. With speed -1 from time 0 it would be over at
  // once; from 1.0 the first quarter second leads to 0.75, so z is 7.5, and three more bring it to
  // 0.
  CameraManager::PlayResuleAnimation();
  EXPECT_TRUE(CameraManager::IsAnimatonValid());
  EXPECT_EQ((*animation)["camera_03"]->GetSpeed(), -1.0f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(Z(), 7.5f);
  for (int i = 0; i < 3; ++i) Frame(0.25f);
  EXPECT_FLOAT_EQ(Z(), 0.0f);
  EXPECT_FALSE(CameraManager::IsAnimatonValid());

  // Forwards again after the backward run: speed 1 and from the start.
  CameraManager::SetAnimatoinName("camera_04");
  CameraManager::PlayEnterAnimaton();
  EXPECT_TRUE(animation->IsPlaying("camera_04"));
  EXPECT_EQ((*animation)["camera_04"]->GetSpeed(), 1.0f);
  Frame(0.25f);
  // 2.5 is a quarter second forwards from the start, so neither the speed nor the time of the
  // backward run affects this clip.
  EXPECT_FLOAT_EQ(Z(), 2.5f);

  // The name is stored without being looked up. Both play functions then find no such clip and
  // return without raising.
  CameraManager::SetAnimatoinName("no_such_clip");
  CameraManager::PlayEnterAnimaton();  // nothing to play
  CameraManager::PlayResuleAnimation();
}

TEST_F(CameraManagerTest, TheSceneSwitchCameraAndTheMainCameraAreSwitched) {
  Create();
  CameraManager::SwitchReady();
  EXPECT_TRUE(switchScene->IsEnabled());
  CameraManager::SwitchComplete();
  EXPECT_FALSE(switchScene->IsEnabled());
  camera->SetEnabled(false);
  CameraManager::ShowCamera();
  EXPECT_TRUE(camera->IsEnabled());
}

TEST_F(CameraManagerTest, ShakesCountFromOneAndRaiseOutsideThePresets) {
  GameObject* panel = GameObject::Create("panel");
  CameraShake* panelShake = panel->AddComponent<CameraShake>();
  panelShake->m_shakeCurveAssets = {Preset()};
  Create();
  // Script ids count from 1 and preset indices from 0, so shake 2 runs index 1, which is what
  // GetRunShakeID reports.
  CameraManager::Shake(2);
  EXPECT_EQ(shake->GetRunShakeID(), 1);
  CameraManager::ShakeUI(panel, 1);
  EXPECT_TRUE(panelShake->IsShaking());
  // The two exceptions tell the cases apart: an id outside 1 to the number of presets is an index
  // error, while an object without a CameraShake, or no object, is an invalid operation. The panel
  // has one preset, so already 2 is too high there.
  EXPECT_THROW(CameraManager::Shake(0), engine::IndexOutOfRangeException);
  EXPECT_THROW(CameraManager::Shake(3), engine::IndexOutOfRangeException);
  EXPECT_THROW(CameraManager::ShakeUI(panel, 0), engine::IndexOutOfRangeException);
  EXPECT_THROW(CameraManager::ShakeUI(panel, 2), engine::IndexOutOfRangeException);
  EXPECT_THROW(CameraManager::ShakeUI(canvas, 1), engine::InvalidOperationException);
  EXPECT_THROW(CameraManager::ShakeUI(nullptr, 1), engine::InvalidOperationException);
  // The refused shakes came after Shake(2) and did not disturb it: index 1 is still the one
  // running.
  EXPECT_EQ(shake->GetRunShakeID(), 1);

  kx::lua::LuaEnv env;
  env.SetGlobal("panel", panel);
  // Lua cuts a call in the middle of a list down to its first result, so the first three pcalls
  // each give just their success flag and no message. That is why the flags stand at indices 0 to
  // 3.
  const auto r = env.DoString(R"(
    return pcall(CameraManager.Shake, 0), pcall(CameraManager.Shake, 3), pcall(CameraManager.ShakeUI, panel, 9),
           pcall(CameraManager.Shake, 1)
  )");
  ASSERT_GE(r.size(), 4u);
  // pcall gives (false, message) for each failure, (true) for the last one.
  EXPECT_EQ(r[0].ToDouble(), 0);
  // The script's false reads as the number 0 and its true as 1.
  EXPECT_EQ(r[1].ToDouble(), 0);
  EXPECT_EQ(r[2].ToDouble(), 0);
  EXPECT_EQ(r[3].ToDouble(), 1);
}

TEST_F(CameraManagerTest, ScriptsReachTheCameraOperations) {
  Create();
  kx::lua::LuaEnv env;
  env.SetGlobal("camera", camera);
  const auto r = env.DoString(R"(
    camera.cullingMask = 0
    CameraManager.OpenLayer(camera, 33)
    CameraManager.SwitchReady()
    CameraManager.SetAnimatoinName("camera_04")
    CameraManager.PlayEnterAnimaton()
    return camera.cullingMask, CameraManager.QualityTypes.Low, CameraManager.QualityTypes.High
  )");
  ASSERT_EQ(r.size(), 3u);
  // The mask was set to 0 from the script and layer 33 opened, which is bit 1, so the property
  // reads back as 2.
  EXPECT_EQ(r[0].ToDouble(), 2);
  EXPECT_EQ(r[1].ToDouble(), 1);
  EXPECT_EQ(r[2].ToDouble(), 3);
  // The remaining script calls are checked from C++ on the scene's own components, which shows
  // that the script works on the same manager that Create() made.
  EXPECT_TRUE(switchScene->IsEnabled());
  EXPECT_TRUE(animation->IsPlaying("camera_04"));
}

}  // namespace
