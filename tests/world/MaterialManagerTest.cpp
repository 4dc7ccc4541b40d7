// Material variants: ids, sharing between models of one asset, the camp rules, the dead-building
// variants, the per-renderer property access and the delayed model show.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/SystemInfo.h"
#include "support/TestSupport.h"
#include "world/BuildingDeadMaterial.h"
#include "world/MaterialManager.h"
#include "world/MaterialObject.h"
#include "world/ModelProcessAsset.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Material;
using engine::MeshRenderer;
using engine::SkinnedMeshRenderer;
using kx::MaterialManager;

// Type 0 leaves "_ShaderType" unset, which stands for a material that the manager must not touch.
Material* MakeMaterial(int shaderType) {
  Material* m = engine::Object::New<Material>("Unit");
  if (shaderType != 0) m->SetInt("_ShaderType", shaderType);
  return m;
}

// A model with one skinned renderer on a child, sharing `material`.
GameObject* MakeUnit(Material* material, const char* name = "unit") {
  GameObject* root = GameObject::Create(name);
  GameObject* body = GameObject::Create("body");
  body->GetTransform()->SetParent(root->GetTransform());
  body->AddComponent<SkinnedMeshRenderer>()->SetSharedMaterial(material);
  return root;
}

// Reads the shared material and searches hidden children too. Comparing the returned pointers
// therefore tells whether two models share one variant or a model still has its asset's material.
Material* SkinMaterial(GameObject* model) {
  return model->GetComponentInChildren<SkinnedMeshRenderer>(true)->GetSharedMaterial().Get();
}

class MaterialManagerTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The manager's tables are static and outlive a test. They are emptied before the colours are
    // set, because Destory removes colours as well and a camp colour already present would not be
    // replaced.
    MaterialManager::Destory();
    MaterialManager::SetCampColor(1, 255, 0, 0);
    MaterialManager::SetCampColor(2, 0, 0, 255);
    // State colour 5 is green; camps 1 and 2 above are red and blue. The expected colours in the
    // tests follow from these three.
    MaterialManager::SetModelColor(5, 0, 255, 0);
  }
  void TearDown() override {
    MaterialManager::Destory();
    EngineTest::TearDown();
  }
};

TEST_F(MaterialManagerTest, CampKeepsItsFirstColourAndStateColoursAreReplaced) {
  // Camp 1 is already red, so this blue is ignored, both here and in the table for dead buildings,
  // which SetCampColor fills too. Channels from 0 to 255 become 0 to 1.
  MaterialManager::SetCampColor(1, 0, 0, 255);
  EXPECT_EQ(MaterialManager::Colors().at(1), Color(1, 0, 0, 1));
  EXPECT_EQ(kx::BuildingDeadMaterial::Colors().at(1), Color(1, 0, 0, 1));
  // A state colour has no such rule: green becomes yellow.
  MaterialManager::SetModelColor(5, 255, 255, 0);
  EXPECT_EQ(MaterialManager::Colors().at(5), Color(1, 1, 0, 1));
}

TEST_F(MaterialManagerTest, VariantIdKeywordsAndColoursAndSharing) {
  Material* base = MakeMaterial(MaterialManager::MonsterType);
  GameObject* a = MakeUnit(base, "a");
  GameObject* b = MakeUnit(base, "b");
  MaterialManager::UpdateMonsterMaterial("orc", a, 2, 5, 200);
  MaterialManager::UpdateMonsterMaterial("orc", b, 2, 5, 200);

  // The type fills the low digits, the state colour counts in thousands and the camp in ten
  // millions: 200 + 5000 + 20000000 = 20005200. Variants are stored under the asset name and this
  // id, so both must match for models to share one.
  const int id = 200 + 5 * 1000 + 2 * 10000000;
  EXPECT_EQ(MaterialManager::GetMaterialID(2, 5, 200), id);
  const kx::MaterialVo* vo = MaterialManager::GetMatVo("orc", id);
  ASSERT_NE(vo, nullptr);
  Material* variant = vo->material.Get();
  EXPECT_NE(variant, base);
  EXPECT_EQ(SkinMaterial(a), variant);
  EXPECT_EQ(SkinMaterial(b), variant);  // shared, not copied again
  EXPECT_EQ(MaterialManager::Materials().at("orc").size(), 1u);
  // Type 200 turns on HURT. The camp colour goes to "_MaskColor" and the state colour to
  // "_EffectColor".
  EXPECT_TRUE(variant->IsKeywordEnabled("HURT"));
  EXPECT_FALSE(variant->IsKeywordEnabled("SELECT"));
  EXPECT_EQ(variant->GetColor("_MaskColor"), Color(0, 0, 1, 1));
  EXPECT_EQ(variant->GetColor("_EffectColor"), Color(0, 1, 0, 1));
  EXPECT_FALSE(base->IsKeywordEnabled("HURT"));  // the asset's own material is untouched
}

TEST_F(MaterialManagerTest, TypesAndShaderTypes) {
  struct Case {
    int shaderType, camp, stateColor, type;
    int expectedId;  // -1: untouched
    const char* keyword;
    bool whiteEffect;
  };
  // The state colour is 0 in every row, meaning none, so the id shows only camp and type: camp 1
  // with type 100 gives 10000100. The id is built from the corrected camp, so camp 7 ends at
  // 20000000 and a building of camp 2 at 10000000.
  const Case cases[] = {
      {MaterialManager::MonsterType, 1, 0, 100, 10000100, "SELECT", false},
      {MaterialManager::MonsterType, 1, 0, 1000, 10001000, nullptr, true},
      {MaterialManager::MonsterType, 2, 0, 2000, 20002000, nullptr, true},
      {MaterialManager::MonsterType, 1, 0, 0, 10000000, nullptr, false},
      // A building always uses camp 1.
      {MaterialManager::BuildingType, 2, 0, 0, 10000000, nullptr, false},
      // Camp above 2 on a monster: camp 2.
      {MaterialManager::MonsterType, 7, 0, 0, 20000000, nullptr, false},
      {MaterialManager::MonsterShowType, 1, 0, 0, -1, nullptr, false},
      {0, 1, 0, 0, -1, nullptr, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // A new asset name for each row keeps a variant cached by an earlier row from being picked up
    // here.
    const std::string asset = "asset" + std::to_string(n++);
    Material* base = MakeMaterial(c.shaderType);
    GameObject* model = MakeUnit(base);
    MaterialManager::UpdateMonsterMaterial(asset, model, c.camp, c.stateColor, c.type);
    Material* now = SkinMaterial(model);
    // For the untouched rows there is no variant to look up; the renderer must still hold the very
    // same material.
    if (c.expectedId < 0) {
      EXPECT_EQ(now, base);
      continue;
    }
    const kx::MaterialVo* vo = MaterialManager::GetMatVo(asset, c.expectedId);
    ASSERT_NE(vo, nullptr);
    EXPECT_EQ(now, vo->material.Get());
    if (c.keyword != nullptr) {
      EXPECT_TRUE(now->IsKeywordEnabled(c.keyword));
    }
    // With no state colour, only types 1000 and 2000 write "_EffectColor", so for the other rows
    // the property must not exist at all.
    EXPECT_EQ(now->HasProperty("_EffectColor"), c.whiteEffect);
    if (c.whiteEffect) {
      EXPECT_EQ(now->GetColor("_EffectColor"), Color(1, 1, 1, 1));
    }
  }
  // The line names the camp as it was passed in, 7, not the 2 that is used in its place.
  EXPECT_TRUE(log.Contains("camp异常  7"));
}

TEST_F(MaterialManagerTest, NewVariantsCopyThePlainVariantOfTheAsset) {
  Material* base = MakeMaterial(MaterialManager::MonsterType);
  base->SetFloat("_Gloss", 0.25f);
  GameObject* model = MakeUnit(base);
  MaterialManager::UpdateMonsterMaterial("orc", model, 1, 0, 0);
  Material* plain = SkinMaterial(model);
  // The asset's material has 0.25 and the plain variant now has 0.75, so the value found in later
  // variants tells which of the two they were copied from.
  plain->SetFloat("_Gloss", 0.75f);  // marks the plain variant
  MaterialManager::UpdateMonsterMaterial("orc", model, 1, 0, 100);
  Material* selected = SkinMaterial(model);
  // Hurt after selected: still copied from the plain variant, so no SELECT carried over.
  MaterialManager::UpdateMonsterMaterial("orc", model, 1, 0, 200);
  Material* hurt = SkinMaterial(model);
  EXPECT_FLOAT_EQ(selected->GetFloat("_Gloss"), 0.75f);
  EXPECT_FLOAT_EQ(hurt->GetFloat("_Gloss"), 0.75f);
  EXPECT_FALSE(hurt->IsKeywordEnabled("SELECT"));
}

TEST_F(MaterialManagerTest, MissingColourFailsAndCachesNothing) {
  Material* base = MakeMaterial(MaterialManager::MonsterType);
  GameObject* model = MakeUnit(base);
  // No colour was set for state 9. The lookup throws before the renderer is given anything, so the
  // model keeps its material.
  EXPECT_THROW(MaterialManager::UpdateMonsterMaterial("orc", model, 1, 9, 0), engine::KeyNotFoundException);
  // Now the camp colours are gone as well, so even a plain variant of camp 1 fails.
  MaterialManager::Destory();
  EXPECT_THROW(MaterialManager::UpdateMonsterMaterial("orc", model, 1, 0, 0), engine::KeyNotFoundException);
  EXPECT_EQ(SkinMaterial(model), base);
  EXPECT_EQ(MaterialManager::GetMatVo("orc", 10000000), nullptr);
  // The ids the two failed calls would have used: 10009000 with state colour 9, and 10000000
  // without one.
  EXPECT_EQ(MaterialManager::GetMatVo("orc", 10009000), nullptr);
}

TEST_F(MaterialManagerTest, BuildingUsesFirstActiveSkinThenEveryMeshRenderer) {
  Material* base = MakeMaterial(MaterialManager::BuildingType);
  GameObject* tower = GameObject::Create("tower");
  GameObject* hiddenSkin = GameObject::Create("hiddenSkin");
  hiddenSkin->GetTransform()->SetParent(tower->GetTransform());
  hiddenSkin->AddComponent<SkinnedMeshRenderer>()->SetSharedMaterial(base);
  // A hidden skinned renderer does not count as the building's skin, so the update goes on to the
  // mesh renderers.
  hiddenSkin->SetActive(false);
  GameObject* part = GameObject::Create("part");
  part->GetTransform()->SetParent(tower->GetTransform());
  part->AddComponent<MeshRenderer>()->SetSharedMaterial(base);
  GameObject* hiddenPart = GameObject::Create("hiddenPart");
  hiddenPart->GetTransform()->SetParent(tower->GetTransform());
  hiddenPart->AddComponent<MeshRenderer>()->SetSharedMaterial(base);
  hiddenPart->SetActive(false);

  // Camp 2 is passed, but a building is always given camp 1, hence the id 10000000 below.
  MaterialManager::UpdateBuildingMaterial("tower", tower, 2, 0, 0);
  Material* variant = MaterialManager::GetMatVo("tower", 10000000)->material.Get();
  EXPECT_EQ(hiddenSkin->GetComponent<SkinnedMeshRenderer>()->GetSharedMaterial().Get(), base);
  EXPECT_EQ(part->GetComponent<MeshRenderer>()->GetSharedMaterial().Get(), variant);
  // Unlike the skin, a mesh renderer gets the variant even while its object is hidden, so a part
  // shown later already looks right.
  EXPECT_EQ(hiddenPart->GetComponent<MeshRenderer>()->GetSharedMaterial().Get(), variant);
}

TEST_F(MaterialManagerTest, DeadBuildingVariantPerCamp) {
  Material* base = MakeMaterial(MaterialManager::BuildingType);
  auto makeTower = [base] {
    GameObject* t = GameObject::Create("tower");
    t->AddComponent<MeshRenderer>()->SetSharedMaterial(base);
    return t;
  };
  GameObject* a = makeTower();
  GameObject* b = makeTower();
  GameObject* c = makeTower();
  // Dead buildings keep the camp they are given, where UpdateBuildingMaterial would turn 2 into 1:
  // this tower's mask is blue, and the one of camp 1 is red.
  MaterialManager::UpdateBuildingDeadMaterial("tower", a, 2);
  MaterialManager::UpdateBuildingDeadMaterial("tower", b, 2);
  MaterialManager::UpdateBuildingDeadMaterial("tower", c, 1);
  Material* deadA = a->GetComponent<MeshRenderer>()->GetSharedMaterial().Get();
  EXPECT_NE(deadA, base);
  EXPECT_EQ(b->GetComponent<MeshRenderer>()->GetSharedMaterial().Get(), deadA);
  EXPECT_EQ(deadA->GetColor("_MaskColor"), Color(0, 0, 1, 1));
  EXPECT_EQ(c->GetComponent<MeshRenderer>()->GetSharedMaterial()->GetColor("_MaskColor"), Color(1, 0, 0, 1));
  // Three towers but two camps: variants are kept per asset and camp, and the second tower reused
  // the first one's.
  EXPECT_EQ(kx::BuildingDeadMaterial::Materials().at("tower").size(), 2u);

  // Without "_ShaderType" nothing changes.
  Material* plain = MakeMaterial(0);
  GameObject* d = GameObject::Create("d");
  d->AddComponent<MeshRenderer>()->SetSharedMaterial(plain);
  MaterialManager::UpdateBuildingDeadMaterial("other", d, 1);
  EXPECT_EQ(d->GetComponent<MeshRenderer>()->GetSharedMaterial().Get(), plain);
}

TEST_F(MaterialManagerTest, DestoryForgetsColoursAndVariants) {
  Material* base = MakeMaterial(MaterialManager::MonsterType);
  GameObject* model = MakeUnit(base);
  MaterialManager::UpdateMonsterMaterial("orc", model, 1, 0, 0);
  // The count is taken before Destory because clearing the tables must not change it, even though
  // the variants are no longer listed.
  const int count = MaterialManager::MaterialCount();
  MaterialManager::Destory();
  EXPECT_TRUE(MaterialManager::Colors().empty());
  EXPECT_TRUE(MaterialManager::Materials().empty());
  EXPECT_TRUE(kx::BuildingDeadMaterial::Colors().empty());
  EXPECT_EQ(MaterialManager::MaterialCount(), count);
  EXPECT_NE(SkinMaterial(model), nullptr);  // the renderer keeps what it was given
  MaterialManager::SetCampColor(1, 0, 255, 0);  // a camp may be set again after Destory
  EXPECT_EQ(MaterialManager::Colors().at(1), Color(0, 1, 0, 1));
}

class MaterialObjectTest : public kxtest::EngineTest {
 protected:
  void TearDown() override {
    // The switch is global and one test turns it off, so it is put back for the tests that follow.
    engine::SystemInfo::SetSupportsInstancing(true);
    EngineTest::TearDown();
  }
  // An object whose renderer shares `shared`; the component is added after the renderer.
  template <class T>
  T* Make(Material* shared, bool sharedMode = false) {
    GameObject* go = GameObject::Create("mo");
    go->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
    // On an inactive object the component does not wake when it is added. That leaves time to set
    // its fields, which it then finds in place when the object is activated.
    go->SetActive(false);  // fields first, then wake
    T* mo = go->AddComponent<T>();
    // sharedMode has an effect only for the Kestrix type; for other types it is ignored.
    if constexpr (std::is_same_v<T, kx::Kestrix::MaterialObject>) mo->m_isSharedMaterial = sharedMode;
    go->SetActive(true);
    return mo;
  }
};

TEST_F(MaterialObjectTest, InstancingWritesTheBlockAndShowsAtFlush) {
  Material* shared = engine::Object::New<Material>("m");
  // Instancing needs this flag on the material and support from the device; the next test takes
  // the second away.
  shared->SetEnableInstancing(true);
  auto* mo = Make<kx::Kestrix::MaterialObject>(shared);
  const int alpha = engine::Shader::PropertyToID("_Alpha");
  const int tint = engine::Shader::PropertyToID("_Tint");
  ASSERT_TRUE(mo->IsInstancing());
  mo->SetFloat(alpha, 0.5f);
  mo->SetColor(tint, Color(1, 0.5f, 0, 1));
  // Values can be read back before Flush, although the renderer has no block yet. Only Flush hands
  // them over, so a change without it stays invisible on screen.
  EXPECT_FLOAT_EQ(mo->GetFloat(alpha), 0.5f);
  EXPECT_EQ(mo->GetColor(tint), Color(1, 0.5f, 0, 1));
  auto* renderer = mo->GetComponent<MeshRenderer>();
  EXPECT_FALSE(renderer->HasPropertyBlock());
  mo->Flush();
  engine::MaterialPropertyBlock block;
  renderer->GetPropertyBlock(block);
  EXPECT_FLOAT_EQ(block.GetFloat(alpha), 0.5f);
  // Per-object values go to the block alone; written to the shared material, they would show on
  // every renderer using it.
  EXPECT_FALSE(shared->HasProperty(alpha));
}

TEST_F(MaterialObjectTest, MaterialModeEditsOwnOrSharedMaterial) {
  const int alpha = engine::Shader::PropertyToID("_Alpha");
  Material* shared = engine::Object::New<Material>("m");
  shared->SetEnableInstancing(true);
  // Set before Make, so that it already holds when the component wakes.
  engine::SystemInfo::SetSupportsInstancing(false);  // instancing needs the device too

  auto* own = Make<kx::MaterialObject>(shared);
  EXPECT_FALSE(own->IsInstancing());
  own->SetFloat(alpha, 0.25f);
  own->Flush();
  EXPECT_FLOAT_EQ(own->GetFloat(alpha), 0.25f);
  // By default the component edits a copy of its own, and the material it was given stays as it
  // was.
  EXPECT_FALSE(shared->HasProperty(alpha));
  EXPECT_NE(own->GetMaterial(), shared);

  auto* sharing = Make<kx::Kestrix::MaterialObject>(shared, true);
  // In shared mode the write lands in the given material at once, with no Flush, and so reaches
  // everything else that uses it. The colour's four channels are read back as the vector (1, 2, 3,
  // 4).
  sharing->SetVector(alpha + 0, Color(1, 2, 3, 4));
  EXPECT_EQ(sharing->GetMaterial(), shared);
  EXPECT_EQ(shared->GetVector(alpha), engine::Vector4(1, 2, 3, 4));
}

TEST_F(MaterialObjectTest, WithoutRendererReadsDefaults) {
  GameObject* go = GameObject::Create("bare");
  auto* mo = go->AddComponent<kx::MaterialObject>();
  const int id = engine::Shader::PropertyToID("_X");
  // With no renderer there is nowhere to keep the value, so the write is dropped without an error.
  // Reads then give 0, opaque black and the zero vector.
  mo->SetFloat(id, 3.0f);
  EXPECT_EQ(mo->GetFloat(id), 0.0f);
  EXPECT_EQ(mo->GetColor(id), Color(0, 0, 0, 1));
  EXPECT_EQ(mo->GetVector(id), engine::Vector4());
}

class ModelProcessAssetTest : public kxtest::EngineTest {};

TEST_F(ModelProcessAssetTest, HidesAtStartAndShowsLaterWithTheState) {
  // With a state name the model is shown once the time is up; with an empty one it stays hidden.
  // In both cases the component ends up disabled.
  for (const char* state : {"appear", ""}) {
    SCOPED_TRACE(state);
    GameObject* go = GameObject::Create("model");
    go->AddComponent<engine::Animator>();
    go->SetActive(false);
    auto* asset = go->AddComponent<kx::ModelProcessAsset>();
    asset->m_time = 1.5f;
    asset->m_statename = state;
    go->SetActive(true);
    kxtest::Frame();  // start: hidden
    EXPECT_FALSE(go->IsActiveSelf());
    // Counted from the frame that hid the model, not from its creation.
    const double shown = engine::Time::GetTime() + 1.5;
    // Steps for as long as the next frame would still end before the due time. At 30 frames a
    // second, 1.5 seconds is 45 frames, so the model is checked as hidden for 44 of them; the 1e-6
    // keeps rounding from adding one more.
    while (engine::Time::GetTime() + 1.0 / 30 < shown - 1e-6) {
      kxtest::Frame();
      ASSERT_FALSE(go->IsActiveSelf());
    }
    // A few frames to spare, so the test does not depend on the exact frame in which the model is
    // shown.
    for (int i = 0; i < 3; ++i) kxtest::Frame();
    EXPECT_EQ(go->IsActiveSelf(), *state != '\0');
    EXPECT_FALSE(asset->IsEnabled());
  }
}

TEST_F(ModelProcessAssetTest, WithoutAnimatorDisablesItself) {
  GameObject* go = GameObject::Create("model");
  auto* asset = go->AddComponent<kx::ModelProcessAsset>();
  // The first frame runs the component's start. Finding no animator, it switches itself off before
  // hiding anything, so the model stays visible.
  kxtest::Frame();
  EXPECT_FALSE(asset->IsEnabled());
  EXPECT_TRUE(go->IsActiveSelf());
}

}  // namespace
