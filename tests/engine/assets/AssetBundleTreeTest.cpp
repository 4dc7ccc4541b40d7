// Templates and scenes from bundles: object trees of registered components, references inside the
// tree and to assets of the same or a dependency bundle, instantiation, scene loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/render/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "BundleTestSupport.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleBuilder;
using engine::Color32;
using engine::Engine;
using engine::GameObject;
using engine::LoadSceneMode;
using engine::LogType;
using engine::Object;
using engine::Ref;
using engine::SceneManager;
using engine::Sprite;
using engine::TextAsset;
using engine::Transform;
using kxtest::BundleProbe;
using Bytes = std::vector<std::uint8_t>;

// Paths in "$ref" start at the root of the tree, so "Body/Hand" reaches the grandchild and an
// empty path means the root itself. The child "Broken" holds exactly five entries that cannot be
// applied: one unknown class, one unknown field, text for the number m_speed, a missing asset and
// a missing object. The warning count expected in the first test depends on that number, so adding
// or removing a bad entry here must change it too.
constexpr const char* kHero = R"({
  "name": "Hero", "layer": 5, "tag": "Player", "localPosition": [1, 2, 3],
  "components": [{"class": "BundleProbe", "fields": {
      "m_speed": 2.5, "m_label": "hero", "m_offset": [1, 0, -1], "m_flag": true,
      "m_target": {"$ref": "Body/Hand", "component": "Transform"},
      "m_other": {"$ref": ""},
      "m_icon": {"$asset": "ui/icons/coin_sprite", "type": "Sprite"},
      "m_text": {"$asset": "heroes/lines.txt"},
      "m_prefab": {"$asset": "heroes/sword", "type": "GameObject"}}}],
  "children": [
    {"name": "Body", "children": [{"name": "Hand", "active": false, "localEulerAngles": [0, 90, 0]}]},
    {"name": "Broken", "components": [
        {"class": "NoSuchComponent"},
        {"class": "BundleProbe", "fields": {"m_nothing": 1, "m_speed": "fast", "m_icon": {"$asset": "missing"},
                                            "m_target": {"$ref": "Nowhere"}}}]}]})";

// Doubles as the target of the hero's m_prefab and as the template that is cloned after its bundle
// is unloaded, where the speed 9 identifies it.
constexpr const char* kSword = R"({"name": "Sword", "components": [{"class": "BundleProbe", "enabled": false,
                                    "fields": {"m_speed": 9}}]})";

// The first root points at the second, which comes later in the list, so its references can only
// be resolved once all roots exist. The sprite is given by its bare name here, whereas the hero
// uses the path.
constexpr const char* kArena = R"({"roots": [
  {"name": "Arena", "components": [{"class": "BundleProbe", "fields": {
      "m_speed": 4, "m_target": {"$ref": "Spawn/Point", "component": "Transform"}, "m_other": {"$ref": "Spawn"},
      "m_icon": {"$asset": "coin_sprite"}}}]},
  {"name": "Spawn", "active": false, "children": [{"name": "Point", "localPosition": [0, 0, 7]}]}]})";

// The sprite covers the whole 1x1 texture, the smallest content that still gives the other bundles
// an asset to refer to across bundles.
Bytes BuildCommon() {
  AssetBundleBuilder b("ui/common.bundle");
  b.AddTexture("ui/icons/coin.png", 1, 1, std::vector<Color32>{{1, 2, 3, 4}})
      .AddSprite("ui/icons/coin_sprite", "ui/icons/coin.png", {0, 0, 1, 1});
  return b.Build();
}

// The hero's m_icon names a sprite that is not added here, so it resolves only while the common
// bundle is loaded. The sword, the text and the shield belong to this bundle.
Bytes BuildHeroes() {
  AssetBundleBuilder b("ui/heroes.bundle");
  b.AddTemplate("heroes/hero.prefab", kHero)
      .AddTemplate("heroes/sword.prefab", kSword)
      .AddTemplate("heroes/Shield.prefab", R"({"localScale": [2, 2, 2]})")  // named by the asset
      .AddText("heroes/lines.txt", "hi");
  return b.Build();
}

// The order of the AddScene calls is the order in which the paths are expected back from
// GetAllScenePaths.
Bytes BuildScenes() {
  AssetBundleBuilder b("scenes/arena.bundle");
  b.AddScene("scenes/Arena.scene", kArena).AddScene("scenes/Hud.scene", R"({"roots": [{"name": "HudRoot"}]})");
  return b.Build();
}

// Keeps the common bundle loaded for each test, because both the hero template and the arena scene
// take their sprite from it.
class AssetBundleTreeTest : public kxtest::EngineTest {
 protected:
  // BundleProbe is registered before a test loads a template or scene, since the JSON names
  // component classes by string and an unregistered one would end up as a warning instead of a
  // component. A failed ASSERT here makes the test body be skipped.
  void SetUp() override {
    EngineTest::SetUp();
    BundleProbe::Register();
    common = AssetBundle::LoadFromMemory(BuildCommon());
    ASSERT_TRUE(common);
  }
  Ref<AssetBundle> common;
};

TEST_F(AssetBundleTreeTest, TemplateIsAnInactiveTreeWithFieldsAndReferences) {
  AssetBundle* heroes = AssetBundle::LoadFromMemory(BuildHeroes());
  ASSERT_NE(heroes, nullptr);
  GameObject* hero = heroes->LoadAsset<GameObject>("hero");
  ASSERT_NE(hero, nullptr);
  // Bare name and full path in another case give the same pointer, so repeated loads share one
  // template instead of building a second tree.
  EXPECT_EQ(heroes->LoadAsset<GameObject>("heroes/HERO.prefab"), hero);
  EXPECT_EQ(hero->GetName(), "Hero");
  // The root's own flag stays true although it has no parent. That lets a clone become active
  // without anyone switching it on, while the template itself counts as inactive.
  EXPECT_TRUE(hero->IsActiveSelf());
  EXPECT_FALSE(hero->IsActiveInHierarchy());
  EXPECT_EQ(hero->GetLayer(), 5);
  EXPECT_EQ(hero->GetTag(), "Player");
  EXPECT_FLOAT_EQ(hero->GetTransform()->GetLocalPosition().z, 3.0f);
  EXPECT_EQ(GameObject::Find("Hero"), nullptr);  // templates are not part of the world

  auto* probe = hero->GetComponent<BundleProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->m_awakeCount, 0);  // a template never awakes
  EXPECT_FLOAT_EQ(probe->m_speed, 2.5f);
  EXPECT_EQ(probe->m_label, "hero");
  EXPECT_FLOAT_EQ(probe->m_offset.z, -1.0f);
  EXPECT_TRUE(probe->m_flag);
  Transform* hand = hero->GetTransform()->Find("Body/Hand");
  ASSERT_NE(hand, nullptr);
  EXPECT_FALSE(hand->GetGameObject()->IsActiveSelf());
  EXPECT_NEAR(hand->GetLocalEulerAngles().y, 90.0f, 1e-3f);
  // With "component" the reference yields that component of the object found, here the Transform;
  // without it, as in m_other, it yields the GameObject.
  EXPECT_EQ(probe->m_target.Get(), hand);
  EXPECT_EQ(probe->m_other.Get(), hero);
  EXPECT_EQ(probe->m_icon.Get(), common->LoadAsset<Sprite>("coin_sprite"));  // from the dependency
  EXPECT_EQ(probe->m_text.Get(), heroes->LoadAsset<TextAsset>("lines"));     // from the same bundle
  GameObject* sword = heroes->LoadAsset<GameObject>("sword");
  EXPECT_EQ(probe->m_prefab.Get(), sword);
  EXPECT_FALSE(sword->GetComponent<BundleProbe>()->IsEnabled());
  EXPECT_EQ(heroes->LoadAsset<GameObject>("heroes/shield")->GetName(), "Shield");

  // What did not fit is reported against the template, and the rest is built.
  const std::string context = "template 'heroes/hero.prefab' of the asset bundle 'ui/heroes.bundle': ";
  // Four of the five warnings are matched by text below; the fifth, for the text value "fast" in
  // m_speed, is covered by this count alone.
  EXPECT_EQ(log.Count(LogType::Warning, context), 5);
  EXPECT_TRUE(log.Contains(context + "unknown component class 'NoSuchComponent' on 'Broken'"));
  EXPECT_TRUE(log.Contains(context + "unknown field 'm_nothing' of BundleProbe on 'Broken'"));
  EXPECT_TRUE(log.Contains(context + "field 'm_icon' of BundleProbe on 'Broken': no asset 'missing'"));
  EXPECT_TRUE(log.Contains(context + "field 'm_target' of BundleProbe on 'Broken': no object 'Nowhere' in the tree"));
  EXPECT_EQ(log.Count(LogType::Error), 0);
}

// Cloning splits references in two kinds: those that point into the template's tree are redirected
// to the matching object of the clone, and those that point at assets keep their target.
TEST_F(AssetBundleTreeTest, InstantiatedTemplatesAwakeWithRemappedReferences) {
  AssetBundle* heroes = AssetBundle::LoadFromMemory(BuildHeroes());
  ASSERT_NE(heroes, nullptr);
  GameObject* hero = heroes->LoadAsset<GameObject>("hero");
  ASSERT_NE(hero, nullptr);
  Ref<GameObject> clone = Object::Instantiate(hero);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->GetName(), "Hero(Clone)");
  EXPECT_TRUE(clone->IsActiveInHierarchy());
  EXPECT_EQ(clone->GetScene(), SceneManager::GetActiveScene());
  EXPECT_EQ(GameObject::Find("Hero(Clone)"), clone.Get());
  // The clone is a root, so its world position equals the template's localPosition [1, 2, 3],
  // hence y = 2.
  EXPECT_FLOAT_EQ(clone->GetTransform()->GetPosition().y, 2.0f);

  auto* probe = clone->GetComponent<BundleProbe>();
  EXPECT_EQ(probe->m_awakeCount, 1);
  // The probe's AtAwake values show that fields and references were already in place when the
  // clone awoke, so components may rely on them there.
  EXPECT_FLOAT_EQ(probe->m_speedAtAwake, 2.5f);
  EXPECT_TRUE(probe->m_targetAtAwake);
  EXPECT_EQ(probe->m_target.Get(), clone->GetTransform()->Find("Body/Hand"));  // inside the clone
  EXPECT_EQ(probe->m_other.Get(), clone.Get());
  EXPECT_EQ(probe->m_icon.Get(), common->LoadAsset<Sprite>("coin_sprite"));  // assets are shared
  EXPECT_EQ(probe->m_prefab.Get(), heroes->LoadAsset<GameObject>("sword"));
  EXPECT_EQ(hero->GetComponent<BundleProbe>()->m_awakeCount, 0);

  // A single scene load takes the clone but not the template.
  SceneManager::RegisterBuiltInScene("other", [] {});
  // The default mode is Single, which destroys the objects of the scenes it replaces. The template
  // belongs to no scene and is therefore left alone.
  SceneManager::LoadScene("other");
  EXPECT_FALSE(clone);
  ASSERT_TRUE(Object::IsAlive(hero));
  Ref<GameObject> second = Object::Instantiate(hero);
  EXPECT_TRUE(second);

  // Unloading with its objects takes the templates; their clones stay.
  Ref<GameObject> heroRef = hero;
  // The Ref is taken before the unload because the raw hero pointer must not be used afterwards,
  // while a Ref simply turns false once its object is destroyed.
  heroes->Unload(true);
  EXPECT_FALSE(heroRef);
  EXPECT_TRUE(second);
  EXPECT_EQ(second->GetComponent<BundleProbe>()->m_prefab.Get(), nullptr);  // the sword went too
}

// Passing false drops the bundle but not what was already loaded from it. The sword is loaded
// first for that reason, and cloning it still works afterwards.
TEST_F(AssetBundleTreeTest, TemplatesSurviveAnUnloadThatKeepsObjects) {
  AssetBundle* heroes = AssetBundle::LoadFromMemory(BuildHeroes());
  Ref<GameObject> sword = heroes->LoadAsset<GameObject>("sword");
  heroes->Unload(false);
  ASSERT_TRUE(sword);
  EXPECT_EQ(Object::Instantiate(sword.Get())->GetComponent<BundleProbe>()->m_speed, 9.0f);
}

TEST_F(AssetBundleTreeTest, ScenesLoadSingleAndAdditiveByPathOrName) {
  AssetBundle* scenes = AssetBundle::LoadFromMemory(BuildScenes());
  ASSERT_NE(scenes, nullptr);
  EXPECT_TRUE(scenes->IsStreamedSceneAssetBundle());
  EXPECT_EQ(scenes->GetAllScenePaths(), (std::vector<std::string>{"scenes/Arena.scene", "scenes/Hud.scene"}));
  EXPECT_TRUE(scenes->GetAllAssetNames().empty());
  // A bundle of scenes serves no assets: the request returns null and logs one error, even though
  // "Arena" does exist as a scene.
  EXPECT_EQ(scenes->LoadAsset("Arena"), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "holds scenes"), 1);

  // Lives in the scene that the next load replaces, so its death shows that a scene from a bundle
  // follows the same Single rule as a built-in one.
  GameObject* leftover = GameObject::Create("leftover");
  const engine::Scene arena = SceneManager::LoadScene("Arena");
  EXPECT_EQ(arena.GetName(), "Arena");
  EXPECT_FALSE(Object::IsAlive(leftover));
  const std::vector<GameObject*> roots = arena.GetRootGameObjects();
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->GetName(), "Arena");
  EXPECT_FALSE(roots[1]->IsActiveSelf());
  auto* probe = roots[0]->GetComponent<BundleProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->m_awakeCount, 1);
  EXPECT_FLOAT_EQ(probe->m_speedAtAwake, 4.0f);
  EXPECT_TRUE(probe->m_targetAtAwake);  // a reference across roots, linked before anything awoke
  // Point sits under the inactive Spawn, yet the reference to it is linked; z = 7 comes from its
  // localPosition in the scene's JSON.
  EXPECT_FLOAT_EQ(probe->m_target->GetLocalPosition().z, 7.0f);
  EXPECT_EQ(probe->m_other.Get(), roots[1]);
  EXPECT_EQ(probe->m_icon.Get(), common->LoadAsset<Sprite>("coin_sprite"));

  // A path without its extension and in another case also finds the scene. The arena stays active,
  // since an additive load does not change the active scene.
  const engine::Scene hud = SceneManager::LoadScene("scenes/hud", LoadSceneMode::Additive);
  EXPECT_EQ(SceneManager::SceneCount(), 2);
  EXPECT_EQ(SceneManager::GetActiveScene(), arena);
  ASSERT_EQ(hud.RootCount(), 1);
  EXPECT_NE(GameObject::Find("HudRoot"), nullptr);

  // Asynchronously, with progress; by the full path in another case.
  engine::AsyncOperation* op = SceneManager::LoadSceneAsync("SCENES/HUD.SCENE", LoadSceneMode::Single);
  // Nothing moves until a frame runs: progress is 0 at the call, 0.9 after the first frame, and
  // the second frame finishes the load.
  EXPECT_FLOAT_EQ(op->Progress(), 0.0f);
  Engine::RunFrame(0.016f);
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_FALSE(op->IsDone());
  Engine::RunFrame(0.016f);
  EXPECT_TRUE(op->IsDone());
  // Two scenes were open before, the arena and the first hud. The Single load replaces both, so
  // the HudRoot found below is a newly built one.
  EXPECT_EQ(SceneManager::SceneCount(), 1);
  EXPECT_EQ(GameObject::Find("Arena"), nullptr);
  EXPECT_NE(GameObject::Find("HudRoot"), nullptr);

  // Once the bundle is gone its scenes are unknown.
  scenes->Unload(false);
  EXPECT_THROW(SceneManager::LoadScene("Arena"), engine::ArgumentException);
}

// The payload is valid JSON of 12 bytes, but "roots" is a number where a list is needed. Loading
// the bundle still succeeds; the damage shows when the scene is loaded, which gives an empty scene
// and one error instead of an exception.
TEST_F(AssetBundleTreeTest, ADamagedSceneLoadsEmptyWithAnError) {
  std::string toc = R"({"name": "bad.scenes", "scenes": [{"path": "broken.scene", "offset": OFF, "size": 12}]})";
  // The payload follows the header and the table of contents, so its offset depends on the table's
  // own length. The placeholder OFF has three characters and is replaced by a three-digit number,
  // which keeps that length, 87, unchanged and the computed offset correct.
  toc.replace(toc.find("OFF"), 3, std::to_string(engine::AssetBundleFile::kHeaderSize + toc.size()));  // 3 digits
  ASSERT_NE(AssetBundle::LoadFromMemory(kxtest::ComposeBundle(toc, R"({"roots": 1})")), nullptr);
  const engine::Scene scene = SceneManager::LoadScene("broken", LoadSceneMode::Additive);
  EXPECT_EQ(scene.RootCount(), 0);
  EXPECT_EQ(log.Count(LogType::Error, "The scene 'broken.scene' of the asset bundle 'bad.scenes' is damaged"), 1);
}

}  // namespace
