// The camera's post effects: the bloom's passes, target sizes, blur sizes and temporaries; the
// vignette's parameters and uniforms; the colour correction's lookup and uniforms; the device that
// cannot run them; the presets read from their records and from a bundle.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/LightmapSettings.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderRecord.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SystemInfo.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceTestSupport.h"
#include "support/TestSupport.h"
#include "world/ColorCorrectionCurves.h"
#include "world/FastBloom.h"
#include "world/FastVignette.h"
#include "world/PostEffectAsset.h"
#include "world/UVLightmapRoot.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::RenderRecord;
using engine::RenderStep;
using engine::RenderStepKind;
using engine::RenderTexture;
using engine::Vector4;
using kx::ColorCorrectionCurves;
using kx::FastBloom;
using kx::FastVignette;

// Makes the preset and effect classes known to the engine. It is called again after
// Engine::Reset() in the bloom size test, so any test that resets the engine should do the same.
void RegisterPostEffects() {
  kx::PostEffectAsset::Register();
  FastBloom::Register();
  FastVignette::Register();
  ColorCorrectionCurves::Register();
}

// Renders through a real camera and then reads the recorded render steps. Tests clear the record
// just before Render(), so that steps from set-up do not count.
class PostEffectTest : public kxtest::EngineTest {
 protected:
  // The classes are registered after the base has set up the engine and before any test adds a
  // component.
  void SetUp() override {
    EngineTest::SetUp();
    RegisterPostEffects();
  }

  // A camera drawing a solid colour into a target of that size.
  engine::Camera* MakeCamera(int width, int height) {
    GameObject* go = GameObject::Create("Main Camera");
    go->SetTag("MainCamera");
    auto* camera = go->AddComponent<engine::Camera>();
    // The target is kept in the fixture so that a test can read pixels back after rendering.
    // Another call replaces it, so the pointer refers to the latest camera's target.
    target = engine::Object::New<RenderTexture>(width, height);
    camera->SetTargetTexture(target);
    camera->SetClearFlags(engine::CameraClearFlags::SolidColor);
    // Pure red gives a known pixel, (255, 0, 0, 255), to look for after the effects have passed
    // the image along.
    camera->SetBackgroundColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    return camera;
  }

  // Returns the steps of one kind in the order they were recorded. The tests index into these
  // lists, so the order is part of what they check.
  static std::vector<RenderStep> Steps(RenderStepKind kind) { return RenderRecord::GetSteps(kind); }

  static std::vector<int> BlitPasses() {
    std::vector<int> out;
    for (const RenderStep& s : Steps(RenderStepKind::Blit)) out.push_back(s.pass);
    return out;
  }

  // A property set several times in a frame gives several values, in order, which is how the blur
  // size of successive iterations can be read. An empty list means it was not set.
  static std::vector<float> FloatsSet(const std::string& property) {
    std::vector<float> out;
    for (const RenderStep& s : Steps(RenderStepKind::SetFloat)) {
      if (s.property == property) out.push_back(s.value);
    }
    return out;
  }

  // Every temporary taken is released, after its last use, and none is left taken.
  static void ExpectTemporariesReleased() {
    std::map<int, int> open;  // id -> index of the take
    const auto& steps = RenderRecord::GetSteps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const RenderStep& s = steps[i];
      if (s.kind == RenderStepKind::GetTemporary) {
        EXPECT_FALSE(open.contains(s.destination)) << "taken twice: " << s.destination;
        open[s.destination] = static_cast<int>(i);
      } else if (s.kind == RenderStepKind::ReleaseTemporary) {
        // erase() returns how many entries it removed, so a release of something not taken, or a
        // second release, gives 0 and fails.
        EXPECT_TRUE(open.erase(s.destination) == 1) << "released without a take: " << s.destination;
      } else if (s.kind == RenderStepKind::Blit) {
        // A temporary is only read or written while taken.
        for (int id : {s.source, s.destination}) {
          bool temporary = false;
          // The search covers the whole record and not just the steps so far, so a blit that comes
          // before its temporary is taken is caught too. Ids that were not taken as temporaries,
          // such as the camera's image, are passed over.
          for (const RenderStep& t : steps) temporary |= t.kind == RenderStepKind::GetTemporary && t.destination == id;
          if (temporary) EXPECT_TRUE(open.contains(id)) << "used while not taken: " << id;
        }
      }
    }
    EXPECT_TRUE(open.empty());
    // Compares the record with the engine's own count, which must also be back at zero.
    EXPECT_EQ(RenderTexture::GetTemporaryInUseCount(), 0);
  }

  RenderTexture* target = nullptr;
};

TEST_F(PostEffectTest, BloomBlursAtTheSourceSizeDividedByDownSample) {
  struct Case {
    int width, height, downSample, blurWidth, blurHeight;
  };
  // The division drops the remainder, so 1001 x 601 becomes 500 x 300. A down-sample of 0 acts as
  // 1 and keeps 64 x 32, and 8 / 100 would be 0, so each side is held at 1 or more.
  for (const Case& c : {Case{1920, 1080, 2, 960, 540}, Case{1001, 601, 2, 500, 300}, Case{64, 32, 0, 64, 32},
                        Case{8, 8, 100, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " / " + std::to_string(c.downSample));
    // Every size starts from a fresh engine, which keeps the cameras and effects of the previous
    // case out of the record. The classes are then registered again before components are added.
    engine::Engine::Reset();
    RegisterPostEffects();
    engine::Camera* camera = MakeCamera(c.width, c.height);
    auto* bloom = camera->GetGameObject()->AddComponent<FastBloom>();
    bloom->downSample = c.downSample;
    ASSERT_TRUE(bloom->IsEnabled());
    ASSERT_NE(bloom->bloomMaterial.Get(), nullptr);
    RenderRecord::Clear();
    camera->Render();

    // Pass 0 extracts the bright parts, 1 and 2 blur, and 3 combines. The single blur pair comes
    // from the default of one iteration.
    EXPECT_EQ(BlitPasses(), (std::vector<int>{0, 1, 2, 3}));
    const auto takes = Steps(RenderStepKind::GetTemporary);
    // One temporary holds the bright image and each of the two blur passes writes to a new one.
    ASSERT_EQ(takes.size(), 3u);
    for (const RenderStep& t : takes) {
      EXPECT_EQ(t.width, c.blurWidth);
      EXPECT_EQ(t.height, c.blurHeight);
      EXPECT_EQ(t.depth, 0);
      EXPECT_EQ(t.filter, engine::FilterMode::Bilinear);
    }
    const auto blits = Steps(RenderStepKind::Blit);
    // The bright pass and the combine read the camera's image; the combine writes the output.
    EXPECT_EQ(blits[0].source, blits[3].source);
    EXPECT_EQ(blits[0].destination, takes[0].destination);
    EXPECT_EQ(blits[3].width, c.width);
    EXPECT_EQ(blits[3].height, c.height);
    for (const RenderStep& b : blits) EXPECT_EQ(b.shader, "PostEffects/FastBloom");
    // The combine reads the last blurred target as "_BloomTex".
    const auto textures = Steps(RenderStepKind::SetTexture);
    ASSERT_EQ(textures.size(), 1u);
    EXPECT_EQ(textures[0].property, "_BloomTex");
    // Blit 2 is the second blur pass. Binding an earlier temporary would combine a half-blurred
    // image without changing the list of passes.
    EXPECT_EQ(textures[0].texture, blits[2].destination);
    ExpectTemporariesReleased();
    // Headless the passes copy, so the frame comes through unchanged.
    EXPECT_EQ(target->GetPixel32(c.width / 2, c.height / 2), Color32(255, 0, 0, 255));
  }
}

TEST_F(PostEffectTest, BloomIterationsSetTheBlurSizeAndDrawTwoPassesEach) {
  engine::Camera* camera = MakeCamera(64, 36);
  auto* bloom = camera->GetGameObject()->AddComponent<FastBloom>();
  // Differs from the default of 0.6, so the value found in the record must have come from this
  // field.
  bloom->luminanceThreshold = 0.25f;

  bloom->iterations = 0;  // the bright pass and the combine only
  RenderRecord::Clear();
  camera->Render();
  // Without iterations the combine still runs; leaving it out would leave the camera's target
  // without an image.
  EXPECT_EQ(BlitPasses(), (std::vector<int>{0, 3}));
  EXPECT_TRUE(FloatsSet("_BlurSize").empty());
  EXPECT_EQ(FloatsSet("_Threshold"), (std::vector<float>{0.25f}));
  ExpectTemporariesReleased();

  bloom->iterations = 3;
  RenderRecord::Clear();
  camera->Render();
  EXPECT_EQ(BlitPasses(), (std::vector<int>{0, 1, 2, 1, 2, 1, 2, 3}));
  // Iteration i, counted from 0, blurs with 1 + i * blurSpread. The default spread of 0.6 gives
  // 1.0, 1.6 and 2.2.
  const std::vector<float> sizes = FloatsSet("_BlurSize");
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_FLOAT_EQ(sizes[0], 1.0f);
  EXPECT_FLOAT_EQ(sizes[1], 1.6f);
  EXPECT_FLOAT_EQ(sizes[2], 2.2f);
  // One for the bright pass and two for each of three iterations: 1 + 2 * 3 = 7.
  EXPECT_EQ(Steps(RenderStepKind::GetTemporary).size(), 7u);
  ExpectTemporariesReleased();

  // A preset cannot make the frame draw without end.
  bloom->iterations = 1000000;
  RenderRecord::Clear();
  camera->Render();
  // One blur size is set per iteration, so their number shows how many really ran. The field
  // itself may hold a larger value; the bound applies while drawing.
  EXPECT_EQ(FloatsSet("_BlurSize").size(), static_cast<std::size_t>(FastBloom::kMaxIterations));
  ExpectTemporariesReleased();
}

// The four values in the preset all differ from the defaults checked first, so a field that
// UpdateAsset forgot to copy would fail here.
TEST_F(PostEffectTest, BloomTakesItsSettingsFromAPreset) {
  GameObject* go = GameObject::Create("camera");
  auto* bloom = go->AddComponent<FastBloom>();
  EXPECT_EQ(bloom->iterations, 1);
  EXPECT_FLOAT_EQ(bloom->blurSpread, 0.6f);
  EXPECT_EQ(bloom->downSample, 2);
  EXPECT_FLOAT_EQ(bloom->luminanceThreshold, 0.6f);
  kx::BloomSettings settings;
  settings.Read(R"({"active": true, "iterations": 3, "blurSpread": 0.5, "downSample": 4, "luminanceThreshold": 0.8})");
  bloom->UpdateAsset(settings);
  EXPECT_EQ(bloom->iterations, 3);
  EXPECT_FLOAT_EQ(bloom->blurSpread, 0.5f);
  EXPECT_EQ(bloom->downSample, 4);
  EXPECT_FLOAT_EQ(bloom->luminanceThreshold, 0.8f);
}

// The shader parameters are derived from the fields when the effect is enabled and again in
// UpdateAsset. A test that changes the raw fields should not expect vignetteSettings to follow by
// itself.
TEST_F(PostEffectTest, VignetteParametersFromItsFields) {
  GameObject* go = GameObject::Create("camera");
  auto* vignette = go->AddComponent<FastVignette>();
  EXPECT_EQ(vignette->color, Color(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(vignette->center.x, 0.5f);
  EXPECT_FLOAT_EQ(vignette->center.y, 0.5f);
  // The defaults, computed when enabled.
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.x, 0.6f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.y, 1.5f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.z, 3.0f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.w, 0.0f);

  kx::VignetteSettings settings;
  settings.Read(R"({"active": true, "color": [0.1, 0.2, 0.3, 0.4], "center": [0.25, 0.75], "intensity": 0.5,
                    "smoothness": 0.2, "roundness": 1, "rounded": true})");
  vignette->UpdateAsset(settings);
  EXPECT_EQ(vignette->color, Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_FLOAT_EQ(vignette->center.x, 0.25f);
  EXPECT_FLOAT_EQ(vignette->center.y, 0.75f);
  // The parameters are scaled and are not the raw fields: an intensity of 0.5 becomes x = 1.5 and
  // a smoothness of 0.2 becomes y = 1.0.
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.x, 1.5f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.y, 1.0f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.z, 1.0f);  // roundness 1
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.w, 1.0f);  // rounded
}

TEST_F(PostEffectTest, VignetteSetsItsUniformsAndDrawsOnce) {
  engine::Camera* camera = MakeCamera(40, 20);
  auto* vignette = camera->GetGameObject()->AddComponent<FastVignette>();
  // Colour and centre are sent as they stand at render time, so setting the fields directly is
  // enough; UpdateAsset is not needed for these two.
  vignette->color = Color(0.5f, 0.25f, 0.0f, 1.0f);
  vignette->center = {0.3f, 0.6f};
  RenderRecord::Clear();
  camera->Render();
  const auto blits = Steps(RenderStepKind::Blit);
  ASSERT_EQ(blits.size(), 1u);
  // A pass of -1 asks for the whole material instead of one numbered pass, unlike the bloom, which
  // picks its passes.
  EXPECT_EQ(blits[0].pass, -1);
  EXPECT_EQ(blits[0].shader, "PostEffects/FastVignette");
  const auto colors = Steps(RenderStepKind::SetColor);
  ASSERT_EQ(colors.size(), 1u);
  EXPECT_EQ(colors[0].property, "_Vignette_Color");
  EXPECT_EQ(colors[0].vector, Vector4(0.5f, 0.25f, 0.0f, 1.0f));
  const auto vectors = Steps(RenderStepKind::SetVector);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors[0].property, "_Vignette_Center");
  // The centre has two components but the uniform has four; the other two are filled with zeros.
  EXPECT_EQ(vectors[0].vector, Vector4(0.3f, 0.6f, 0.0f, 0.0f));
  EXPECT_EQ(vectors[1].property, "_Vignette_Settings");
  EXPECT_EQ(vectors[1].vector, vignette->vignetteSettings);
  // The uniform is held as a numeric property id, and translating it back proves that it belongs
  // to the name the shader uses.
  EXPECT_EQ(engine::Shader::IDToName(FastVignette::Uniforms::_Vignette_Settings()), "_Vignette_Settings");
}

TEST_F(PostEffectTest, ColorCorrectionBuildsItsLookupFromTheCurves) {
  engine::Camera* camera = MakeCamera(16, 16);
  auto* cc = camera->GetGameObject()->AddComponent<ColorCorrectionCurves>();
  kx::ColorCorrectionSettings settings;
  // Red as it is, green above 1 everywhere, blue below 0 everywhere.
  settings.Read(R"({"active": true, "brightness": 1.2, "contrast": 0.9, "saturation": 0.5,
                    "redChannel": [[0, 0, 1, 1], [1, 1, 1, 1]], "greenChannel": [[0, 2], [1, 2]],
                    "blueChannel": [[0, -1], [1, -1]]})");
  cc->UpdateAsset(settings);
  // UpdateAsset only marks the lookup as due; it is built during the next render, which clears the
  // mark. Reading the lookup between the two would not show the new curves.
  EXPECT_TRUE(cc->NeedsLookupUpdate());
  EXPECT_FLOAT_EQ(cc->brightness, 1.2f);
  EXPECT_FLOAT_EQ(cc->contrast, 0.9f);
  EXPECT_FLOAT_EQ(cc->saturation, 0.5f);
  RenderRecord::Clear();
  camera->Render();
  EXPECT_FALSE(cc->NeedsLookupUpdate());
  const auto& lookup = cc->GetLookup();
  // Entry i holds the curves at i / 255, so entry 51 is 51 / 255 = 0.2 on the straight red line
  // and entry 255 is its end.
  ASSERT_EQ(lookup.size(), 256u);
  EXPECT_FLOAT_EQ(lookup[0].r, 0.0f);
  EXPECT_FLOAT_EQ(lookup[51].r, 0.2f);
  EXPECT_FLOAT_EQ(lookup[255].r, 1.0f);
  // Values are held within 0 to 1, so the green of 2 becomes 1 and the blue of -1 becomes 0 in all
  // 256 entries.
  for (const Color& c : lookup) {
    EXPECT_FLOAT_EQ(c.g, 1.0f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
  }
  ASSERT_NE(cc->GetLookupTexture(), nullptr);
  // The texture must agree with the array: at the right end red and green are full and blue is
  // empty.
  EXPECT_EQ(cc->GetLookupTexture()->GetPixel32(255, 0), Color32(255, 255, 0, 255));
  const auto textures = Steps(RenderStepKind::SetTexture);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].property, "_RgbTex");
  // The record names textures by instance id, so this ties the bound texture to the component's
  // own lookup and not to some other texture.
  EXPECT_EQ(textures[0].texture, cc->GetLookupTexture()->GetInstanceID());
  EXPECT_EQ(FloatsSet("_Saturation"), (std::vector<float>{0.5f}));
  EXPECT_EQ(FloatsSet("_Brightness"), (std::vector<float>{1.2f}));
  EXPECT_EQ(FloatsSet("_Contrast"), (std::vector<float>{0.9f}));
  ASSERT_EQ(Steps(RenderStepKind::Blit).size(), 1u);
  EXPECT_EQ(Steps(RenderStepKind::Blit)[0].shader, "PostEffects/ColorCorrectionCurves");
}

TEST_F(PostEffectTest, EffectsThatCannotRunSwitchThemselvesOffAndTheFrameIsCopied) {
  // No image effects on the device: each switches itself off when enabled.
  engine::SystemInfo::SetSupportsImageEffects(false);
  {
    GameObject* go = GameObject::Create("camera");
    EXPECT_FALSE(go->AddComponent<FastBloom>()->IsEnabled());
    EXPECT_FALSE(go->AddComponent<FastVignette>()->IsEnabled());
    EXPECT_FALSE(go->AddComponent<ColorCorrectionCurves>()->IsEnabled());
  }
  engine::SystemInfo::SetSupportsImageEffects(true);
  // A shader the device cannot run.
  engine::Shader::SetSupported("PostEffects/FastVignette", false);
  {
    GameObject* go = GameObject::Create("camera");
    // The bloom still runs, which shows that support is decided shader by shader.
    EXPECT_TRUE(go->AddComponent<FastBloom>()->IsEnabled());
    auto* vignette = go->AddComponent<FastVignette>();
    EXPECT_FALSE(vignette->IsEnabled());
    EXPECT_EQ(vignette->vignetteMaterial.Get(), nullptr);  // dropped when disabled
  }
  engine::Shader::SetSupported("PostEffects/FastVignette", true);

  // A material gone by the frame: the frame is copied unchanged and the effect switches off.
  engine::Camera* camera = MakeCamera(8, 4);
  auto* bloom = camera->GetGameObject()->AddComponent<FastBloom>();
  auto* vignette = camera->GetGameObject()->AddComponent<FastVignette>();
  // The materials are removed after both effects were enabled, so the check at enabling cannot
  // catch it and the one at render time has to.
  bloom->bloomMaterial = nullptr;
  vignette->vignetteMaterial = nullptr;
  RenderRecord::Clear();
  camera->Render();
  EXPECT_FALSE(bloom->IsEnabled());
  EXPECT_FALSE(vignette->IsEnabled());
  const auto blits = Steps(RenderStepKind::Blit);
  // Each effect still passes the image on with a blit that has no material, recorded as 0. If one
  // skipped its copy, the next effect in the chain would get no image.
  ASSERT_EQ(blits.size(), 2u);
  for (const RenderStep& b : blits) EXPECT_EQ(b.material, 0);
  // The bloom must find out about its material before it takes any temporaries, or they would show
  // up here.
  EXPECT_TRUE(Steps(RenderStepKind::GetTemporary).empty());
  for (const Color32& p : target->GetPixels32()) EXPECT_EQ(p, Color32(255, 0, 0, 255));
  // Switched off, they take no part in the next frame.
  RenderRecord::Clear();
  camera->Render();
  EXPECT_TRUE(Steps(RenderStepKind::Blit).empty());
}

TEST_F(PostEffectTest, PresetRecordsHoldSettingsInPlaceOrNone) {
  auto asset = engine::DataAsset::Create("PostEffectAsset");
  ASSERT_NE(asset, nullptr);
  // The record is handed over before RunAwake(), and the settings are read after it. It names two
  // of the three settings and leaves colour correction out.
  asset->SetJson(R"({"bloomSettings": {"active": true, "iterations": 2, "blurSpread": 0.7, "downSample": 3,
                                       "luminanceThreshold": 0.4},
                     "vignetteSettings": {"active": false, "intensity": 0.3}})");
  asset->RunAwake();
  // Create() works from the class name and returns the base type. The cast gives null unless that
  // name was registered for this class.
  auto* preset = dynamic_cast<kx::PostEffectAsset*>(asset.get());
  ASSERT_NE(preset, nullptr);
  ASSERT_NE(preset->bloomSettings.Get(), nullptr);
  EXPECT_TRUE(preset->bloomSettings->active);
  EXPECT_EQ(preset->bloomSettings->iterations, 2);
  EXPECT_FLOAT_EQ(preset->bloomSettings->blurSpread, 0.7f);
  EXPECT_EQ(preset->bloomSettings->downSample, 3);
  EXPECT_FLOAT_EQ(preset->bloomSettings->luminanceThreshold, 0.4f);
  ASSERT_NE(preset->vignetteSettings.Get(), nullptr);
  // Inactive settings are still read in full; the flag is kept for whoever applies the preset.
  EXPECT_FALSE(preset->vignetteSettings->active);
  EXPECT_FLOAT_EQ(preset->vignetteSettings->intensity, 0.3f);
  EXPECT_FLOAT_EQ(preset->vignetteSettings->roundness, 0.0f);  // the constructors set nothing
  // A setting the record does not name stays null, so code that applies a preset has to test each
  // one before using it.
  EXPECT_EQ(preset->colorCorrectionSettings.Get(), nullptr);
}

TEST_F(PostEffectTest, LightMapsGoToTheRenderersAndTheEngine) {
  auto* root = GameObject::Create("level")->AddComponent<kx::UVLightmapRoot>();
  auto* wall = GameObject::Create("wall")->AddComponent<engine::MeshRenderer>();
  auto* floor = GameObject::Create("floor")->AddComponent<engine::MeshRenderer>();
  GameObject* bare = GameObject::Create("bare");  // no renderer: a scene error, the others still load
  // The 7, 9, 8 and trailing 0.25 are decoys. The renderers must receive the fifth and sixth
  // values of each record, m_KXLightMapIndex and the scale and offset after it. The bare object
  // sits in the middle so that the floor proves loading goes on past it.
  root->m_LightMapRendererInfoList = {
      {wall->GetGameObject(), 7, {9, 9, 9, 9}, {8, 8, 8, 8}, 1, {0.5f, 0.5f, 0.0f, 0.5f}, 0.25f},
      {bare, 0, {}, {}, 0, {1, 1, 0, 0}, 1.0f},
      {floor->GetGameObject(), 7, {9, 9, 9, 9}, {8, 8, 8, 8}, 0, {0.25f, 0.25f, 0.75f, 0.0f}, 0.25f},
  };
  auto* light0 = engine::Object::New<engine::Texture2D>(4, 4);
  auto* light1 = engine::Object::New<engine::Texture2D>(4, 4);
  auto* dir0 = engine::Object::New<engine::Texture2D>(4, 4);
  // Leaves an old entry in the engine, so the count of two below shows that the list was replaced
  // and not extended.
  engine::LightmapSettings::SetLightmaps({engine::LightmapData{dir0, nullptr, nullptr}});  // replaced
  root->m_lightmap_light_Texs = std::vector<engine::Ref<engine::Texture2D>>{light0, light1};
  root->m_lightmap_dir_Texs = std::vector<engine::Ref<engine::Texture2D>>{dir0};
  root->m_lightmapsMode = 1;
  root->LoadLightMap();

  EXPECT_EQ(wall->GetLightmapIndex(), 1);
  EXPECT_EQ(wall->GetLightmapScaleOffset(), Vector4(0.5f, 0.5f, 0.0f, 0.5f));
  EXPECT_EQ(floor->GetLightmapIndex(), 0);
  EXPECT_EQ(floor->GetLightmapScaleOffset(), Vector4(0.25f, 0.25f, 0.75f, 0.0f));
  EXPECT_TRUE(log.Contains("UVLightmapRoot: light-map record without a renderer (bare)"));
  EXPECT_EQ(engine::LightmapSettings::GetLightmapsMode(), engine::LightmapsMode::CombinedDirectional);
  const auto& maps = engine::LightmapSettings::GetLightmaps();
  // The light textures decide the number of light maps; shorter or absent lists for the other
  // textures leave null in their places.
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0].lightmapColor.Get(), light0);
  EXPECT_EQ(maps[0].lightmapDir.Get(), dir0);
  EXPECT_EQ(maps[1].lightmapColor.Get(), light1);
  EXPECT_EQ(maps[1].lightmapDir.Get(), nullptr);  // the direction list is shorter
  EXPECT_EQ(maps[1].shadowMask.Get(), nullptr);   // no shadow-mask list at all

  // Without light textures only the renderers change; the engine keeps its light maps.
  root->m_lightmap_light_Texs.reset();
  // Changed along with the textures to prove that without light textures the mode is not applied
  // either: the engine still reports the directional mode at the end.
  root->m_lightmapsMode = 0;
  // A new index shows that this call did reach the renderers and did not return early.
  root->m_LightMapRendererInfoList[0].m_KXLightMapIndex = 3;
  root->LoadLightMap();
  EXPECT_EQ(wall->GetLightmapIndex(), 3);
  EXPECT_EQ(engine::LightmapSettings::GetLightmaps().size(), 2u);
  EXPECT_EQ(engine::LightmapSettings::GetLightmapsMode(), engine::LightmapsMode::CombinedDirectional);
}

// Loads presets through the resource manager instead of building them in memory, so it needs the
// resource fixture, with the same classes registered on top.
class PostEffectBundleTest : public kxtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    RegisterPostEffects();
  }
};

TEST_F(PostEffectBundleTest, PresetsLoadFromTheirBundleWithReferencedSettings) {
  engine::AssetBundleBuilder b("posteffect/battle.bundle");
  b.AddData("posteffect/battle_bloom.data", R"({"active": true, "iterations": 2, "blurSpread": 0.5,
                                               "downSample": 2, "luminanceThreshold": 0.7})",
            "BloomSettings");
  b.AddData("posteffect/battle_cc.data", R"({"active": true, "saturation": 1.1, "redChannel": [[0, 0], [1, 0.5]]})",
            "ColorCorrectionSettings");
  // The main record points to the others by path and type. The vignette entry refers to the bloom
  // record on purpose, to show what a mismatch gives. The last argument is the name the preset is
  // loaded by.
  b.AddData("posteffect/battle.data",
            R"({"bloomSettings": {"$asset": "posteffect/battle_bloom.data", "type": "BloomSettings"},
                "vignetteSettings": {"$asset": "posteffect/battle_bloom.data", "type": "BloomSettings"},
                "colorCorrectionSettings": {"$asset": "posteffect/battle_cc.data", "type": "ColorCorrectionSettings"}})",
            "PostEffectAsset", "battle");
  AddBundle(b);
  Start();
  auto* preset = kx::ResourceManager::LoadAsset<kx::PostEffectAsset>("posteffect/battle.bundle", "battle");
  ASSERT_NE(preset, nullptr);
  ASSERT_NE(preset->bloomSettings.Get(), nullptr);
  EXPECT_EQ(preset->bloomSettings->iterations, 2);
  EXPECT_FLOAT_EQ(preset->bloomSettings->luminanceThreshold, 0.7f);
  EXPECT_EQ(preset->vignetteSettings.Get(), nullptr);  // a reference of another type is none
  ASSERT_NE(preset->colorCorrectionSettings.Get(), nullptr);
  EXPECT_FLOAT_EQ(preset->colorCorrectionSettings->saturation, 1.1f);
  // The second key is (1, 0.5), so this shows that the curve came through the reference with its
  // keys.
  EXPECT_FLOAT_EQ(preset->colorCorrectionSettings->redChannel.Evaluate(1.0f), 0.5f);

  GameObject* go = GameObject::Create("camera");
  auto* bloom = go->AddComponent<FastBloom>();
  bloom->UpdateAsset(*preset->bloomSettings);
  EXPECT_EQ(bloom->iterations, 2);
  EXPECT_FLOAT_EQ(bloom->blurSpread, 0.5f);
}

TEST_F(PostEffectBundleTest, DemoPresetsLoadFromThePackage) {
#ifndef KX_DEMO_CONTENT_ZIP
  GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
  // The package has to be in the data folder as main.zip before Initialize() runs. The bundles
  // come from it, so none are added by hand here.
  std::filesystem::create_directories(DataFile(""));
  std::filesystem::copy_file(KX_DEMO_CONTENT_ZIP, DataFile("main.zip"));
  kx::ResourceManager::Initialize();
  auto* battle = kx::ResourceManager::LoadAsset<kx::PostEffectAsset>("posteffect/battle.bundle", "battle");
  ASSERT_NE(battle, nullptr);
  ASSERT_NE(battle->bloomSettings.Get(), nullptr);
  ASSERT_NE(battle->vignetteSettings.Get(), nullptr);
  ASSERT_NE(battle->colorCorrectionSettings.Get(), nullptr);
  EXPECT_TRUE(battle->bloomSettings->active && battle->vignetteSettings->active &&
              battle->colorCorrectionSettings->active);
  EXPECT_EQ(battle->bloomSettings->iterations, 2);
  // The length of a curve is its number of keys.
  EXPECT_EQ(battle->colorCorrectionSettings->redChannel.GetLength(), 2);

  auto* night = kx::ResourceManager::LoadAsset<kx::PostEffectAsset>("posteffect/night.bundle", "night");
  ASSERT_NE(night, nullptr);
  ASSERT_NE(night->bloomSettings.Get(), nullptr);
  // The night preset has bloom settings that are switched off, and no colour correction at all, so
  // the demo covers both ways of leaving an effect out.
  EXPECT_FALSE(night->bloomSettings->active);
  ASSERT_NE(night->vignetteSettings.Get(), nullptr);
  EXPECT_TRUE(night->vignetteSettings->rounded);
  EXPECT_EQ(night->colorCorrectionSettings.Get(), nullptr);
  auto* vignette = GameObject::Create("camera")->AddComponent<FastVignette>();
  vignette->UpdateAsset(*night->vignetteSettings);
  // Follows the loaded values through to the shader parameters: w is 1 because the preset is
  // rounded, and z is 1 where the defaults would give 3.
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.z, 1.0f);
  EXPECT_FLOAT_EQ(vignette->vignetteSettings.w, 1.0f);
#endif
}

}  // namespace
