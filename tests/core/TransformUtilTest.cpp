// Transform chores and SafeAddComponent on small hierarchies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/GameObjectUtil.h"
#include "core/TransformUtil.h"
#include "engine/core/GameObject.h"
#include "engine/math/Quaternion.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::Transform;
using kx::TransformUtil;

// A component that a new object does not carry, so adding it can be told from finding it.
class Marker : public engine::Component {
  KX_COMPONENT(Marker)
};

class TransformUtilTest : public kxtest::EngineTest {
 protected:
  // Children are attached in the order of the calls, and the search and range tests below depend
  // on that order.
  static Transform* Make(const std::string& name, Transform* parent = nullptr) {
    GameObject* object = GameObject::Create(name);
    if (parent != nullptr) object->GetTransform()->SetParent(parent, false);
    return object->GetTransform();
  }
};

TEST_F(TransformUtilTest, ResetPRSRestoresTheLocalPlacement) {
  Transform* parent = Make("parent");
  parent->SetLocalPosition({5, 5, 5});
  Transform* child = Make("child", parent);
  child->SetLocalPosition({1, 2, 3});
  child->SetLocalEulerAngles({10, 20, 30});
  child->SetLocalScale({2, 2, 2});
  // The reset is local: the child ends up on its parent's origin, so its world position becomes
  // (5, 5, 5) and not zero, and the parent stays where it is.
  TransformUtil::ResetPRS(child);
  EXPECT_TRUE(child->GetLocalPosition().Equals(engine::Vector3::Zero()));
  EXPECT_TRUE(child->GetLocalScale().Equals(engine::Vector3::One()));
  EXPECT_EQ(child->GetLocalRotation(), engine::Quaternion::Identity());
  EXPECT_TRUE(child->GetPosition().Equals({5, 5, 5}));
  EXPECT_THROW(TransformUtil::ResetPRS(nullptr), kx::ArgumentNullException);
}

TEST_F(TransformUtilTest, SearchIsDepthFirstWithTheNodeBeforeItsChildren) {
  //   target
  //   +- a
  //   |  +- target (grandchild of the first child)
  //   |  +- x
  //   +- target (second child)
  //   +- b
  //      +- x
  Transform* root = Make("target");
  // The order of creation here is the order of visiting: everything below a comes before second
  // and b.
  Transform* a = Make("a", root);
  Transform* grandchild = Make("target", a);
  Transform* firstX = Make("x", a);
  Transform* second = Make("target", root);
  Transform* b = Make("b", root);
  Make("x", b);
  // The starting node is tested as well, so root is returned ahead of the two deeper nodes with
  // the same name.
  EXPECT_EQ(TransformUtil::Search(root, "target"), root);
  EXPECT_EQ(TransformUtil::Search(a, "target"), grandchild);  // before the second child
  EXPECT_NE(TransformUtil::Search(a, "target"), second);
  // Both a and b have an x below them; the one under a wins because that branch is finished before
  // b is entered.
  EXPECT_EQ(TransformUtil::Search(root, "x"), firstX);
  EXPECT_EQ(TransformUtil::Search(root, "b"), b);
  EXPECT_EQ(TransformUtil::Search(root, "X"), nullptr);  // exact names only
  // The search only goes down from its start, so a sibling of b is not found.
  EXPECT_EQ(TransformUtil::Search(b, "a"), nullptr);
}

// A call sets every child: those in the range are switched on and the rest off. Without a length
// the range runs to the last child, and a negative start acts like zero.
TEST_F(TransformUtilTest, SetChildActiveSwitchesARangeOfChildren) {
  struct Case {
    const char* label;
    int start;
    int length;  // < 0: the form without a length
    std::vector<bool> expected;
  };
  // Start 2 with length 3 covers children 2, 3 and 4. An empty range, or one that starts past the
  // last child, switches all six off. Adding 3 to the huge length would overflow an int, yet the
  // range must still reach the last child.
  const Case cases[] = {
      {"two to four", 2, 3, {false, false, true, true, true, false}},
      {"past the end", 4, 10, {false, false, false, false, true, true}},
      {"empty range", 1, 0, {false, false, false, false, false, false}},
      {"start beyond", 8, 2, {false, false, false, false, false, false}},
      {"huge length", 3, 2147483647, {false, false, false, true, true, true}},
      {"from three on", 3, -1, {false, false, false, true, true, true}},
      {"from zero on", 0, -1, {true, true, true, true, true, true}},
      {"negative start", -2, -1, {true, true, true, true, true, true}},
  };
  Transform* root = Make("root");
  std::vector<Transform*> children;
  for (int i = 0; i < 6; ++i) children.push_back(Make("c" + std::to_string(i), root));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case begins with children 0, 2 and 4 on, so one the call failed to switch on or off
    // would show, and no state carries over from the case before.
    for (int i = 0; i < 6; ++i) children[i]->GetGameObject()->SetActive(i % 2 == 0);  // mixed start
    if (c.length < 0) {
      TransformUtil::SetChildActive(root, c.start);
    } else {
      TransformUtil::SetChildActive(root, c.start, c.length);
    }
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(children[i]->GetGameObject()->IsActiveSelf(), c.expected[i]) << "child " << i;
    }
  }
}

// The path is built from the names between the given root and the node, with the node last and the
// root left out. From C the names are C and B, then A ends the path, giving B/C.
TEST_F(TransformUtilTest, TransformPathsLeaveOutTheRootAndTheTopmostObject) {
  Transform* a = Make("A");
  Transform* b = Make("B", a);
  Transform* c = Make("C", b);
  Transform* other = Make("Other");
  // Other is not above C, so it is never met, and the path runs up to the topmost object exactly
  // as with a null root. A node that is itself the root or the topmost object has an empty path.
  const struct {
    const char* label;
    Transform* root;
    Transform* node;
    const char* path;
  } cases[] = {
      {"C below A", a, c, "B/C"},   {"C below B", b, c, "C"},        {"C below C", c, c, ""},
      {"C below unrelated", other, c, "B/C"}, {"C below none", nullptr, c, "B/C"}, {"A below none", nullptr, a, ""},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    EXPECT_EQ(TransformUtil::GetTransformPath(t.root, t.node), t.path);
  }
}

TEST_F(TransformUtilTest, SafeAddComponentAddsOnlyWhenMissing) {
  GameObject* object = GameObject::Create("holder");
  Transform* existing = object->GetTransform();
  // A new object already has a Transform, so the call must return that one and not try to add a
  // second.
  EXPECT_EQ(kx::GameObjectUtil::SafeAddComponent<Transform>(object), existing);
  Marker* added = kx::GameObjectUtil::SafeAddComponent<Marker>(object);
  ASSERT_NE(added, nullptr);
  // The second request finds the marker added by the first, and the count below confirms that only
  // one is attached.
  EXPECT_EQ(kx::GameObjectUtil::SafeAddComponent<Marker>(object), added);
  EXPECT_EQ(object->GetComponents<Marker>().size(), 1u);
  EXPECT_THROW(kx::GameObjectUtil::SafeAddComponent<Marker>(nullptr), kx::ArgumentNullException);
}

}  // namespace
