/*
 * Exercises Transform through small hierarchies: each test creates objects with Make, poses or
 * reparents them, then reads the result back in world or local terms. Comparisons go through
 * ExpectNear and ExpectSameRotation because float maths and quaternion signs rule out exact
 * equality. Expected values come from a left-handed frame in which +90 degrees about y turns +z
 * into +x and +x into -z. Most cases check two things at once: the value a call sets, and what
 * must stay unchanged elsewhere in the hierarchy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "RecordingComponent.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Space;
using engine::Transform;
using engine::Vector3;

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// q and -q describe the same rotation, so the sign of the dot product is dropped. For unit
// quaternions the dot is the cosine of half the angle between them, so this bound lets through
// about half a degree of difference.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  EXPECT_GT(std::abs(Quaternion::Dot(a, b)), 1.0f - 1e-5f);
}

class TransformTest : public kxtest::EngineTest {
 protected:
  static Transform* Make(const char* name, Transform* parent = nullptr) {
    Transform* t = GameObject::Create(name)->GetTransform();
    // The false keeps the new object's local values, so it starts at its parent's origin and not
    // at the world's.
    if (parent != nullptr) t->SetParent(parent, false);
    return t;
  }
};

TEST_F(TransformTest, SetParentKeepsWorldOrLocalPlacement) {
  struct Case {
    const char* name;
    Vector3 parentPosition;
    Vector3 parentEuler;
    Vector3 parentScale;
    bool scaleExact;  // a rotated child under a non-uniform scale is sheared: no exact lossy scale
  };
  const Case cases[] = {
      {"identity parent", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, true},
      {"translated", {5, -2, 3}, {0, 0, 0}, {1, 1, 1}, true},
      {"rotated", {1, 2, 3}, {0, 90, 0}, {1, 1, 1}, true},
      {"rotated on two axes", {0, 0, 0}, {30, 45, 0}, {1, 1, 1}, true},
      {"uniformly scaled", {1, 0, 0}, {0, 0, 90}, {2, 2, 2}, true},
      {"non-uniform scale", {0, 1, 0}, {0, 0, 0}, {2, 4, 0.5f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Transform* parent = Make("parent");
    parent->SetPosition(c.parentPosition);
    parent->SetEulerAngles(c.parentEuler);
    parent->SetLocalScale(c.parentScale);

    Transform* kept = Make("kept");
    // The world pose is set while the object is still a root, so reparenting has to solve for new
    // local values. Under the "translated" parent at {5, -2, 3} the local position must become
    // {-4, 4, 0} for the world position to stay {1, 2, 3}.
    kept->SetPosition({1, 2, 3});
    kept->SetEulerAngles({0, 30, 0});
    const Quaternion worldRotation = kept->GetRotation();
    kept->SetParent(parent);  // worldPositionStays
    EXPECT_EQ(kept->GetParent(), parent);
    ExpectNear(kept->GetPosition(), {1, 2, 3});
    ExpectSameRotation(kept->GetRotation(), worldRotation);
    if (c.scaleExact) ExpectNear(kept->GetLossyScale(), {1, 1, 1}, 1e-3f);

    Transform* local = Make("local");
    local->SetLocalPosition({1, 2, 3});
    local->SetParent(parent, false);
    ExpectNear(local->GetLocalPosition(), {1, 2, 3});
    // Here the local values stay and the world position moves. Under the non-uniform parent, {1,
    // 2, 3} is scaled to {2, 8, 1.5} and then shifted to {2, 9, 1.5}.
    ExpectNear(local->GetPosition(), parent->TransformPoint({1, 2, 3}));

    // And back out: world placement kept as a root.
    kept->SetParent(nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    // A root's local space is world space, so the local position must read as the world position
    // that was kept.
    ExpectNear(kept->GetLocalPosition(), {1, 2, 3});
    engine::Object::DestroyImmediate(parent->GetGameObject());
    // Being a root again, this object is destroyed apart from the parent; the one named "local" is
    // still the parent's child and gets no call of its own.
    engine::Object::DestroyImmediate(kept->GetGameObject());
  }
}

TEST_F(TransformTest, ParentingUnderItselfOrADescendantThrows) {
  Transform* a = Make("a");
  Transform* b = Make("b", a);
  EXPECT_THROW(a->SetParent(a), engine::InvalidOperationException);
  // Accepting this would close a loop, a under b under a, and leave neither with a root. The
  // checks that follow show that the refused calls left the hierarchy as it was.
  EXPECT_THROW(a->SetParent(b), engine::InvalidOperationException);
  EXPECT_TRUE(b->IsChildOf(a));
  // A transform counts as a child of itself.
  EXPECT_TRUE(a->IsChildOf(a));
  EXPECT_FALSE(a->IsChildOf(b));
  EXPECT_EQ(b->GetRoot(), a);
}

TEST_F(TransformTest, ChildrenBySiblingIndexAndPath) {
  Transform* root = Make("root");
  Transform* a = Make("a", root);
  Transform* b = Make("b", root);
  Transform* c = Make("c", root);
  Transform* deep = Make("deep", b);
  // Joins the child names in sibling order; with one-letter names the string is the order itself.
  auto names = [&] {
    std::string s;
    for (int i = 0; i < root->ChildCount(); ++i) s += root->GetChild(i)->GetGameObject()->GetName();
    return s;
  };
  EXPECT_EQ(names(), "abc");
  c->SetAsFirstSibling();
  EXPECT_EQ(names(), "cab");
  c->SetAsLastSibling();
  EXPECT_EQ(names(), "abc");
  // The index is the place held after the move: taking a out of "abc" leaves "bc", and putting it
  // back at 1 gives "bac".
  a->SetSiblingIndex(1);
  EXPECT_EQ(names(), "bac");
  a->SetSiblingIndex(99);  // clamped
  EXPECT_EQ(names(), "bca");
  EXPECT_EQ(a->GetSiblingIndex(), 2);
  EXPECT_THROW(root->GetChild(3), engine::IndexOutOfRangeException);
  EXPECT_EQ(root->Find("b/deep"), deep);
  EXPECT_EQ(root->Find("deep"), nullptr);  // direct children only, unless a path is given

  // Roots are ordered within their scene.
  Transform* second = Make("second");
  // These indices rely on no other root standing ahead of the two in the scene.
  EXPECT_EQ(root->GetSiblingIndex(), 0);
  EXPECT_EQ(second->GetSiblingIndex(), 1);
  second->SetAsFirstSibling();
  EXPECT_EQ(root->GetSiblingIndex(), 1);

  root->DetachChildren();
  EXPECT_EQ(root->ChildCount(), 0);
  EXPECT_EQ(b->GetParent(), nullptr);
  // Detaching goes one level deep, so b becomes a root and takes its own subtree along.
  EXPECT_EQ(deep->GetParent(), b);
}

TEST_F(TransformTest, LookAtAndAxes) {
  Transform* eye = Make("eye");
  eye->SetPosition({1, 1, 1});
  eye->LookAt(Vector3(1, 1, 11));
  ExpectNear(eye->GetForward(), Vector3::Forward());
  eye->LookAt(Vector3(11, 1, 1));
  ExpectNear(eye->GetForward(), Vector3::Right());
  ExpectNear(eye->GetUp(), Vector3::Up());
  ExpectNear(eye->GetRight(), Vector3::Back());  // left-handed: right of +x facing is -z
  Transform* target = Make("target");
  target->SetPosition({1, 11, 1});
  // The target is straight above, so an up vector of +y would be parallel to the view direction
  // and could not fix the roll; +z is passed instead.
  eye->LookAt(*target, Vector3::Forward());
  ExpectNear(eye->GetForward(), Vector3::Up());
  ExpectNear(eye->GetUp(), Vector3::Forward(), 1e-3f);  // as close to worldUp as it can be
}

TEST_F(TransformTest, PointAndDirectionRoundTrips) {
  Transform* parent = Make("parent");
  parent->SetPosition({3, -1, 2});
  parent->SetEulerAngles({10, 70, -20});
  // Unequal scale above a rotated child shears the child's space, so an inverse pieced together
  // from inverted position, rotation and scale would fail these round trips.
  parent->SetLocalScale({2, 1, 0.5f});
  Transform* child = Make("child", parent);
  child->SetLocalPosition({0.5f, 2, -1});
  child->SetLocalEulerAngles({45, 0, 30});
  const Vector3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 0.25f, 9}};
  for (const Vector3& p : points) {
    ExpectNear(child->InverseTransformPoint(child->TransformPoint(p)), p, 1e-3f);
    ExpectNear(child->InverseTransformDirection(child->TransformDirection(p)), p, 1e-4f);
    ExpectNear(child->InverseTransformVector(child->TransformVector(p)), p, 1e-3f);
  }
  ExpectNear(child->TransformPoint(Vector3::Zero()), child->GetPosition());
  // Equality with the forward axis holds only if the parent's scale is left out of directions.
  ExpectNear(child->TransformDirection(Vector3::Forward()), child->GetForward());
  const engine::Matrix4x4 product = child->GetLocalToWorldMatrix() * child->GetWorldToLocalMatrix();
  EXPECT_TRUE(product == engine::Matrix4x4::Identity());
}

TEST_F(TransformTest, CachedMatricesFollowAncestorChanges) {
  Transform* parent = Make("parent");
  Transform* child = Make("child", parent);
  child->SetLocalPosition({1, 0, 0});
  // This read comes before the parent moves so that a cached matrix would already exist; without
  // it, a cache that misses ancestor changes could pass.
  ExpectNear(child->GetLocalToWorldMatrix().GetPosition(), {1, 0, 0});
  parent->SetPosition({0, 10, 0});
  ExpectNear(child->GetLocalToWorldMatrix().GetPosition(), {1, 10, 0});
  parent->SetRotation(Quaternion::Euler(0, 90, 0));
  // The parent's turn takes the child's offset from {1, 0, 0} to {0, 0, -1}, added to the parent's
  // {0, 10, 0}.
  ExpectNear(child->GetPosition(), {0, 10, -1});
  ExpectNear(child->InverseTransformPoint({0, 10, -1}), {0, 0, 0});
}

TEST_F(TransformTest, EulerAnglesReadInZeroTo360) {
  Transform* t = Make("t");
  t->SetLocalEulerAngles({-90, 0, 0});
  ExpectNear(t->GetLocalEulerAngles(), {270, 0, 0}, 1e-3f);
  t->SetEulerAngles({0, -45, 370});
  ExpectNear(t->GetEulerAngles(), {0, 315, 10}, 1e-3f);
  const Vector3 e = t->GetEulerAngles();
  for (float v : {e.x, e.y, e.z}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 360.0f);
  }
}

TEST_F(TransformTest, TranslateAndRotateInSelfOrWorldSpace) {
  Transform* t = Make("t");
  t->SetEulerAngles({0, 90, 0});
  t->Translate({0, 0, 1});  // along its own forward, which is world +x
  ExpectNear(t->GetPosition(), {1, 0, 0});
  t->Translate({0, 0, 1}, Space::World);
  ExpectNear(t->GetPosition(), {1, 0, 1});
  t->Rotate({90, 0, 0}, Space::World);  // pitch about world x
  // The forward axis already lies along world x, so turning about world x leaves it in place; a
  // turn in self space would have moved it.
  ExpectNear(t->GetForward(), Vector3::Right());
  t->SetRotation(Quaternion::Identity());
  t->Rotate(Vector3::Up(), 90.0f);
  ExpectNear(t->GetForward(), Vector3::Right());
  t->RotateAround(Vector3::Zero(), Vector3::Up(), 90.0f);
  // From {1, 0, 1}, a quarter turn about y through the origin sends x = 1 to z = -1 and z = 1 to x
  // = 1.
  ExpectNear(t->GetPosition(), {1, 0, -1});
}

TEST_F(TransformTest, ReparentingUpdatesActiveInHierarchy) {
  Transform* off = Make("off");
  off->GetGameObject()->SetActive(false);
  Transform* t = Make("t");
  t->GetGameObject()->AddComponent<kxtest::RecordingComponent>("r");
  // Drops whatever adding the component recorded, so the journal holds just the effects of the two
  // SetParent calls.
  kxtest::RecordingComponent::Journal().clear();
  t->SetParent(off);
  EXPECT_FALSE(t->GetGameObject()->IsActiveInHierarchy());
  t->SetParent(nullptr);
  EXPECT_TRUE(t->GetGameObject()->IsActiveInHierarchy());
  EXPECT_EQ(kxtest::RecordingComponent::Journal(), (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
}

}  // namespace
