// The entity pool and the frame walk: last in first out, reuse with the old model, the drop at the
// pool's capacity, the walk order with entities handed out mid-walk, the dead callback, protected
// callbacks and the refused nested walk.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "EntityTestSupport.h"
#include "script/binding/LuaEnv.h"

namespace {

using entitytest::EntityTest;
using kx::EntityManager;
using kx::EntityObject;

using EntityManagerTest = EntityTest;

// The three expire in one walk and enter the pool in walk order a, b, c, so they come back as c,
// b, a. Recycling clears the ID and the expired flag but leaves the model attached.
TEST_F(EntityManagerTest, PoolIsLastInFirstOutAndKeepsTheOldModel) {
  auto a = Dressed(1);
  auto b = Dressed(2);
  auto c = kx::EntityManager::Get(3);
  engine::GameObject* bModel = b->GetModel();
  a->SetExpired(true);
  b->SetExpired(true);
  c->SetExpired(true);  // never given a model
  EntityManager::UpdateEntities();
  ASSERT_EQ(EntityManager::Pool().size(), 3u);
  EXPECT_TRUE(EntityManager::ActiveEntitys().empty());
  EXPECT_FALSE(c->GetExpired());
  EXPECT_EQ(c->GetID(), 0);

  // c was on top of the pool although it has no model; Get does not look for a dressed entity.
  EXPECT_EQ(EntityManager::Get(7), c);
  auto again = EntityManager::Get(8);
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->GetID(), 8);
  EXPECT_FALSE(again->GetExpired());
  // The old model is still under the container but on the hidden layer, so a reused entity does
  // not show its former look before it is dressed again.
  ASSERT_EQ(again->GetModel(), bModel);
  EXPECT_EQ(bModel->GetTransform()->GetParent(), again->GetContainer());
  EXPECT_EQ(bModel->GetLayer(), EntityObject::Layer_Hide);
  EXPECT_EQ(again->GetDirection(), -1);
  EXPECT_EQ(EntityManager::Get(9), a);
  EXPECT_NE(EntityManager::Get(10), a);  // pool empty: a new one
  // Four are in use: the three recycled ones and the new one made for ID 10.
  EXPECT_EQ(EntityManager::ActiveEntitys().size(), 4u);
}

TEST_F(EntityManagerTest, ContainerIsBuiltUnderTheManager) {
  auto e = EntityManager::Get(1);
  engine::Transform* container = e->GetContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetGameObject()->GetName(), "entityContainer");
  EXPECT_EQ(container->GetGameObject()->GetLayer(), EntityObject::Layer_Npc);
  EXPECT_EQ(container->GetParent(), EntityManager::Instance()->GetTransform());
  // A new entity has no movement mode until one of the Start calls selects it.
  EXPECT_EQ(e->GetMovementController().CurrentMode(), kx::MovementMode::Invalid);
}

TEST_F(EntityManagerTest, FullPoolDropsWithTheLineAndTheScriptHandleStaysHarmless) {
  std::vector<std::shared_ptr<EntityObject>> all;
  // One more than the 500 the pool holds. The walk recycles in order, so the last entity is the
  // one that finds the pool full.
  for (int i = 0; i < 501; ++i) all.push_back(EntityManager::Get(i + 1));
  for (auto& e : all) e->SetExpired(true);
  EntityManager::UpdateEntities();
  EXPECT_EQ(EntityManager::Pool().size(), 500u);
  EXPECT_EQ(log.Count(engine::LogType::Error, "ProcessExpiredEntity  more..."), 1);
  std::shared_ptr<EntityObject> dropped = all.back();
  // Releases the other handles, leaving the dropped entity alive through this test's own pointer.
  all.clear();
  // Dropped, yet still valid for whoever holds it.
  dropped->SetPosition(1.0f, 2.0f);
  // No movement mode was started, so the request has nothing to carry it out and x stays at 1
  // after the update.
  dropped->MoveTo(3.0f, 4.0f, 100);
  dropped->Update();
  dropped->PlayMoveAction();
  EXPECT_FLOAT_EQ(dropped->GetPosition().x, 1.0f);
}

// A capacity of 0 makes the first expiry a drop, after which the script's global is what holds the
// entity.
TEST_F(EntityManagerTest, DroppedEntityHeldByAScriptStaysUsable) {
  kx::lua::LuaEnv env;
  env.DoString(R"(
    EntityManager.ENTITY_POOL_SIZE = 0
    held = EntityManager.Get(42)
    held.Expired = true
  )");
  EntityManager::UpdateEntities();
  EXPECT_TRUE(EntityManager::ActiveEntitys().empty());
  EXPECT_TRUE(EntityManager::Pool().empty());
  EXPECT_TRUE(log.Contains("ProcessExpiredEntity  more..."));
  const auto results = env.DoString(R"(
    held:SetPosition(5, 6)
    held:MoveTo(1, 2, 300)
    held:PlayAttackAction(3)
    local x, y, z = held:GetXYZ()
    return x, z, held.ID
  )");
  // SetPosition with two arguments sets x and z, the ground plane. ID reads 0 rather than 42
  // because an entity is reset even when the pool does not take it.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_DOUBLE_EQ(results[0].ToDouble(), 5.0);
  EXPECT_DOUBLE_EQ(results[1].ToDouble(), 6.0);
  EXPECT_EQ(results[2].ToDouble(), 0);
}

TEST_F(EntityManagerTest, WalkVisitsInOrderAndHandsOutMidWalkForTheNextFrame) {
  std::vector<int> called;
  std::shared_ptr<EntityObject> late;
  auto callback = [&](int id) {
    called.push_back(id);
    if (!late) {
      // Handed out during the walk, once, as late is then set. The move request serves as a probe:
      // it stays pending until the entity is first stepped.
      late = EntityManager::Get(99);
      late->StartRushMovement();
      late->MoveTo(engine::Vector3(1, 0, 0), 100);
    }
  };
  EntityManager::SetDeadActionOverCallBack(callback);
  std::vector<std::shared_ptr<EntityObject>> entities;
  for (int id = 1; id <= 3; ++id) {
    entities.push_back(Dressed(id));
    entities.back()->PlayDeadAction();
  }
  // Past the end of the 0.5 s death.
  for (int i = 0; i < 20; ++i) Frame();
  ASSERT_GE(called.size(), 3u);
  // The callback repeats each frame after a death ends, so called holds more than three entries;
  // the first three show the order within one walk.
  EXPECT_EQ((std::vector<int>(called.begin(), called.begin() + 3)), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(late);
  // New entities are appended to the active list, behind those being walked.
  EXPECT_EQ(EntityManager::ActiveEntitys().back(), late);

  // Straight after the walk that handed it out, it has not been stepped yet.
  EntityManager::Clear();
  EntityManager::SetDeadActionOverCallBack(callback);
  late.reset();
  called.clear();
  std::vector<std::shared_ptr<EntityObject>> again{Dressed(1)};
  again.back()->PlayDeadAction();
  for (int i = 0; i < 16; ++i) Frame();  // the death reaches its end
  called.clear();
  // Emptying late makes the callback hand out another entity in the single walk below, so its
  // request can be checked right after that walk.
  late.reset();
  EntityManager::UpdateEntities();
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->HasMoveRequest());
  // The second walk includes the new entity and takes up its request.
  EntityManager::UpdateEntities();
  EXPECT_FALSE(late->HasMoveRequest());
}

TEST_F(EntityManagerTest, DeadCallbackFiresEveryFrameFromTheEndOfTheDeath) {
  std::vector<int> called;
  EntityManager::SetDeadActionOverCallBack([&](int id) { called.push_back(id); });
  auto e = Dressed(5);
  e->PlayDeadAction();
  EXPECT_TRUE(e->IsDead());
  int frames = 0;
  // The limit of 60 frames turns a callback that never comes into a failed check instead of an
  // endless loop.
  while (called.empty() && frames < 60) {
    Frame(0.1f);
    ++frames;
  }
  // Played from the frame after the call: 0.5 s at 0.1 s a frame.
  EXPECT_NEAR(frames, 6, 1);
  Frame(0.1f);
  Frame(0.1f);
  // One call from the loop and one from each of the two frames after it.
  EXPECT_EQ(called, (std::vector<int>{5, 5, 5}));
  // A new animator clears the death.
  e->SetAnimator(e->GetModel());
  Frame(0.1f);
  EXPECT_EQ(called.size(), 3u);
  // No callback set: nothing to call.
  EntityManager::SetDeadActionOverCallBack({});
  // Called directly with an empty callback, which must be skipped: invoking an empty std::function
  // would throw.
  EntityManager::DeadComplete(e);
}

TEST_F(EntityManagerTest, FailingCallbackIsLoggedAndTheWalkGoesOn) {
  std::vector<int> called;
  EntityManager::SetDeadActionOverCallBack([&](int id) {
    called.push_back(id);
    if (id == 1) throw std::runtime_error("script failed");
  });
  auto a = Dressed(1);
  auto b = Dressed(2);
  a->PlayDeadAction();
  b->PlayDeadAction();
  // Stops after the first frame that produced a call, so finding both IDs proves that entity 2 was
  // still reached in the very walk where entity 1's callback threw.
  for (int i = 0; i < 20 && called.empty(); ++i) Frame(0.1f);
  EXPECT_EQ(called, (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.Contains("script failed"));
}

TEST_F(EntityManagerTest, ScriptCallbackErrorIsLoggedAndTheWalkGoesOn) {
  kx::lua::LuaEnv env;
  // seen is a global so that the later DoString calls can read it. The ID is stored before the
  // error is raised, so the failing call is counted too.
  env.DoString(R"(
    seen = {}
    EntityManager.DeadActionOverCallBack = function(id)
      seen[#seen + 1] = id
      if id == 1 then error("boom in script") end
    end
  )");
  auto a = Dressed(1);
  auto b = Dressed(2);
  a->PlayDeadAction();
  b->PlayDeadAction();
  // Polls the script's table each frame and stops once the callback has run, which keeps the count
  // at one call per entity.
  for (int i = 0; i < 20 && env.DoString("return #seen")[0].ToDouble() == 0; ++i) Frame(0.1f);
  const auto seen = env.DoString("return #seen, seen[1], seen[2]");
  EXPECT_EQ(seen[0].ToDouble(), 2);
  // The results are indexed from 0 in C++: the count first, then seen[1] and seen[2]. The last
  // must be entity 2.
  EXPECT_EQ(seen[2].ToDouble(), 2);
  EXPECT_TRUE(log.Contains("boom in script"));
}

TEST_F(EntityManagerTest, EntityStepFromItsOwnCallbackIsRefused) {
  int calls = 0;
  std::shared_ptr<EntityObject> e = Dressed(1);
  EntityManager::SetDeadActionOverCallBack([&](int) {
    ++calls;
    e->Update();  // would call back again without end
  });
  e->PlayDeadAction();
  for (int i = 0; i < 20 && calls == 0; ++i) Frame(0.1f);
  // The loop ends with the frame of the first call, so a second count could come only from the
  // nested Update.
  EXPECT_EQ(calls, 1);
}

TEST_F(EntityManagerTest, NestedWalkFromACallbackIsRefused) {
  int nested = 0;
  // Takes no part in the death; it is used afterwards to tell whether a walk really ran.
  auto mover = Dressed(2);
  EntityManager::SetDeadActionOverCallBack([&](int) {
    ++nested;
    EntityManager::UpdateEntities();  // refused: the outer walk is under way
  });
  auto a = Dressed(1);
  a->PlayDeadAction();
  for (int i = 0; i < 20 && nested == 0; ++i) Frame(0.1f);
  // Had the inner walk run, it would have stepped the dead entity again and raised the count above
  // one.
  EXPECT_EQ(nested, 1);
  // The flag was cleared: a walk after the frame runs.
  mover->StartRushMovement();
  mover->MoveTo(engine::Vector3(1, 0, 0), 100);
  EXPECT_TRUE(mover->HasMoveRequest());
  // Entity 1 is still dead and would call back in the next walk, so the callback is removed first.
  // The mover's request being taken up then shows that walks are accepted again.
  EntityManager::SetDeadActionOverCallBack({});
  EntityManager::UpdateEntities();
  EXPECT_FALSE(mover->HasMoveRequest());
}

}  // namespace
