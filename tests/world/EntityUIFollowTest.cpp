// Interface objects kept over world objects through two cameras of known projection, the reuse of
// the follow records, and the transform constraint's copy.

#include <gtest/gtest.h>

#include <string>

#include "core/UtilManager.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "resources/ResourceTestSupport.h"
#include "support/UiRootRig.h"
#include "world/EntityUIManager.h"
#include "world/TranformContraint.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using kx::EntityUIManager;
using kx::Kestrix::TranformContraint;

// Takes a followed world point through the main camera to the screen and through the UI camera
// back to a world position, and compares the label's place with numbers worked out by hand. Both
// cameras are orthographic over a fixed square screen, so the mapping is linear and depth is a
// plain distance. SetUp asserts that the manager found exactly these two cameras; if it did not,
// the test bodies are not run. The follow records are static state of EntityUIManager, while the
// constraint tests set up one component per follower. Nothing is placed until Frame runs.
class EntityUIFollowTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Main camera: 20 above the ground looking down, 40 units across a 1000 x 1000 screen, so
    // screen x = (x + 20) * 25, y = (z + 20) * 25 and depth = 20 - height.
    engine::Screen::SetResolution(1000, 1000, true);
    GameObject* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    auto* mainCamera = main->AddComponent<engine::Camera>();
    mainCamera->SetOrthographic(true);
    // The orthographic size is half the view's height: 20 shows 40 units, so 1000 / 40 = 25 pixels
    // a unit.
    mainCamera->SetOrthographicSize(20.0f);
    main->GetTransform()->SetPosition({0, 20, 0});
    // A quarter turn about x points the view straight down and leaves world +z as up on the
    // screen.
    main->GetTransform()->SetEulerAngles({90, 0, 0});
    // UI camera: at (100, 0, 0) looking along +z, 10 units across: world x = 100 + (sx / 100 - 5),
    // y = sy / 100 - 5, z = depth.
    engine::Camera* uiCamera = kxtest::BuildUiRoot().uiCamera;
    uiCamera->SetOrthographic(true);
    // Half of 10 units again, which makes 100 pixels a unit on the UI side.
    uiCamera->SetOrthographicSize(5.0f);
    uiCamera->GetTransform()->SetPosition({100, 0, 0});
    kx::UtilManager::Instance();
    ASSERT_NE(EntityUIManager::Instance(), nullptr);
    ASSERT_EQ(EntityUIManager::MainCamera(), mainCamera);
    ASSERT_EQ(EntityUIManager::UICamera(), uiCamera);
  }
  static void Frame() { engine::Engine::RunFrame(1.0f / 30); }
  // Compares by component with a tolerance, since projections and Euler angles come back with
  // rounding.
  static void ExpectNear(const Vector3& got, const Vector3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
  }
};

TEST_F(EntityUIFollowTest, LabelSitsWhereTheUICameraShowsTheRaisedWorldPoint) {
  GameObject* unit = GameObject::Create("unit");
  unit->GetTransform()->SetPosition({10, 0, 5});
  GameObject* label = GameObject::Create("label");
  // The offset raises the point from (10, 0, 5) to (10, 2, 5). Its screen point (750, 625) then
  // becomes x = 100 + 7.5 - 5 = 102.5 and y = 6.25 - 5 = 1.25 for the UI camera, with the depth 18
  // as z.
  EntityUIManager::AddFollow(label, unit->GetTransform(), 2.0f);
  Frame();
  // (10, 2, 5) is screen (750, 625) at depth 18.
  ExpectNear(label->GetTransform()->GetPosition(), {102.5f, 1.25f, 18.0f});

  // Late in each frame: a unit moved in the frame's updates is followed in the same frame.
  unit->GetTransform()->SetPosition({-20, 8, -20});
  Frame();
  // With the offset the point is (-20, 10, -20), the screen corner (0, 0) at depth 20 - 10 = 10,
  // hence x = 100 - 5 and y = -5.
  ExpectNear(label->GetTransform()->GetPosition(), {95.0f, -5.0f, 10.0f});

  // A gone followed object leaves the label where it was; a gone label is skipped.
  engine::Object::Destroy(unit);
  Frame();
  ExpectNear(label->GetTransform()->GetPosition(), {95.0f, -5.0f, 10.0f});
  GameObject* other = GameObject::Create("other");
  GameObject* otherLabel = GameObject::Create("otherLabel");
  EntityUIManager::AddFollow(otherLabel, other->GetTransform(), 0.0f);
  // Destroyed without RemoveFollow: the label added after it must still be placed in the next
  // frame.
  engine::Object::Destroy(label);
  Frame();
  // The origin is the screen's middle, (500, 500), at the full depth of 20, which the UI camera
  // shows at (100, 0).
  ExpectNear(otherLabel->GetTransform()->GetPosition(), {100.0f, 0.0f, 20.0f});
}

TEST_F(EntityUIFollowTest, RecordsAreKeptPerSourceAndReusedAfterRemoval) {
  GameObject* a = GameObject::Create("a");
  GameObject* b = GameObject::Create("b");
  GameObject* first = GameObject::Create("first");
  GameObject* second = GameObject::Create("second");
  EntityUIManager::AddFollow(a, first->GetTransform(), 1.0f);
  // The same source a second time updates its one record instead of adding another, so a label is
  // not placed twice in a frame.
  EntityUIManager::AddFollow(a, second->GetTransform(), 3.0f);
  ASSERT_EQ(EntityUIManager::Follows().size(), 1u);
  EXPECT_EQ(EntityUIManager::Follows()[0]->followTransform.Get(), first->GetTransform()) << "the first followed stays";
  EXPECT_EQ(EntityUIManager::Follows()[0]->offset, 3.0f) << "the second offset is taken";

  // Kept to compare identity: the same record has to return after a removal, and a different one
  // after ClearAll.
  const auto record = EntityUIManager::Follows()[0];
  EntityUIManager::AddFollow(b, first->GetTransform(), 0.0f);
  EntityUIManager::RemoveFollow(a);
  EntityUIManager::RemoveFollow(a);  // none left: nothing
  ASSERT_EQ(EntityUIManager::Follows().size(), 1u);
  // The second removal must not put the record on the free list again, or two sources could later
  // be handed the same one.
  EXPECT_EQ(EntityUIManager::FreeFollows().size(), 1u);
  EntityUIManager::AddFollow(a, second->GetTransform(), 5.0f);
  ASSERT_EQ(EntityUIManager::Follows().size(), 2u);
  EXPECT_EQ(EntityUIManager::Follows()[1], record) << "a's record reused, at the end";
  // A reused record takes the new followed transform, unlike the repeated AddFollow above, which
  // kept the old one. Otherwise a would go on following first.
  EXPECT_EQ(record->followTransform.Get(), second->GetTransform());
  EXPECT_EQ(record->offset, 5.0f);
  EXPECT_TRUE(EntityUIManager::FreeFollows().empty());

  EntityUIManager::ClearAll();
  EXPECT_TRUE(EntityUIManager::Follows().empty());
  EXPECT_TRUE(EntityUIManager::FreeFollows().empty()) << "cleared records are not kept";
  EntityUIManager::AddFollow(a, first->GetTransform(), 0.0f);
  EXPECT_NE(EntityUIManager::Follows()[0], record);
}

TEST_F(EntityUIFollowTest, ConstraintCopiesItsTargetWithOffsets) {
  GameObject* target = GameObject::Create("target");
  target->GetTransform()->SetPosition({1, 2, 3});
  target->GetTransform()->SetRotation(Quaternion::Euler(0, 30, 0));
  target->GetTransform()->SetLocalScale({1, 3, 1});

  const struct {
    const char* name;
    bool pos, rot, scl;
    Vector3 position, euler, scale;
  } cases[] = {
      {"plain", false, false, false, {1, 2, 3}, {0, 30, 0}, {1, 3, 1}},
      {"offsets", true, true, true, {1.5f, 2, 1}, {10, 30, 0}, {2, 3, 1}},
  };
  // The offsets are set in both cases, so "plain" shows that the flags gate them. Position and
  // rotation add: (1 + 0.5, 2 + 0, 3 - 2) = (1.5, 2, 1) and 0 + 10 about x. Scale multiplies: (1 *
  // 2, 3 * 1, 1 * 1) = (2, 3, 1).
  for (const auto& c : cases) {
    GameObject* follower = GameObject::Create(c.name);
    auto* constraint = follower->AddComponent<TranformContraint>();
    constraint->target = target->GetTransform();
    constraint->useOffsetPos = c.pos;
    constraint->offsetPos = {0.5f, 0, -2};
    constraint->useOffsetRot = c.rot;
    constraint->offsetRot = {10, 0, 0};
    constraint->useOffsetScl = c.scl;
    constraint->offsetScl = {2, 1, 1};
    Frame();  // starts: the copy
    const Transform* t = follower->GetTransform();
    ExpectNear(t->GetPosition(), c.position);
    ExpectNear(t->GetEulerAngles(), c.euler);
    ExpectNear(t->GetLocalScale(), c.scale);
  }

  // Every frame after: the target moved, the copy follows; without a target nothing moves.
  GameObject* follower = GameObject::Create("late");
  // No offset flag is set here, so the defaults have to give the plain copy.
  auto* constraint = follower->AddComponent<TranformContraint>();
  constraint->target = target->GetTransform();
  Frame();
  target->GetTransform()->SetPosition({-4, 0, 0});
  Frame();
  ExpectNear(follower->GetTransform()->GetPosition(), {-4, 0, 0});
  // Clearing the target must leave the follower at its last place, not send it to the origin.
  constraint->target = nullptr;
  target->GetTransform()->SetPosition({9, 9, 9});
  Frame();
  ExpectNear(follower->GetTransform()->GetPosition(), {-4, 0, 0});
}

TEST_F(EntityUIFollowTest, ScenesPlaceTheConstraintByName) {
  // The component is created and filled by name below, so its registration comes first.
  TranformContraint::Register();
  GameObject* target = GameObject::Create("target");
  GameObject* follower = GameObject::Create("follower");
  auto* constraint = dynamic_cast<TranformContraint*>(
      follower->AddComponent("Kestrix.TranformContraint"));
  ASSERT_NE(constraint, nullptr);
  // The scale offset is a factor, so its default has to be one: with zero, switching the flag on
  // alone would collapse the follower.
  EXPECT_EQ(constraint->offsetScl, Vector3::One());
  // The reference goes in as a plain engine object and has to arrive as the Transform the field
  // holds, which is checked below.
  engine::ComponentRegistry::SetField(*constraint, "target", static_cast<engine::Object*>(target->GetTransform()));
  engine::ComponentRegistry::SetField(*constraint, "offsetScl", std::vector<float>{2, 2, 2});
  engine::ComponentRegistry::SetField(*constraint, "useOffsetScl", true);
  engine::ComponentRegistry::SetField(*constraint, "followPosX", true);
  EXPECT_EQ(constraint->target.Get(), target->GetTransform());
  EXPECT_TRUE(constraint->followPosX);
  Frame();
  // The target keeps its default scale of 1, so 1 * 2 on each axis shows that the target, the flag
  // and the factor written by name are in use together.
  ExpectNear(follower->GetTransform()->GetLocalScale(), {2, 2, 2});
}

}  // namespace
