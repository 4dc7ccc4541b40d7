// The demo's overhead bar and damage number assets, read from the package the build packs: the
// bar asset has the sprites of the bar table and draws a bar, the damage asset its digits and
// curves, and a number flies its two seconds.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/UtilManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "resources/ResourceTestSupport.h"
#include "support/UiRootRig.h"
#include "world/DamageAsset.h"
#include "world/DamageManager.h"
#include "world/MUDAsset.h"
#include "world/MUDManager.h"

namespace {

using engine::GameObject;

// Here the package is copied into the data folder as main.zip instead of being named by path. The
// asset classes are registered and the file is in place before the resource manager is
// initialized, and the tagged camera and the UI root exist before UtilManager is asked for.
class DemoMudTest : public kxtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
#ifndef KX_DEMO_CONTENT_ZIP
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    kx::MUDAsset::Register();
    kx::DamageAsset::Register();
    GameObject* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    main->AddComponent<engine::Camera>();
    kxtest::BuildUiRoot();
    ASSERT_NE(kx::UtilManager::Instance(), nullptr);
    // copy_file does not create folders and throws when the target's folder is missing, so the
    // data folder is made first.
    std::filesystem::create_directories(DataFile(""));
    std::filesystem::copy_file(KX_DEMO_CONTENT_ZIP, DataFile("main.zip"));
    kx::ResourceManager::Initialize();
#endif
  }
  void TearDown() override {
    // Both managers keep their state in statics, so they are torn down here, before the base
    // fixture, and the next test builds its own meshes.
    kx::MUDManager::Destory();
    kx::DamageManager::Destory();
    ResourceTest::TearDown();
  }
};

TEST_F(DemoMudTest, BarAssetDrawsABar) {
  ASSERT_TRUE(kx::MUDManager::CheckFollow());
  kx::MUDAsset* asset = kx::MUDManager::GetMUDAsset();
  ASSERT_NE(asset, nullptr);
  ASSERT_EQ(asset->assets.size(), 22u);
  // Reports each missing sprite by its index instead of stopping at the first one.
  for (int i = 0; i < 22; ++i) EXPECT_NE(asset->GetSprite(i), nullptr) << i;
  EXPECT_NE(asset->GetMainTexture(), nullptr);
  // The bar is drawn with one texture, so a sprite has to be cut from that same texture for its
  // UVs to fit.
  EXPECT_EQ(asset->GetSprite(0)->GetTexture(), asset->GetMainTexture());
  EXPECT_EQ(asset->GetMaxMonsterMUDCount(), 100);
  EXPECT_EQ(asset->GetMaxBuildingCount(), 6);
  EXPECT_FLOAT_EQ(asset->GetHpEffectCurve().Evaluate(0.0f), 1.0f);
  GameObject* unit = GameObject::Create("unit");
  GameObject* tower = GameObject::Create("tower");
  kx::MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1, 0.5f, 0.0f, 1.0f, 42, 0, 5);
  kx::MUDManager::AddFollowBuilding(tower->GetTransform(), 3.0f, 2, 1.0f, -1.0f, 1.0f, 7, 305, 0);
  // The followers are only added above; the quads are read after a frame has run.
  engine::Engine::RunFrame(1.0f / 30);
  // A quad has four vertices, so r * 4 + 2 is the third vertex of quad r: 2 for the first, 30 for
  // the eighth. A UV other than (0, 0) there shows that the quad was given a sprite.
  for (int r = 0; r < 8; ++r) {
    EXPECT_NE(kx::MUDManager::GetMonsterMesh()->GetUV()[r * 4 + 2], engine::Vector2()) << r;
  }
  // Only these quads are expected to be filled for this building; 2, 3 and 6 are left out of the
  // check.
  for (int r : {0, 1, 4, 5, 7, 8, 9, 10}) {
    EXPECT_NE(kx::MUDManager::GetBuildingMesh()->GetUV()[r * 4 + 2], engine::Vector2()) << r;
  }
}

TEST_F(DemoMudTest, DamageAssetFliesANumber) {
  kx::DamageManager::ShowDamage(12345, 0, 0, 0, 1.0f, 1, 1, 1.0f);
  kx::DamageMesh* mesh = kx::DamageManager::GetDamageMesh();
  ASSERT_NE(mesh, nullptr);
  kx::DamageAsset* asset = mesh->GetDamageAsset();
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->ValueTypeCount(), 2);
  ASSERT_NE(kx::DamageManager::GetCurveAsset(), nullptr);
  EXPECT_EQ(kx::DamageManager::GetCurveAsset()->curvesPosition.size(), 2u);
  // 12345 has five digits and takes one quad for each. The UVs are there straight after
  // ShowDamage, with no frame run in between.
  for (int q = 0; q < 5; ++q) EXPECT_NE(mesh->GetUV()[q * 4 + 2], engine::Vector2()) << q;
  int frames = 0;
  // Steps of 0.125 s add up exactly in binary: sixteen make 2.0 s, and the number leaves the list
  // on the next one, the seventeenth. The limit of 100 keeps a number that never leaves from
  // hanging the test.
  while (!kx::DamageManager::FlyList().empty() && frames < 100) {
    engine::Engine::RunFrame(0.125f);
    ++frames;
  }
  EXPECT_EQ(frames, 17);
}

}  // namespace
