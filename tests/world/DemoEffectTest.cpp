// The demo's effects, read through the resource manager from the package the build packs: the
// warning marker templates by shape type and the effect models (lightning, weapon trail, hit spark)
// working inside effect objects.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EffectTestSupport.h"
#include "engine/render/LineRenderer.h"
#include "resources/ResourceManager.h"
#include "script/binding/LuaEnv.h"
#include "world/EffectWarningManager.h"
#include "world/KXEffectRester.h"
#include "world/KXWeaponTrail.h"
#include "world/SkillCircleAlert.h"

namespace {

using engine::GameObject;
using kx::ResourceManager;

// Lends the resource manager the built package for one test. SetUp sets the package path before
// initializing the manager, and TearDown goes the other way: effects are cleared while the manager
// still runs, then it is shut down, then the path is reset so that a later test starts without it.
class DemoEffectTest : public effecttest::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
#ifndef KX_DEMO_CONTENT_ZIP
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    ASSERT_TRUE(std::filesystem::is_regular_file(KX_DEMO_CONTENT_ZIP));
    ResourceManager::SetPackagePath(std::string(KX_DEMO_CONTENT_ZIP));
    ResourceManager::Initialize();
    EffectWarningManager::Clear();
    started = true;
#endif
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp skipped or failed an assertion. The flag is set
    // last in SetUp, so the resource manager is shut down only when it was brought up.
    if (started) {
      kx::EffectWarningManager::Clear();
      ResourceManager::Deinitialize();
      ResourceManager::SetPackagePath(std::nullopt);
    }
    EffectTest::TearDown();
  }
  static GameObject* Model(const std::string& name) {
    // Bundle and asset share the name: "lightning" is asset "lightning" of
    // effects/lightning.bundle. A failed load gives null, which the tests assert on. The caller
    // gets a copy, so moving or hiding it leaves the loaded template alone.
    auto* templ = ResourceManager::LoadAsset<GameObject>("effects/" + name + ".bundle", name);
    return templ != nullptr ? engine::Object::Instantiate(templ) : nullptr;
  }
  using EffectWarningManager = kx::EffectWarningManager;
  kx::lua::LuaEnv env;  // registers the effect components the templates name
  bool started = false;
};

TEST_F(DemoEffectTest, WarningTemplatesByShapeType) {
  // Shape 1 gets a life of one second and shape 4 gets -1, which sets no end. Only the template of
  // shape 4 carries a SkillCircleAlert.
  auto circle = EffectWarningManager::ShowWarning(1, 0, 0, 0, 2, 2, 1.0f);
  auto area = EffectWarningManager::ShowWarning(4, 0, 0, 0, 3, 1, -1.0f);
  ASSERT_NE(circle->GetInstance(), nullptr);
  ASSERT_NE(area->GetInstance(), nullptr);
  EXPECT_NE(circle->GetAnimation(), nullptr);
  EXPECT_NE(area->GetAnimation(), nullptr);
  EXPECT_NE(area->GetInstance()->GetComponentInChildren<kx::SkillCircleAlert>(), nullptr);
  EXPECT_EQ(circle->GetInstance()->GetComponentInChildren<kx::SkillCircleAlert>(), nullptr);
  // Ten frames of 0.1 s use up the circle's one second; the area is still running after the same
  // time.
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_TRUE(circle->IsComplete());
  EXPECT_FALSE(area->IsComplete());
}

TEST_F(DemoEffectTest, LightningModelLinksTwoEnds) {
  GameObject* model = Model("lightning");
  ASSERT_NE(model, nullptr);
  auto effect = kx::EffectManager::GetEffectObject(1, 1);
  effect->SetModel(model, 0);
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  a->GetTransform()->SetPosition({0, 6, 0});
  b->GetTransform()->SetPosition({10, 6, 0});
  // The model has to be set first, because the two ends are handed to the lightning found on it.
  effect->SetStartAndTarget(a, b);
  Frame(0.05f);
  EXPECT_EQ(model->GetComponent<engine::LineRenderer>()->GetPositionCount(), 17);
}

TEST_F(DemoEffectTest, BladeTrailBuildsARibbonAndHidesAtItsEnd) {
  GameObject* model = Model("blade_trail");
  ASSERT_NE(model, nullptr);
  auto* trail = model->GetComponentInChildren<kx::Kestrix::KXWeaponTrail>();
  ASSERT_NE(trail, nullptr);
  // The model moves one unit a frame, and each of the five frames leaves a section. A section has
  // two vertices, one for each edge of the ribbon, hence 10.
  for (int i = 0; i < 5; ++i) {
    model->GetTransform()->SetPosition({static_cast<float>(i), 1, 0});
    Frame(1.0f / 30.0f);
  }
  EXPECT_EQ(trail->GetSections().size(), 5u);
  EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 10);
  // Five frames have already used 0.17 s, so 45 more reach about 1.67 s, past the 1.5 s. The bound
  // ends the loop even if the model stays visible.
  for (int i = 0; i < 45 && model->IsActiveSelf(); ++i) Frame(1.0f / 30.0f);
  EXPECT_FALSE(model->IsActiveSelf());  // its rester hides it after 1.5 s
}

TEST_F(DemoEffectTest, HitSparkHasItsRester) {
  GameObject* model = Model("hit_spark");
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->GetComponent<kx::Kestrix::KXEffectRester>(), nullptr);
}

}  // namespace
