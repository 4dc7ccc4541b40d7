// One entity: the animator request queue, the animation front, facing, scale, the hurt flash and
// materials, bind points, building rules and the move sound on the walk clip.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "EntityTestSupport.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Time.h"
#include "world/EntityAnimationEventReceiver.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using entitytest::EntityTest;
using kx::EntityManager;
using kx::EntityObject;

using EntityObjectTest = EntityTest;

// Drives entities through the engine's frame loop and reads the results back from their model:
// animator state and parameters, transforms, layers and materials. Dressed hands out a live entity
// whose model uses the fixture's shared controller, and Frame steps time by 1/30 s unless told
// otherwise. Queued requests, turns, eased scales and the hurt flash need frames to pass before
// they are checked, while direct calls are checked at once. The sound player and the cell locator
// are static hooks that outlive an entity, so an installed one has to be taken out again. IsState
// needs an animator, since it dereferences it, and looks at layer 0, the one layer the test
// controller has.
bool IsState(const EntityObject& e, const char* name) {
  return e.GetAnimator()->GetCurrentAnimatorStateInfo(0).IsName(name);
}

TEST_F(EntityObjectTest, RequestsWaitForAUsableAnimatorAndRunOldestFirst) {
  auto e = Dressed(1);
  GameObject* model = e->GetModel();
  // An inactive model makes its animator unusable, so the calls below are queued instead of run.
  model->SetActive(false);
  e->PlayMoveAction();
  e->PlayAttackAction(2);
  e->PlayAttackAction(9);   // outside 0..8: nothing, not even queued
  e->PlayAttackAction(-1);
  e->PlayHurtAction();
  e->PlayIdleAction();
  // Six calls, four entries: move, attack 2, hurt and idle. The two attacks out of range left
  // nothing behind.
  EXPECT_EQ(e->DelayedAnimatorOpCount(), 4u);
  Frame();
  EXPECT_EQ(e->DelayedAnimatorOpCount(), 4u);  // still unusable
  model->SetActive(true);
  Frame();
  EXPECT_EQ(e->DelayedAnimatorOpCount(), 0u);
  // The index is one less than the number in the state's name: 2 plays "attack_3". The top index,
  // 8, gives "attack_9", the last attack state of the test controller.
  EXPECT_EQ(e->GetAttackAction(), "attack_3");
  // The hurt and idle requests ran after the attack but did not leave its state: they work through
  // parameters, and the test controller defines no transitions.
  EXPECT_TRUE(IsState(*e, "attack_3"));
  EXPECT_FALSE(e->GetAnimator()->GetBool("walk"));  // the idle request came last
}

TEST_F(EntityObjectTest, QueueIsBounded) {
  auto e = Dressed(1);
  e->GetModel()->SetActive(false);
  // Ten requests more than the limit: the surplus must not grow the queue while the model stays
  // hidden.
  for (std::size_t i = 0; i < EntityObject::kMaxDelayedAnimatorOps + 10; ++i) e->PlayIdleAction();
  EXPECT_EQ(e->DelayedAnimatorOpCount(), EntityObject::kMaxDelayedAnimatorOps);
}

TEST_F(EntityObjectTest, AnimationFront) {
  auto e = Dressed(1);
  e->PlayAppear();
  EXPECT_TRUE(IsState(*e, "appear"));
  e->PlayMoveAction();  // fires "appear" once, walks
  EXPECT_TRUE(e->GetAnimator()->GetBool("walk"));
  e->UpdateAnimatorSpeed(2.5f);
  EXPECT_FLOAT_EQ(e->GetAnimator()->GetSpeed(), 2.5f);
  e->PlayHurtAction();  // speed 1 for the trigger, then back
  EXPECT_FLOAT_EQ(e->GetAnimatorSpeed(), 2.5f);
  // An attack plays at normal speed, so the 2.5 set for walking must not carry over to it.
  e->PlayAttackAction();
  EXPECT_FLOAT_EQ(e->GetAnimator()->GetSpeed(), 1.0f);
  EXPECT_TRUE(IsState(*e, "attack"));
  EXPECT_EQ(e->GetAttackAction(), "attack");
  // Stopping shows as speed 0 on the animator, and continuing brings it back to 1, the speed the
  // attack had left.
  e->StopAnimatior();
  EXPECT_FLOAT_EQ(e->GetAnimator()->GetSpeed(), 0.0f);
  e->ContinueAnimatior();
  EXPECT_FLOAT_EQ(e->GetAnimator()->GetSpeed(), 1.0f);
  e->PlayLoseAction();
  EXPECT_TRUE(IsState(*e, "lose"));
  e->ResetAnimatior();
  EXPECT_EQ(e->GetAnimator(), nullptr);
  // Without an animator the direct plays do nothing.
  e->PlayDeadAction();
  e->PlayAppear();
  // A death that found no animator to play on does not mark the entity dead either.
  EXPECT_FALSE(e->IsDead());
}

TEST_F(EntityObjectTest, FacingAndRotation) {
  // The second argument is the facing: 1 looks along +x and 2 along -x.
  auto e = Dressed(1, 1);
  engine::Transform* model = e->GetModel()->GetTransform();
  EXPECT_NEAR(model->GetForward().x, 1.0f, 1e-5f);
  e->SetDirection(2);
  EXPECT_NEAR(model->GetForward().x, -1.0f, 1e-5f);
  // The stored value again: no re-orienting, even after the model was turned.
  model->SetRotation(engine::Quaternion::Identity());
  e->SetDirection(2);
  // Identity looks along +z. Had the repeated call oriented the model again, z would be 0 and x
  // would be -1.
  EXPECT_NEAR(model->GetForward().z, 1.0f, 1e-5f);

  // With false the turn is spread over frames, so IsRotating is true straight after the call and
  // the model comes round later.
  e->SetOrient(Vector3(0, 0, -1), false);
  EXPECT_TRUE(e->IsRotating());
  // The limit of 200 frames, about 6.7 s, turns a rotation that does not settle into a failed
  // check instead of an endless loop.
  for (int i = 0; i < 200 && e->IsRotating(); ++i) Frame();
  EXPECT_FALSE(e->IsRotating());
  EXPECT_NEAR(model->GetForward().z, -1.0f, 1e-5f);
  e->SetOrient(Vector3(0, 5, 0), true);  // no horizontal part: nothing
  e->SetOrient(Vector3(), true);
  EXPECT_NEAR(model->GetForward().z, -1.0f, 1e-5f);

  e->SetPosition(1, 0, 1);
  e->SetAttackDir(4, 5);  // along (3, 0, 4)
  // From (1, 1) to cell coordinates (4, 5) is (3, 4) with length 5, so the unit forward is (3/5,
  // 4/5).
  EXPECT_NEAR(model->GetForward().x, 0.6f, 1e-5f);
  EXPECT_NEAR(model->GetForward().z, 0.8f, 1e-5f);
  e->SetRotationY(90.0f);
  EXPECT_NEAR(e->GetRotationY(), 90.0f, 1e-3f);
}

TEST_F(EntityObjectTest, ScaleEasesTowardsTheTarget) {
  auto e = Dressed(1);
  engine::Transform* model = e->GetModel()->GetTransform();
  // With true the scale is applied at once. This 2 is also the base that the next factor
  // multiplies, 2 * 1.5 = 3, and the value the reset returns to.
  e->SetLocalScale(2.0f, true);
  EXPECT_FLOAT_EQ(model->GetLocalScale().x, 2.0f);
  e->SetLocalScale(1.5f, false);  // target 3
  Frame();
  const float first = model->GetLocalScale().x;
  EXPECT_GT(first, 2.0f);
  EXPECT_LT(first, 3.0f);
  // 300 frames are 10 s, long enough for the easing to close in on 3. The comparison keeps a
  // tolerance because the scale approaches its target in steps.
  for (int i = 0; i < 300; ++i) Frame();
  EXPECT_NEAR(model->GetLocalScale().x, 3.0f, 1e-3f);
  e->SetExpired(true);
  Frame();  // the reset puts the default scale back
  EXPECT_FLOAT_EQ(model->GetLocalScale().x, 2.0f);
}

TEST_F(EntityObjectTest, HurtFlashAndSelection) {
  auto e = Dressed(1, 2, "orc");
  e->UpdateMaterial(0, 0);
  e->Hurt();
  EXPECT_EQ(e->GetMaterialType(), 200);
  // The lookup key adds the material type to a multiple of ten million: 200 + 20000000 = 20000200
  // during the flash, and 20000000 once the type is back at 0.
  const kx::MaterialVo* hurt = kx::MaterialManager::GetMatVo("orc", 200 + 2 * 10000000);
  ASSERT_NE(hurt, nullptr);
  auto* skin = e->GetModel()->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
  // Comparing the pointers shows that the renderer uses the manager's own material, not a copy
  // made for this entity.
  EXPECT_EQ(skin->GetSharedMaterial().Get(), hurt->material.Get());
  Frame(0.05f);
  EXPECT_TRUE(e->IsHurt());
  // The flash is still on at 0.05 s and over at 0.05 + 0.06 = 0.11 s, so its length lies between
  // the two.
  Frame(0.06f);
  EXPECT_FALSE(e->IsHurt());
  EXPECT_EQ(e->GetMaterialType(), 0);
  EXPECT_EQ(skin->GetSharedMaterial().Get(), kx::MaterialManager::GetMatVo("orc", 20000000)->material.Get());

  e->UpdateMaterial(-1, 100);
  e->UpdateMaterial(-1, 200);  // a selected entity keeps its selection during the flash
  EXPECT_EQ(e->GetMaterialType(), 100);
}

TEST_F(EntityObjectTest, BindPoints) {
  auto e = Dressed(1);
  e->SetPosition(10, 0, 20);
  engine::Transform* model = e->GetModel()->GetTransform();
  float x = 0, y = 0, z = 0;
  e->GetBindPointXYZ("", nullptr, x, y, z);
  EXPECT_EQ(Vector3(x, y, z), Vector3(10, 0, 20));
  engine::Transform* t = nullptr;
  e->GetBindPointAndXYZ("", nullptr, t, x, y, z);
  EXPECT_EQ(t, model);
  EXPECT_EQ(Vector3(x, y, z), Vector3(10, 0, 20));
  e->GetBindPointAndXYZ("body/eff_body", nullptr, t, x, y, z);
  EXPECT_EQ(t->GetGameObject()->GetName(), "eff_body");
  EXPECT_EQ(Vector3(x, y, z), Vector3(0, 1, 0));  // an offset from the entity
  // This form returns world coordinates: the entity's (10, 0, 20) plus the point's local (0, 2,
  // 0). The form that also returns the transform gave the offset alone.
  e->GetBindPointXYZ("eff_buff", nullptr, x, y, z);
  EXPECT_EQ(Vector3(x, y, z), Vector3(10, 2, 20));
  // A deep name is not searched: the path is needed.
  EXPECT_EQ(e->GetBindPoint("eff_body", nullptr), model);
  EXPECT_EQ(e->GetBindPoint("nothing", nullptr), model);
  EXPECT_EQ(e->GetBindPointByIndex(2, nullptr)->GetGameObject()->GetName(), "eff_buff");
  // There are eight bind points, so -1 and 8 lie just outside the valid indices 0 to 7. A bad
  // index falls back to the model and the entity's position.
  for (int bad : {-1, 8, 1000}) {
    EXPECT_EQ(e->GetBindPointByIndex(bad, nullptr), model);
    // On the first pass t still holds the eff_body transform from above, so finding the model
    // there shows that the fallback writes the output.
    e->GetBindPointAndXYZByIndex(bad, nullptr, t, x, y, z);
    EXPECT_EQ(t, model);
    e->GetBindPointXYZByIndex(bad, nullptr, x, y, z);
    EXPECT_EQ(Vector3(x, y, z), Vector3(10, 0, 20));
  }
  // Under another target; not found there: the model.
  GameObject* other = GameObject::Create("other");
  GameObject* point = GameObject::Create("eff_01");
  point->GetTransform()->SetParent(other->GetTransform(), false);
  EXPECT_EQ(e->GetBindPoint("eff_01", other), point->GetTransform());
  EXPECT_EQ(e->GetBindPoint("eff_wand", other), model);
}

TEST_F(EntityObjectTest, BuildingsDoNotMove) {
  auto e = Dressed(1);
  e->SetEntityType(static_cast<int>(kx::EntityTypes::Building));
  e->StartRushMovement();
  e->MoveTo(Vector3(5, 0, 0), 100);
  EXPECT_FALSE(e->HasMoveRequest());
  // The two messages differ by the 0, which tells the refused movement apart from the line
  // PlayMoveAction logs below.
  EXPECT_EQ(log.Count(engine::LogType::Error, "塔移动了0~~~~~~~~~~~~~"), 1);
  e->PlayMoveAction();  // logged, and still animates
  EXPECT_EQ(log.Count(engine::LogType::Error, "塔移动了~~~~~~~~~~~~~"), 1);
  EXPECT_TRUE(e->GetAnimator()->GetBool("walk"));
  e->PlayIdleAction();  // a building keeps walking
  EXPECT_TRUE(e->GetAnimator()->GetBool("walk"));
}

TEST_F(EntityObjectTest, ModelLayersShadowAndReset) {
  auto* shadowTemplate = GameObject::Create("Shadow");
  shadowTemplate->SetActive(false);
  engine::BuiltinResources::Add("Shadow", [shadowTemplate] { return shadowTemplate; });
  // Switched on before Dressed, since the shadow is expected as soon as the entity is dressed. The
  // fixture's SetUp switches it off again for the next test.
  EntityManager::ENTITY_SHADOW = true;
  auto e = Dressed(1);
  ASSERT_NE(e->GetShadow(), nullptr);
  EXPECT_EQ(e->GetShadow()->GetTransform()->GetParent(), e->GetContainer());
  EXPECT_EQ(e->GetShadow()->GetLayer(), EntityObject::Layer_Shadow);
  GameObject* model = e->GetModel();
  EXPECT_EQ(model->GetLayer(), EntityObject::Layer_Npc);
  // The layer has to reach the children too, because the renderer sits on the "body" child and not
  // on the root.
  EXPECT_EQ(model->GetTransform()->GetChild(0)->GetGameObject()->GetLayer(), EntityObject::Layer_Npc);
  ASSERT_NE(e->GetReceiver(), nullptr);
  EXPECT_EQ(e->GetReceiver()->GetEntityObject(), e);
  // Activated first, so that the inactive shadow found after Reset is the work of Reset.
  e->GetShadow()->SetActive(true);
  e->Reset();
  EXPECT_EQ(model->GetLayer(), EntityObject::Layer_Hide);
  EXPECT_EQ(e->GetShadow()->GetLayer(), EntityObject::Layer_Hide);
  EXPECT_FALSE(e->GetShadow()->IsActiveSelf());
  EXPECT_EQ(e->GetReceiver(), nullptr);
  // The receiver component stays on the model and loses its link to the entity, so a late
  // animation event cannot reach an entity that was reset.
  EXPECT_EQ(model->GetComponent<kx::EntityAnimationEventReceiver>()->GetEntityObject(), nullptr);
  EXPECT_EQ(e->GetAnimator(), nullptr);
  engine::BuiltinResources::Remove("Shadow");
}

TEST_F(EntityObjectTest, WalkClipEventIsAddedOnceAndPlaysTheMoveSound) {
  std::vector<std::pair<int, GameObject*>> played;
  // The player holds the local vector by reference. TearDown installs an empty player, so this one
  // does not last into another test.
  EntityObject::SetMoveAudioPlayer([&](int id, GameObject* obj) { played.emplace_back(id, obj); });
  auto a = Dressed(1);
  auto b = Dressed(2);  // same controller, same clips
  a->SetMoveAudioCfg(0, 300.0f);  // no sound id: no event
  engine::AnimationClip* walk = nullptr;
  for (engine::AnimationClip* clip : controller->GetAnimationClips()) {
    if (clip->GetName() == "unit_walk") walk = clip;
  }
  ASSERT_NE(walk, nullptr);
  EXPECT_TRUE(walk->GetEvents().empty());
  // The delay is given in milliseconds and stored in seconds: 300 becomes 0.3.
  a->SetMoveAudioCfg(7, 300.0f);
  // The shared clip already carries the event added for a, so b's 100 ms is not added and the time
  // stays 0.3 s.
  b->SetMoveAudioCfg(8, 100.0f);
  ASSERT_EQ(walk->GetEvents().size(), 1u);
  EXPECT_FLOAT_EQ(walk->GetEvents()[0].time, 0.3f);
  EXPECT_EQ(walk->GetEvents()[0].functionName, "PlayMoveAudio");
  EXPECT_FLOAT_EQ(walk->GetEvents()[0].floatParameter, 0.3f);

  a->PlayMoveAction();
  // Twelve frames are 0.4 s: past the event at 0.3 s and short of the clip's end at 0.8 s.
  for (int i = 0; i < 12; ++i) Frame();  // past 0.3 s into the walk
  ASSERT_FALSE(played.empty());
  // The event on the shared clip carries no sound id of its own that is checked here; the id 7 is
  // the one set on a, the entity that walks.
  EXPECT_EQ(played[0].first, 7);
  EXPECT_EQ(played[0].second, a->GetContainer()->GetGameObject());

  // A clip that already carries an event gets none.
  auto* withEvent = entitytest::MakeUnitController(true);
  // Dressed by hand, because Dressed would use the fixture's controller, whose walk clip had no
  // event to begin with.
  auto c = EntityManager::Get(3);
  GameObject* model = entitytest::MakeUnitModel(withEvent);
  c->SetEntityModel(model, "unit", 1);
  c->SetAnimator(model);
  c->SetMoveAudioCfg(9, 200.0f);
  for (engine::AnimationClip* clip : withEvent->GetAnimationClips()) {
    if (clip->GetName() == "unit_walk") {
      // The one event is the "Footstep" the clip was built with; a second would mean the move
      // sound had been added beside it.
      EXPECT_EQ(clip->GetEvents().size(), 1u);
    }
  }
}

TEST_F(EntityObjectTest, PositionForms) {
  auto e = Dressed(1);
  e->SetPosition(1, 2, 3);
  // The form with two numbers sets x and z and keeps the height, here 2. Teleport below keeps the
  // 7 from SetY in the same way.
  e->SetPosition(4, 5);
  EXPECT_EQ(e->GetPosition(), Vector3(4, 2, 5));
  e->SetY(7);
  e->Teleport(8, 9);
  float x, y, z;
  e->GetXYZ(x, y, z);
  EXPECT_EQ(Vector3(x, y, z), Vector3(8, 7, 9));
  int cx = 0, cz = 0;
  // A made-up rule of ten cells a unit: (8, 9) gives (80, 90), numbers that can be traced to this
  // hook.
  EntityObject::SetCellLocator([](float px, float pz, int& outX, int& outZ) {
    outX = static_cast<int>(px) * 10;
    outZ = static_cast<int>(pz) * 10;
  });
  e->GetNodeXZ(cx, cz);
  // Taken out before the checks, since the locator is static and the fixture's TearDown does not
  // clear it.
  EntityObject::SetCellLocator({});
  EXPECT_EQ(cx, 80);
  EXPECT_EQ(cz, 90);
}

}  // namespace
