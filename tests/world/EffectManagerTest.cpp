// The effect pool and its frame walk: the three millisecond timers frame by frame, the callbacks'
// order, objects handed out from a callback, the path walk with its carried-over time, the pool's
// capacity, recycling and lightning wiring.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "engine/render/LineRenderer.h"
#include "script/binding/LuaEnv.h"
#include "world/HLightning.h"

namespace {

using effecttest::EffectTest;
using kx::EffectManager;
using kx::EffectObject;

// Which callback fired for which effect, in order.
struct Calls {
  // Entries read "kind owner/effect", such as "prepare 1/2", in the order the callbacks fired.
  std::vector<std::string> seen;
  // Replaces the manager's three callbacks. They capture this object's address, so it has to
  // outlive the frames run after the call.
  void Install() {
    EffectManager::SetOnEffectPrepare([this](int o, int e) { seen.push_back("prepare " + Id(o, e)); });
    EffectManager::SetOnEffectProcess([this](int o, int e) { seen.push_back("process " + Id(o, e)); });
    EffectManager::SetOnEffectComplete([this](int o, int e) { seen.push_back("complete " + Id(o, e)); });
  }
  static std::string Id(int o, int e) { return std::to_string(o) + "/" + std::to_string(e); }
};

using EffectManagerTest = EffectTest;

// One run of a single effect: which limits are set, how long and how many frames to run, and what
// must have fired in each of them.
struct TimerCase {
  const char* name;
  int prepare, process, life;  // -1: not set
  float frame;
  int frames;
  // The callbacks by frame (1-based) at which they fire; "" for none.
  std::vector<std::string> expected;
  bool live;  // still in the live list afterwards
};

// A timer fires on the first step at which its clock is greater than the limit; reaching the limit
// is not enough. The clocks count whole milliseconds, and the fraction of each step is dropped
// before it is added.
TEST_F(EffectManagerTest, TimersFireFrameByFrame) {
  const TimerCase cases[] = {
      // 50, 100 (not greater than 100), 150: the third step.
      {"prepare on the third step", 100, -1, -1, 0.05f, 4, {"", "", "prepare 1/2", ""}, true},
      // 0.0329999 s adds 32 ms a step: 32, 64, 96, 128 passes 100 on the fourth.
      {"thousandfold truncated", 100, -1, -1, 0.0329999f, 4, {"", "", "", "prepare 1/2"}, true},
      // Both due at the same step: the completion recycles first, clearing the process mark.
      {"life and process together", -1, 90, 90, 0.05f, 2, {"", "complete 1/2"}, false},
      {"process without life stays", -1, 90, -1, 0.05f, 3, {"", "process 1/2", ""}, true},
      {"process before life", -1, 40, 120, 0.05f, 3, {"process 1/2", "", "complete 1/2"}, false},
      {"no limits", -1, -1, -1, 0.05f, 3, {"", "", ""}, true},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the live list between cases, so that the count at the end of each case is about its
    // own effect.
    EffectManager::Clear();
    Calls calls;
    calls.Install();
    auto effect = EffectManager::GetEffectObject(1, 2);
    // A limit of -1 means that the setter is not called at all. Zero is a real limit, hence the
    // test for >= 0.
    if (c.prepare >= 0) effect->SetPrepareTime(c.prepare);
    if (c.process >= 0) effect->SetProcessTime(c.process);
    if (c.life >= 0) effect->SetLifeTime(c.life);
    std::vector<std::string> byFrame;
    for (int f = 0; f < c.frames; ++f) {
      // Cleared before each frame, so that an entry lands in the frame in which it fired.
      calls.seen.clear();
      Frame(c.frame);
      std::string got;
      // Several callbacks in one frame would be joined with a comma, so an unexpected second one
      // makes the comparison fail.
      for (const std::string& s : calls.seen) got += (got.empty() ? "" : ", ") + s;
      byFrame.push_back(got);
    }
    EXPECT_EQ(byFrame, c.expected);
    EXPECT_EQ(EffectManager::ActiveEffects().size(), c.live ? 1u : 0u);
    // Three frames have passed, yet the clocks stand at zero: without a limit there is nothing to
    // count towards.
    if (c.prepare < 0 && c.process < 0 && c.life < 0) {
      EXPECT_EQ(effect->LifeClock(), 0);
      EXPECT_EQ(effect->PrepareClock(), 0);
    }
  }
}

TEST_F(EffectManagerTest, CallbackOrderWithinOneStepIsPrepareCompleteProcess) {
  Calls calls;
  calls.Install();
  auto effect = EffectManager::GetEffectObject(4, 5);
  // One step of 50 ms passes both limits of 10, so the order seen comes from the walk and not from
  // the times.
  effect->SetPrepareTime(10);
  effect->SetProcessTime(10);
  Frame(0.05f);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"prepare 4/5", "process 4/5"}));
  EXPECT_FALSE(effect->IsPrepare());  // the walk cleared the flags it reported
  EXPECT_FALSE(effect->IsProcess());
}

// While the walk runs, new objects wait in a pending list, so the live list does not change under
// it. Afterwards the pending ones are appended from the back, which puts made[1] before made[0].
TEST_F(EffectManagerTest, ObjectsHandedOutFromACallbackJoinInReverseOrderAfterTheWalk) {
  std::vector<std::shared_ptr<EffectObject>> made;
  EffectManager::SetOnEffectPrepare([&](int, int) {
    made.push_back(EffectManager::GetEffectObject(9, 1));
    made.push_back(EffectManager::GetEffectObject(9, 2));
    EXPECT_EQ(EffectManager::Pending().size(), 2u);
  });
  auto first = EffectManager::GetEffectObject(1, 1);
  auto second = EffectManager::GetEffectObject(1, 2);
  // With a limit of zero the first step of 50 ms is already greater, so the callback fires in the
  // only frame run.
  first->SetPrepareTime(0);
  Frame(0.05f);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(EffectManager::Pending().empty());
  // Copied into a vector so that the whole order can be compared at once.
  const std::vector<std::shared_ptr<EffectObject>> live(EffectManager::ActiveEffects().begin(),
                                                        EffectManager::ActiveEffects().end());
  EXPECT_EQ(live, (std::vector<std::shared_ptr<EffectObject>>{first, second, made[1], made[0]}));
}

// The script's handler raises for the first effect after noting its id. The error is logged, and
// the other two effects of the same walk still complete and are recycled.
TEST_F(EffectManagerTest, RaisingCallbackIsLoggedAndTheWalkGoesOn) {
  kx::lua::LuaEnv env;
  env.DoString(R"(
    seen = {}
    EffectManager.OnEffectComplete = function(owner, id)
      seen[#seen + 1] = id
      if id == 1 then error("boom in effect callback") end
    end
  )");
  // The objects are made in the order of their ids, so the one that raises comes first and the
  // other two show that the walk went on.
  for (int id = 1; id <= 3; ++id) EffectManager::GetEffectObject(0, id)->SetLifeTime(10);
  Frame(0.05f);
  const auto seen = env.DoString("return #seen, seen[3]");
  EXPECT_EQ(seen[0].ToDouble(), 3);
  EXPECT_EQ(seen[1].ToDouble(), 3);
  EXPECT_TRUE(log.Contains("boom in effect callback"));
  // The mark of a running walk must be lowered in spite of the error. If it stayed up, every later
  // object would wait in the pending list.
  EXPECT_FALSE(EffectManager::Updating());
  EffectManager::GetEffectObject(0, 4);  // straight into the live list, not parked in pending
  EXPECT_TRUE(EffectManager::Pending().empty());
  EXPECT_EQ(EffectManager::ActiveEffects().size(), 1u);
  // All three went back to the pool, and the fourth request took one of them out.
  EXPECT_EQ(EffectManager::Pool().size(), 2u);  // one of the three was handed out again
}

// The handler calls the walk it is being called from. The inner call has to return without doing
// anything, or the callback could fire again and the clock would count the same frame twice.
TEST_F(EffectManagerTest, NestedWalkFromACallbackIsRefused) {
  int calls = 0;
  EffectManager::SetOnEffectProcess([&](int, int) {
    ++calls;
    EffectManager::UpdateEffects();
  });
  auto effect = EffectManager::GetEffectObject(0, 0);
  effect->SetProcessTime(10);
  Frame(0.05f);
  EXPECT_EQ(calls, 1);
  // One step of 50 ms, not 100: the inner walk added nothing. It also shows that the process limit
  // is measured on the life clock.
  EXPECT_EQ(effect->LifeClock(), 50);
}

TEST_F(EffectManagerTest, PathWalkCarriesLeftOverTimeAndCompletesAtTheLastPoint) {
  Calls calls;
  calls.Install();
  auto effect = EffectManager::GetEffectObject(1, 1);
  effect->SetPosition(0.0f, 1.5f, 0.0f);
  // The numbers are pairs of x and z, giving the points (3, 0) and (3, 3), at 10 units a second.
  effect->MovePath({3, 0, 3, 3, 99}, 10.0f);  // the odd 99 is ignored
  ASSERT_EQ(effect->Path().size(), 2u);
  EXPECT_FLOAT_EQ(effect->Path()[0].y, EffectObject::kPathHeight);

  Frame(0.2f);  // 2 units towards (3, 0)
  EXPECT_NEAR(effect->GetPosition().x, 2.0f, 1e-5f);
  Frame(0.2f);  // 1 unit reaches it, 0.1 s left over
  EXPECT_NEAR(effect->GetPosition().x, 3.0f, 1e-5f);
  EXPECT_NEAR(effect->GetPosition().z, 0.0f, 1e-5f);
  // The missing unit took 0.1 s of the 0.2 s frame. The effect stops at the point for this frame,
  // and the rest is kept for the next one.
  EXPECT_NEAR(effect->ReimburseTime(), 0.1f, 1e-5f);
  EXPECT_TRUE(calls.seen.empty());
  Frame(0.2f);  // 10 x (0.2 + 0.1) = 3 units: the last point
  EXPECT_NEAR(effect->GetPosition().x, 3.0f, 1e-4f);
  EXPECT_NEAR(effect->GetPosition().z, 3.0f, 1e-4f);
  // The points carry kPathHeight as their y, but the walk moves only x and z and leaves the effect
  // at its own height.
  EXPECT_FLOAT_EQ(effect->GetPosition().y, 1.5f);  // heights never change
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"complete 1/1"}));
  EXPECT_TRUE(EffectManager::ActiveEffects().empty());
  // Arriving at the last point completes the effect without any life limit, and the same frame
  // recycles it.
  ASSERT_EQ(EffectManager::Pool().size(), 1u);
}

// Neither an empty list nor a single number makes a point. The effect is marked complete inside
// MovePath, and the callback and the recycling follow with the next walk.
TEST_F(EffectManagerTest, PathWithoutAPairCompletesAtOnce) {
  for (const std::vector<int>& path : {std::vector<int>{}, std::vector<int>{5}}) {
    SCOPED_TRACE(path.size());
    EffectManager::Clear();
    Calls calls;
    calls.Install();
    auto effect = EffectManager::GetEffectObject(2, 3);
    effect->SetPosition(1.0f, 0.0f, 1.0f);
    effect->MovePath(path, 5.0f);
    EXPECT_TRUE(effect->IsComplete());
    EXPECT_TRUE(effect->Path().empty());
    Frame(0.05f);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"complete 2/3"}));
    EXPECT_TRUE(EffectManager::ActiveEffects().empty());
  }
}

// Three effects expire in one walk with room for two. They are handled in the order of the live
// list: a and b go into the pool, and c finds it full, is logged and dropped. Requests then take
// the last one in first, b before a.
TEST_F(EffectManagerTest, PoolIsLastInFirstOutAndDropsPastItsCapacity) {
  EffectManager::ENTITY_POOL_SIZE = 2;
  auto a = EffectManager::GetEffectObject(1, 1);
  auto b = EffectManager::GetEffectObject(1, 2);
  auto c = EffectManager::GetEffectObject(1, 3);
  for (auto* e : {&a, &b, &c}) (*e)->SetExpired(true);
  Frame(0.05f);
  EXPECT_TRUE(log.Contains("ProcessExpiredEffect  more...  2"));
  ASSERT_EQ(EffectManager::Pool().size(), 2u);
  EXPECT_EQ(EffectManager::GetEffectObject(5, 5), b);
  EXPECT_EQ(EffectManager::GetEffectObject(5, 6), a);
  // The dropped one stays harmless to a script that still holds it.
  EXPECT_EQ(c->GetOwnerID(), -1);
  c->SetPosition(1.0f, 2.0f, 3.0f);
  c->Update();
  EXPECT_FLOAT_EQ(c->GetPosition().y, 2.0f);
}

// Recycling clears the owner, the model and the limits but not the life clock, so an object taken
// from the pool goes on counting where it stopped.
TEST_F(EffectManagerTest, RecycledEffectKeepsItsLifeClock) {
  Calls calls;
  calls.Install();
  auto effect = EffectManager::GetEffectObject(1, 1);
  engine::GameObject* model = engine::GameObject::Create("model");
  effect->SetModel(model, 90);
  effect->SetLifeTime(1000);
  // Three frames of 100 ms bring the clock to 300, well below the life limit of 1000.
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  effect->SetExpired(true);
  // The frame that recycles the effect adds nothing: the clock still reads 300 below.
  Frame(0.1f);
  ASSERT_EQ(EffectManager::Pool().size(), 1u);
  EXPECT_EQ(effect->GetOwnerID(), -1);
  EXPECT_EQ(effect->GetModel(), nullptr);
  EXPECT_FALSE(effect->GetContainerObject()->IsActiveSelf());
  EXPECT_EQ(effect->GetContainer()->GetParent(), EffectManager::Instance()->GetTransform());
  // The effect forgets its model but does not detach it. The model stays below the switched-off
  // container and is hidden along with it.
  EXPECT_EQ(model->GetTransform()->GetParent(), effect->GetContainer());  // the model stays where it was

  auto again = EffectManager::GetEffectObject(2, 2);
  ASSERT_EQ(again, effect);
  EXPECT_EQ(again->LifeClock(), 300);  // kept as it was
  // 300 + 100 = 400 passes 350 in the first frame. A clock starting from zero would have needed
  // four.
  again->SetProcessTime(350);          // no new life limit: the old clock counts on
  Frame(0.1f);
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"process 2/2"}));
  EXPECT_EQ(again->LifeClock(), 400);
}

TEST_F(EffectManagerTest, ContainerPlacement) {
  auto effect = EffectManager::GetEffectObject(1, 1);
  engine::Transform* container = effect->GetContainer();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetGameObject()->GetName(), "EffectObject");
  EXPECT_EQ(container->GetParent(), nullptr);  // at the scene root until recycled or parented
  EXPECT_TRUE(container->GetGameObject()->IsActiveSelf());

  engine::GameObject* model = engine::GameObject::Create("model");
  // Placed one unit up and switched off, to show that SetModel keeps the local position under the
  // container and switches the model on.
  model->GetTransform()->SetLocalPosition({0.0f, 1.0f, 0.0f});
  model->SetActive(false);
  effect->SetPosition(5.0f, 0.0f, 5.0f);
  // The second argument is the yaw in degrees, and it turns the container, not the model.
  effect->SetModel(model, 90);
  EXPECT_EQ(model->GetTransform()->GetParent(), container);
  EXPECT_FLOAT_EQ(model->GetTransform()->GetLocalPosition().y, 1.0f);
  EXPECT_TRUE(model->IsActiveSelf());
  EXPECT_NEAR(container->GetLocalEulerAngles().y, 90.0f, 1e-3f);

  // The form with two numbers sets x and z and keeps the height, so y stays 0.
  effect->SetPosition(7.0f, 9.0f);
  EXPECT_EQ(effect->GetPosition(), engine::Vector3(7.0f, 0.0f, 9.0f));

  engine::GameObject* parent = engine::GameObject::Create("parent");
  parent->GetTransform()->SetPosition({100.0f, 0.0f, 0.0f});
  // The numbers count in the parent's space: below a parent at x = 100 the container has the local
  // position (1, 2, 3), not a world position.
  effect->SetParentAndXyz(1.0f, 2.0f, 3.0f, parent);
  EXPECT_EQ(container->GetParent(), parent->GetTransform());
  EXPECT_EQ(container->GetLocalPosition(), engine::Vector3(1.0f, 2.0f, 3.0f));  // kept as local
  // Without a parent the container goes under the manager's own object, not back to the scene
  // root.
  effect->SetParentAndXyz(4.0f, 5.0f, 6.0f);
  EXPECT_EQ(container->GetParent(), EffectManager::Instance()->GetTransform());
}

TEST_F(EffectManagerTest, StartAndTargetWireTheLightningOfTheModelOrItsChildren) {
  auto effect = EffectManager::GetEffectObject(1, 1);
  engine::GameObject* a = engine::GameObject::Create("a");
  engine::GameObject* b = engine::GameObject::Create("b");
  // There is no model to search for lightning yet, so the call only logs a message. The same call
  // is repeated below once a model is set.
  effect->SetStartAndTarget(a, b);
  EXPECT_TRUE(log.Contains("line 特效需要先设置资源"));

  engine::GameObject* single = engine::GameObject::Create("single");
  auto* own = single->AddComponent<kx::HLightning>();
  effect->SetModel(single, 0);
  effect->SetStartAndTarget(a, b);
  EXPECT_EQ(own->start.Get(), a->GetTransform());
  EXPECT_EQ(own->target.Get(), b->GetTransform());

  auto other = EffectManager::GetEffectObject(1, 2);
  engine::GameObject* group = engine::GameObject::Create("group");
  auto* ignored = group->AddComponent<kx::HLightning>();  // the root's own is not used once it has children
  std::vector<kx::HLightning*> children;
  // Both children get a lightning of their own, and both must be wired, not just the first one
  // found.
  for (int i = 0; i < 2; ++i) {
    engine::GameObject* child = engine::GameObject::Create("bolt");
    child->GetTransform()->SetParent(group->GetTransform(), false);
    children.push_back(child->AddComponent<kx::HLightning>());
  }
  // A child without lightning among the others; the wiring has to pass over it.
  engine::GameObject::Create("plain")->GetTransform()->SetParent(group->GetTransform(), false);
  other->SetModel(group, 0);
  // The same wiring through the form that takes transforms instead of game objects.
  other->SetStartAndTarget(a->GetTransform(), b->GetTransform());
  for (kx::HLightning* l : children) EXPECT_EQ(l->target.Get(), b->GetTransform());
  EXPECT_EQ(ignored->start.Get(), nullptr);
}

// Runs the manager and an effect from a script: a static field is written and read back, a table
// becomes the path's list of numbers, and GetPosition hands its three out parameters back as three
// results.
TEST_F(EffectManagerTest, ScriptsReachTheObjects) {
  kx::lua::LuaEnv env;
  const auto r = env.DoString(R"(
    EffectManager.ENTITY_POOL_SIZE = 10
    local e = EffectManager.GetEffectObject(3, 4)
    e:SetPosition(1, 2, 3)
    e:SetLifeTime(100)
    e:MovePath({4, 4}, 2)
    local x, y, z = e:GetPosition(0, 0, 0)
    return e.OwnerID, e.EffectID, x, y, z, e:IsComplete(), EffectManager.ENTITY_POOL_SIZE
  )");
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].ToDouble(), 3);
  // The position is still where it was set: MovePath only stores the path, and no frame has run to
  // walk it.
  EXPECT_EQ(r[1].ToDouble(), 4);
  EXPECT_EQ(r[2].ToDouble(), 1);
  EXPECT_EQ(r[3].ToDouble(), 2);
  EXPECT_EQ(r[4].ToDouble(), 3);
  EXPECT_EQ(r[6].ToDouble(), 10);
  // The assignment in the script reached the C++ static itself, not a copy on the script's side.
  EXPECT_EQ(EffectManager::ENTITY_POOL_SIZE, 10);
  EXPECT_EQ(EffectManager::ActiveEffects().size(), 1u);
}

}  // namespace
