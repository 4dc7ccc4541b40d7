// What a camera's frame does beyond its clear: the pool of temporary targets, blits with material
// and pass, the frame's record (one frame, bounded, material sets only while a camera draws), the
// image effects walked from a snapshot, command buffers by camera event, and the device facts, the
// quality level and the light maps that Engine::Reset restores.

#include <gtest/gtest.h>

#include <vector>

#include "RenderTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/LightmapSettings.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderRecord.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SystemInfo.h"

namespace {

using engine::Camera;
using engine::CameraEvent;
using engine::CommandBuffer;
using engine::RenderRecord;
using engine::RenderStep;
using engine::RenderStepKind;
using engine::RenderTexture;

using RenderPipelineTest = kxtest::RenderTest;

// Drives temporary targets, blits, material sets and camera renders, then reads the shared render
// record to check what ran and in which order. Kinds strips the recorded steps down to their
// kinds, so a whole sequence can be compared at once. Since the record is static, tests that
// compare a camera's complete output clear it just before Render. The last test changes
// engine-wide settings and expects Engine::Reset to put them back.
std::vector<RenderStepKind> Kinds() {
  std::vector<RenderStepKind> out;
  for (const RenderStep& s : RenderRecord::GetSteps()) out.push_back(s.kind);
  return out;
}

TEST_F(RenderPipelineTest, TemporariesAreReusedOnlyOnceReleased) {
  RenderTexture* a = RenderTexture::GetTemporary(64, 32);
  RenderTexture* b = RenderTexture::GetTemporary(64, 32, 0, engine::FilterMode::Point);
  EXPECT_NE(a, b);  // a taken target is never handed out twice
  EXPECT_EQ(b->GetFilterMode(), engine::FilterMode::Point);
  EXPECT_EQ(a->GetDepth(), 0);
  EXPECT_EQ(RenderTexture::GetTemporaryInUseCount(), 2);
  // Frees the target for reuse without destroying it, which is why the same pointer can come back
  // from a later request.
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(a);  // twice: ignored
  RenderTexture stray(64, 32);
  RenderTexture::ReleaseTemporary(&stray);  // not a temporary: ignored
  RenderTexture::ReleaseTemporary(nullptr);
  EXPECT_EQ(RenderTexture::GetTemporaryInUseCount(), 1);
  // Three of the requested properties matter here: width, height and depth. The next two requests
  // differ in depth or width, so they get other targets.
  EXPECT_EQ(RenderTexture::GetTemporary(64, 32), a);           // the free one of that size
  EXPECT_NE(RenderTexture::GetTemporary(64, 32, 24), a);       // another depth is another target
  EXPECT_NE(RenderTexture::GetTemporary(32, 32), a);
  EXPECT_THROW(RenderTexture::GetTemporary(0, 32), engine::ArgumentException);

  const auto takes = RenderRecord::GetSteps(RenderStepKind::GetTemporary);
  const auto releases = RenderRecord::GetSteps(RenderStepKind::ReleaseTemporary);
  // Five successful takes: a, b, a again, the one with depth 24 and the 32 wide one. The request
  // with width 0 threw and left no step, and the ignored releases left none either, so one release
  // remains.
  ASSERT_EQ(takes.size(), 5u);
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].destination, a->GetInstanceID());
  EXPECT_EQ(takes[1].filter, engine::FilterMode::Point);
  EXPECT_EQ(takes[3].depth, 24);

  // Many released at once: only a few free targets stay in the pool.
  std::vector<engine::Ref<RenderTexture>> many;
  // All of these are held at the same time, so none can be a reused one, and there are eight more
  // than the pool keeps once they are released.
  for (int i = 0; i < RenderTexture::kMaxFreeTemporaries + 8; ++i) many.emplace_back(RenderTexture::GetTemporary(8, 8));
  for (const auto& t : many) RenderTexture::ReleaseTemporary(t.Get());
  int free = 0;
  // A Ref turns false once its object is destroyed, so this counts the targets that outlived the
  // release.
  for (const auto& t : many) free += t ? 1 : 0;
  EXPECT_EQ(free, RenderTexture::kMaxFreeTemporaries);
  EXPECT_TRUE(many.back());   // the newest free ones are kept
  EXPECT_FALSE(many.front());  // the oldest surplus ones went
}

TEST_F(RenderPipelineTest, BlitKeepsItsMaterialAndPassAndCopiesThePixels) {
  RenderTexture source(2, 1), destination(4, 2);
  source.SetPixel32(1, 0, engine::Color32(255, 0, 0, 255));
  engine::Material material("Hidden/Blur");
  // Material and pass are recorded for this blit. The one after it passes neither, and is recorded
  // with material 0 and pass -1.
  engine::Graphics::Blit(source, destination, &material, 2);
  engine::Graphics::Blit(source, destination);
  const auto blits = RenderRecord::GetSteps(RenderStepKind::Blit);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].source, source.GetInstanceID());
  EXPECT_EQ(blits[0].destination, destination.GetInstanceID());
  EXPECT_EQ(blits[0].material, material.GetInstanceID());
  EXPECT_EQ(blits[0].shader, "Hidden/Blur");
  EXPECT_EQ(blits[0].pass, 2);
  // The step's size is that of the destination, 4x2, not of the 2x1 source.
  EXPECT_EQ(blits[0].width, 4);
  EXPECT_EQ(blits[0].height, 2);
  EXPECT_EQ(blits[1].material, 0);
  EXPECT_EQ(blits[1].pass, -1);
  // The copy stretches the source by nearest pixel: destination x = 3 reads source x = 3 * 2 / 4 =
  // 1, the red one, and x = 1 reads source x = 0, which was left clear.
  EXPECT_EQ(destination.GetPixel32(3, 1), engine::Color32(255, 0, 0, 255));
  EXPECT_EQ(destination.GetPixel32(1, 1), engine::Color32(0, 0, 0, 0));
}

TEST_F(RenderPipelineTest, TheRecordHoldsOneFrameAndIsBounded) {
  engine::Material material("Unlit");
  material.SetFloat("_Outside", 1.0f);  // no camera draws: not recorded
  {
    // Stands in for a drawing camera: sets are recorded while this object lives and stop when the
    // block ends.
    RenderRecord::PropertyScope scope;
    material.SetFloat("_A", 2.0f);
    // An integer set is recorded as SetFloat with value 3.0, and the numeric ID is turned back
    // into its name for the step.
    material.SetInt(engine::Shader::PropertyToID("_B"), 3);
    material.SetColor(engine::Color(1, 0, 0, 1));
    material.SetVector("_V", {1, 2, 3, 4});
  }
  EXPECT_EQ(Kinds(), (std::vector<RenderStepKind>{RenderStepKind::SetFloat, RenderStepKind::SetFloat,
                                                  RenderStepKind::SetColor, RenderStepKind::SetVector}));
  EXPECT_EQ(RenderRecord::GetSteps()[1].property, "_B");
  EXPECT_FLOAT_EQ(RenderRecord::GetSteps()[1].value, 3.0f);
  EXPECT_EQ(RenderRecord::GetSteps()[2].property, "_Color");
  // Being left out of the record does not stop the set itself; the material still holds the value.
  EXPECT_FLOAT_EQ(material.GetFloat("_Outside"), 1.0f);

  engine::Engine::RunFrame(1.0f / 30);  // a new frame's first step drops the old ones
  RenderTexture a(1, 1), b(1, 1);
  engine::Graphics::Blit(a, b);
  ASSERT_EQ(RenderRecord::GetSteps().size(), 1u);
  EXPECT_EQ(RenderRecord::GetSteps()[0].frame, 1);

  // One blit is already in this frame, so these bring the total to kMaxSteps + 6. The list stops
  // at kMaxSteps and the other 6 are only counted.
  for (std::size_t i = 0; i < RenderRecord::kMaxSteps + 5; ++i) engine::Graphics::Blit(a, b);
  EXPECT_EQ(RenderRecord::GetSteps().size(), RenderRecord::kMaxSteps);
  EXPECT_EQ(RenderRecord::GetDroppedCount(), 6);
}

// Destroys or disables another effect of the camera while the camera walks them.
class MeddlingEffect : public engine::Component, public engine::ImageEffect {
  KX_COMPONENT(MeddlingEffect)
 public:
  void OnRenderImage(RenderTexture& source, RenderTexture& destination) override {
    ++calls;
    // Each effect that runs leaves exactly one Blit step, so the number of blits tells how many
    // effects ran. The copy comes before the victim is touched.
    engine::Graphics::Blit(source, destination);
    if (victim != nullptr) {
      if (destroy) {
        engine::Object::Destroy(victim);
      } else {
        victim->SetEnabled(false);
      }
    }
  }
  // Not owned. Left null, the effect only copies, which is how the command buffer test uses it.
  engine::Component* victim = nullptr;
  bool destroy = false;
  int calls = 0;
};

TEST_F(RenderPipelineTest, EffectsSwitchedOffOrDestroyedByAnEarlierOneAreSkipped) {
  // Each round builds its own camera and renders it directly, so the camera left over from the
  // first round adds nothing to the second.
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disabled");
    Camera* camera = kxtest::Make<Camera>("camera");
    camera->SetTargetTexture(engine::Object::New<RenderTexture>(4, 4));
    auto* first = camera->GetGameObject()->AddComponent<MeddlingEffect>();
    auto* second = camera->GetGameObject()->AddComponent<MeddlingEffect>();
    first->victim = second;
    first->destroy = destroy;
    // Drops the steps of the previous round; without this the blit count below would include them.
    RenderRecord::Clear();
    camera->Render();
    EXPECT_EQ(first->calls, 1);
    // After the destroy round the pointer may no longer be valid, so its counter is read only when
    // the effect was disabled. The blit count covers both rounds.
    if (!destroy) EXPECT_EQ(second->calls, 0);
    EXPECT_EQ(RenderRecord::GetSteps(RenderStepKind::Blit).size(), 1u);
  }
}

TEST_F(RenderPipelineTest, CommandBuffersAreKeptByEventAndRunAroundTheEffects) {
  Camera* camera = kxtest::Make<Camera>("camera");
  camera->SetTargetTexture(engine::Object::New<RenderTexture>(4, 4));
  auto* quad = kxtest::Make<engine::MeshRenderer>("quad");
  auto* shared = engine::Object::New<engine::Material>("Glow");
  quad->SetSharedMaterial(shared);
  auto* own = engine::Object::New<engine::Material>("Overlay");
  auto* first = engine::Object::New<CommandBuffer>();
  // Draws with the given material and pass 1; the 0 before it is the submesh.
  first->DrawRenderer(quad, own, 0, 1);
  auto* second = engine::Object::New<CommandBuffer>();
  second->DrawRenderer(quad, nullptr);  // the renderer's own material when it runs
  // The refused call must add nothing to the buffer: the render below shows a single draw from it.
  EXPECT_THROW(second->DrawRenderer(nullptr, own), engine::ArgumentNullException);
  camera->AddCommandBuffer(CameraEvent::AfterImageEffects, first);
  camera->AddCommandBuffer(CameraEvent::AfterImageEffects, second);
  // The same buffer may be attached at more than one event. The count is of attachments, so two
  // buffers give 3.
  camera->AddCommandBuffer(CameraEvent::BeforeImageEffects, first);
  EXPECT_EQ(camera->GetCommandBuffers(CameraEvent::AfterImageEffects), (std::vector<CommandBuffer*>{first, second}));
  EXPECT_EQ(camera->GetCommandBufferCount(), 3);
  EXPECT_THROW(camera->AddCommandBuffer(CameraEvent::AfterImageEffects, nullptr), engine::ArgumentNullException);

  // With no victim set, this effect only adds a Blit, which marks where the effects ran between
  // the two events.
  camera->GetGameObject()->AddComponent<MeddlingEffect>();
  RenderRecord::Clear();
  camera->Render();
  // The first buffer draws before the effects, the effect blits, then the first and second buffers
  // draw in the order they were added.
  EXPECT_EQ(Kinds(), (std::vector<RenderStepKind>{RenderStepKind::CameraRender, RenderStepKind::DrawRenderer,
                                                  RenderStepKind::Blit, RenderStepKind::DrawRenderer,
                                                  RenderStepKind::DrawRenderer}));
  const auto draws = RenderRecord::GetSteps(RenderStepKind::DrawRenderer);
  // Index 0 is the first buffer's run before the effects, 1 its run after them, and 2 the second
  // buffer, whose null material was resolved to the renderer's shared one, with pass -1 by
  // default.
  EXPECT_EQ(draws[1].name, "quad");
  EXPECT_EQ(draws[1].shader, "Overlay");
  EXPECT_EQ(draws[1].pass, 1);
  EXPECT_EQ(draws[2].shader, "Glow");
  EXPECT_EQ(draws[2].pass, -1);

  // A copy of the camera has no buffers.
  Camera* copy = engine::Object::Instantiate(camera->GetGameObject())->GetComponent<Camera>();
  EXPECT_EQ(copy->GetCommandBufferCount(), 0);

  camera->RemoveCommandBuffer(CameraEvent::AfterImageEffects, first);  // only at that event
  EXPECT_EQ(camera->GetCommandBuffers(CameraEvent::AfterImageEffects), (std::vector<CommandBuffer*>{second}));
  EXPECT_EQ(camera->GetCommandBuffers(CameraEvent::BeforeImageEffects), (std::vector<CommandBuffer*>{first}));
  // It was the only buffer left at that event, so the list must become empty without a call to
  // remove it.
  engine::Object::DestroyImmediate(second);  // a destroyed buffer is no longer listed or run
  EXPECT_TRUE(camera->GetCommandBuffers(CameraEvent::AfterImageEffects).empty());
  camera->RemoveCommandBuffers(CameraEvent::BeforeImageEffects);
  EXPECT_EQ(camera->GetCommandBufferCount(), 0);
}

TEST_F(RenderPipelineTest, DeviceFactsQualityAndLightMapsAreResetWithTheEngine) {
  EXPECT_TRUE(engine::SystemInfo::SupportsImageEffects());
  // Any shader name counts as supported until it is marked otherwise; no shader has to be created
  // for the question.
  EXPECT_TRUE(engine::Shader::IsSupported("PostEffects/Anything"));
  engine::SystemInfo::SetSupportsImageEffects(false);
  engine::Shader::SetSupported("Hidden/Old", false);
  EXPECT_FALSE(engine::Shader::IsSupported("Hidden/Old"));
  EXPECT_TRUE(engine::Shader::IsSupported("Hidden/New"));

  // Kept as a starting point because earlier calls may have counted. The three calls below add
  // exactly 3, so clamped values count as sets too.
  const int sets = engine::QualitySettings::GetSetCount();
  engine::QualitySettings::SetQualityLevel(2);
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
  EXPECT_EQ(engine::QualitySettings::GetNames()[2], "Medium");
  // The highest level is 5, so 99 becomes 5 and -3 becomes 0.
  engine::QualitySettings::SetQualityLevel(99);  // clamped to the named levels
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 5);
  engine::QualitySettings::SetQualityLevel(-3);
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
  EXPECT_EQ(engine::QualitySettings::GetSetCount(), sets + 3);

  auto* light = engine::Object::New<engine::Texture2D>(2, 2);
  engine::LightmapSettings::SetLightmapsMode(engine::LightmapsMode::CombinedDirectional);
  engine::LightmapSettings::SetLightmaps({engine::LightmapData{light, nullptr, nullptr}});
  auto* renderer = kxtest::Make<engine::MeshRenderer>("lit");
  EXPECT_EQ(renderer->GetLightmapIndex(), -1);
  EXPECT_EQ(renderer->GetLightmapScaleOffset(), engine::Vector4(1, 1, 0, 0));
  renderer->SetLightmapIndex(0);
  renderer->SetLightmapScaleOffset({0.5f, 0.5f, 0.25f, 0});
  // Unlike a camera's command buffers, the light map index and its scale and offset do carry over
  // to a clone.
  auto* copy = engine::Object::Instantiate(renderer->GetGameObject())->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(copy->GetLightmapIndex(), 0);
  EXPECT_EQ(copy->GetLightmapScaleOffset(), engine::Vector4(0.5f, 0.5f, 0.25f, 0));

  // Taken and never released, so the count of targets in use is above zero before the reset and
  // the later check for 0 means something.
  RenderTexture::GetTemporary(4, 4);
  engine::Engine::Reset();
  EXPECT_TRUE(engine::SystemInfo::SupportsImageEffects());
  EXPECT_TRUE(engine::Shader::IsSupported("Hidden/Old"));
  // The level was 0 just before, so 5 shows that the default came back. The set count goes to 0,
  // not to the value kept in sets.
  EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 5);
  EXPECT_EQ(engine::QualitySettings::GetSetCount(), 0);
  EXPECT_EQ(engine::LightmapSettings::GetLightmapsMode(), engine::LightmapsMode::NonDirectional);
  EXPECT_TRUE(engine::LightmapSettings::GetLightmaps().empty());
  EXPECT_EQ(RenderTexture::GetTemporaryInUseCount(), 0);
  EXPECT_TRUE(RenderRecord::GetSteps().empty());
}

}  // namespace
