// The demo's entity templates, read from the package the build packs: each model has the animator
// states and bind points the entity expects, and walks, attacks and dies as an entity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "support/DemoBundle.h"

namespace {

using engine::GameObject;
using entitytest::EntityTest;

// Opens the entity bundle for each test and closes it before the base fixture goes down. After a
// skip TearDown still runs, with the bundle pointer at its initial null.
class DemoEntityTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
#ifndef KX_DEMO_CONTENT_ZIP
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    bundle = kxtest::OpenDemoBundle(KX_DEMO_CONTENT_ZIP, "entities.bundle");
    ASSERT_NE(bundle, nullptr);
#endif
  }
  void TearDown() override {
    kxtest::CloseDemoBundle(bundle);
    EntityTest::TearDown();
  }
  engine::AssetBundle* bundle = nullptr;
};

TEST_F(DemoEntityTest, UnitTemplatesWalkAttackAndDie) {
  // Collects the ids of all three units over the whole loop, so the check below looks at the last
  // entry rather than at the size.
  std::vector<int> dead;
  kx::EntityManager::SetDeadActionOverCallBack([&](int id) { dead.push_back(id); });
  int id = 0;
  for (const char* name : {"soldier", "archer", "tower"}) {
    SCOPED_TRACE(name);
    auto* templ = bundle->LoadAsset<GameObject>(std::string("entities/") + name + ".template");
    ASSERT_NE(templ, nullptr);
    GameObject* model = engine::Object::Instantiate(templ);
    auto* animator = model->GetComponent<engine::Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->GetRuntimeAnimatorController(), nullptr);
    // The states are looked up by name hash on layer 0, the layer the attack is read from later.
    for (const char* state : {"appear", "idle", "walk", "attack", "attack_9", "hurt", "dead", "lose"}) {
      EXPECT_TRUE(animator->HasState(0, engine::Animator::StringToHash(state))) << state;
    }
    auto e = kx::EntityManager::Get(++id);
    e->SetEntityModel(model, name, 1);
    e->SetAnimator(model);
    for (int i = 0; i < 8; ++i) {
      // Null is passed as the fallback. A result equal to the model's own root counts as a missing
      // bind point, so each of the eight indices must lead to some other transform.
      EXPECT_NE(e->GetBindPointByIndex(i, nullptr), model->GetTransform()) << i;
    }
    e->PlayAppear();
    e->StartRushMovement();
    // Twelve frames need not finish the walk; the check only asks that the unit has left x = 0
    // towards 2.
    e->MoveTo(engine::Vector3(2, 0, 0), 300);
    for (int i = 0; i < 12; ++i) Frame();
    EXPECT_GT(e->GetPosition().x, 0.0f);
    // The action index counts from zero and the state names from one, so 3 plays "attack_4". One
    // frame is run before the animator is asked for its current state.
    e->PlayAttackAction(3);
    Frame();
    EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("attack_4"));
    e->PlayDeadAction();
    // The callback comes when the dying action is over, not when it is asked for, so twenty frames
    // are run to let it play out.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_FALSE(dead.empty());
    EXPECT_EQ(dead.back(), id);
  }
}

}  // namespace
