/*
 * Checks how anchors, pivot, size delta and anchored position together decide a rectangle, its
 * local position and its world corners. A test builds a small tree with the fixture's helpers,
 * writes layout values through the setters, then compares the derived values with numbers worked
 * out by hand. Later tests disturb the tree by resizing or swapping the parent, cloning, or
 * writing a position directly, and check which value survives and which is recomputed. The last
 * ones reach the same properties through the component registry and a JSON template. Many
 * expectations rest on the parent rectangle (-100, -50, 200, 100), so changing it shifts them.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/core/Transform.h"
#include "MathTestSupport.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::RectTransform;
using engine::RectTransformAxis;
using engine::RectTransformEdge;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Compares axis by axis so that a failure shows which one is off. The tolerance is absolute: near
// 1000, neighbouring floats are about 6e-5 apart, so the default of 1e-4 allows little more than
// one rounding step there.
void ExpectNear(const Vector2& a, const Vector2& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectNear(const Rect& a, const Rect& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.width, b.width, eps);
  EXPECT_NEAR(a.height, b.height, eps);
}

class RectTransformTest : public kxtest::EngineTest {
 protected:
  // A rect transform named `name`, a child of `parent` (local placement kept) when given.
  static RectTransform* Make(const char* name, Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name);
    RectTransform* rt = go->AddComponent<RectTransform>();
    if (parent != nullptr) rt->SetParent(parent, false);
    return rt;
  }
  // A 200 x 100 parent with its pivot in the middle: its rect is (-100, -50, 200, 100).
  static RectTransform* MakeParent() {
    RectTransform* p = Make("parent");
    // Only the size is written. The centred pivot and the position at the origin are a new
    // component's defaults, so parent-space and world coordinates coincide until a test moves,
    // turns or scales the parent.
    p->SetSizeDelta({200, 100});
    return p;
  }
};

// The size is the anchor span times the parent's size, plus sizeDelta, and the rect starts at
// minus pivot times size. The local position is a reference point plus the anchored position; the
// reference lies between the two anchors at the pivot's fraction.
TEST_F(RectTransformTest, RectAndLocalPositionFollowAnchorsPivotAndSize) {
  struct Case {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect rect;
    Vector2 local;
  };
  // In the last row the anchors span 200 across and nothing down, so the size is 200 - 10 by 0 +
  // 30, or 190 x 30. Pivot (0, 0.5) puts the reference at (-100, 0), and adding (5, 0) gives the
  // local position (-95, 0).
  const Case cases[] = {
      {"defaults", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, {-50, -50, 100, 100}, {0, 0}},
      {"stretched full", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {-100, -50, 200, 100}, {0, 0}},
      {"stretched with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}, {-90, -45, 180, 90}, {0, 0}},
      {"top-left corner", {0, 1}, {0, 1}, {0, 1}, {50, 20}, {10, -10}, {0, -20, 50, 20}, {-90, 40}},
      {"bottom-right corner", {1, 0}, {1, 0}, {1, 0}, {40, 30}, {-5, 5}, {-40, 0, 40, 30}, {95, -45}},
      {"horizontal stretch, pivot left", {0, 0.5f}, {1, 0.5f}, {0, 0.5f}, {-10, 30}, {5, 0}, {0, -15, 190, 30},
       {-95, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* parent = MakeParent();
    RectTransform* rt = Make(c.name, parent);
    rt->SetAnchorMin(c.anchorMin);
    rt->SetAnchorMax(c.anchorMax);
    rt->SetPivot(c.pivot);
    rt->SetSizeDelta(c.sizeDelta);
    rt->SetAnchoredPosition(c.anchored);
    ExpectNear(rt->GetRect(), c.rect);
    ExpectNear(Vector2(rt->GetLocalPosition()), c.local);
    ExpectNear(rt->GetAnchoredPosition(), c.anchored);
  }
}

// Corners run lower-left, upper-left, upper-right, lower-right, in local space and in the world
// alike. The order follows the element's own axes, so after a rotation index 1 is still its own
// upper-left corner, wherever that lands.
TEST_F(RectTransformTest, CornersAreInTheUsualOrderAndFollowTheWorldPlacement) {
  RectTransform* parent = MakeParent();
  parent->SetLocalScale({2, 2, 1});
  parent->SetPosition({1000, 500, 0});
  RectTransform* rt = Make("child", parent);
  rt->SetAnchorMin({0, 1});
  rt->SetAnchorMax({0, 1});
  rt->SetPivot({0, 1});
  rt->SetSizeDelta({50, 20});
  rt->SetAnchoredPosition({10, -10});

  Vector3 local[4];
  rt->GetLocalCorners(local);
  ExpectNear(local[0], {0, -20, 0});
  ExpectNear(local[1], {0, 0, 0});
  ExpectNear(local[2], {50, 0, 0});
  ExpectNear(local[3], {50, -20, 0});

  Vector3 world[4];
  rt->GetWorldCorners(world);
  // Child at local (-90, 40) under a parent at (1000, 500) scaled by 2.
  ExpectNear(world[0], {820, 540, 0});
  // The top edge is at 500 + 40 * 2 = 580 and the left edge at 1000 - 90 * 2 = 820. The parent's
  // scale doubles the 50 x 20 child to 100 x 40, which gives 920 and 540 for the other two edges.
  ExpectNear(world[1], {820, 580, 0});
  ExpectNear(world[2], {920, 580, 0});
  ExpectNear(world[3], {920, 540, 0});

  // A quarter turn maps (x, y) to (-y, x) about the parent's pivot, so the scaled offset (-180,
  // 80) becomes (-80, -180).
  parent->SetLocalEulerAngles({0, 0, 90});
  rt->GetWorldCorners(world);
  // Rotated a quarter turn: the top-left corner (-90, 40) * 2 turns to (-80, -180).
  ExpectNear(world[1], {1000 - 80, 500 - 180, 0});
}

// offsetMin is the anchored position minus pivot times size, and offsetMax is offsetMin plus size.
// Here (10, -10) - (0, 1) * (50, 20) gives (10, -30), and adding (50, 20) gives (60, -10).
TEST_F(RectTransformTest, OffsetsAreTheCornersRelativeToTheAnchors) {
  RectTransform* parent = MakeParent();
  RectTransform* rt = Make("child", parent);
  rt->SetAnchorMin({0, 1});
  rt->SetAnchorMax({0, 1});
  rt->SetPivot({0, 1});
  rt->SetSizeDelta({50, 20});
  rt->SetAnchoredPosition({10, -10});
  ExpectNear(rt->GetOffsetMin(), {10, -30});
  ExpectNear(rt->GetOffsetMax(), {60, -10});

  // Moving one corner leaves the other one where it was.
  rt->SetOffsetMin({0, -50});
  ExpectNear(rt->GetOffsetMin(), {0, -50});
  ExpectNear(rt->GetOffsetMax(), {60, -10});
  // The size delta absorbs the move: (60, -10) - (0, -50) = (60, 40).
  ExpectNear(rt->GetSizeDelta(), {60, 40});
  rt->SetOffsetMax({100, 0});
  ExpectNear(rt->GetOffsetMin(), {0, -50});
  ExpectNear(rt->GetOffsetMax(), {100, 0});
  ExpectNear(rt->GetRect(), {0, -50, 100, 50});

  // Zero offsets on stretched anchors fill the parent.
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({1, 1});
  rt->SetOffsetMin({0, 0});
  rt->SetOffsetMax({0, 0});
  // The pivot is still the top-left corner here, so the fill must come from the offsets and not
  // from a centred pivot.
  ExpectNear(rt->GetRect().Size(), {200, 100});
  Vector3 world[4];
  rt->GetWorldCorners(world);
  ExpectNear(world[0], {-100, -50, 0});
  ExpectNear(world[2], {100, 50, 0});
}

// A parent's change of size or pivot moves the reference points of its children. The anchored
// position stays fixed and the local position is recomputed, down through nested rectangles.
TEST_F(RectTransformTest, ParentResizeKeepsChildrenAnchoredAndTellsStretchedGraphics) {
  RectTransform* parent = MakeParent();
  RectTransform* corner = Make("corner", parent);
  corner->SetAnchorMin({1, 1});
  corner->SetAnchorMax({1, 1});
  corner->SetAnchoredPosition({-10, -10});
  RectTransform* fill = Make("fill", parent);
  fill->SetAnchorMin({0, 0});
  fill->SetAnchorMax({1, 1});
  fill->SetSizeDelta({0, 0});
  RectTransform* inner = Make("inner", fill);  // follows fill's rect in turn
  inner->SetAnchorMin({0, 0});
  inner->SetAnchorMax({0, 0});
  inner->SetAnchoredPosition({5, 5});
  auto* fillImage = fill->GetGameObject()->AddComponent<engine::Image>();
  auto* cornerImage = corner->GetGameObject()->AddComponent<engine::Image>();
  // Rebuilding first clears the dirty flags, so a flag seen after the resize was raised by the
  // resize itself.
  fillImage->Rebuild();
  cornerImage->Rebuild();

  parent->SetSizeDelta({400, 300});
  ExpectNear(corner->GetAnchoredPosition(), {-10, -10});
  // The top-right reference moves from (100, 50) to (200, 150), and (-10, -10) is added to it.
  ExpectNear(Vector2(corner->GetLocalPosition()), {190, 140});
  ExpectNear(fill->GetRect(), {-200, -150, 400, 300});
  // The inner element hangs from the lower-left corner of fill, which is now (-200, -150). Adding
  // (5, 5) gives (-195, -145), which shows that the change passed through fill to its own child.
  ExpectNear(Vector2(inner->GetLocalPosition()), {-195, -145});
  EXPECT_TRUE(fillImage->IsVerticesDirty());
  EXPECT_FALSE(cornerImage->IsVerticesDirty());  // its own rectangle did not change

  parent->SetPivot({0, 0});  // the parent's rect moves: (0, 0, 400, 300)
  // The reference is now the corner (400, 300) of the shifted rect, less 10 on both axes.
  ExpectNear(Vector2(corner->GetLocalPosition()), {390, 290});
  ExpectNear(corner->GetAnchoredPosition(), {-10, -10});
}

TEST_F(RectTransformTest, LocalPositionSetFromOutsideBecomesTheAnchoredPosition) {
  RectTransform* parent = MakeParent();
  RectTransform* rt = Make("child", parent);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});  // reference point (-100, -50)
  rt->SetLocalPosition({-60, -20, 7});
  // The anchored position is the local position minus the reference: -60 + 100 = 40 and -20 + 50 =
  // 30. The z value has no anchor and passes through unchanged.
  ExpectNear(rt->GetAnchoredPosition(), {40, 30});
  ExpectNear(rt->GetAnchoredPosition3D(), {40, 30, 7});
  // A world position takes the same route. The parent sits at the origin, so the local position is
  // (0, 0) and the anchored one is (100, 50).
  rt->SetPosition({0, 0, 7});
  ExpectNear(rt->GetAnchoredPosition(), {100, 50});
  // And a shape change afterwards keeps that anchored position.
  rt->SetPivot({0, 0});
  ExpectNear(rt->GetAnchoredPosition(), {100, 50});
}

// A game object has one transform, so adding a rect transform swaps the plain one out. Parent,
// children and local position have to carry over to the new component.
TEST_F(RectTransformTest, AddingReplacesThePlainTransformKeepingPlacementAndHierarchy) {
  GameObject* go = GameObject::Create("go");
  Transform* plain = go->GetTransform();
  GameObject* parentGo = GameObject::Create("parent");
  GameObject* childGo = GameObject::Create("child");
  plain->SetParent(parentGo->GetTransform(), false);
  childGo->GetTransform()->SetParent(plain, false);
  plain->SetLocalPosition({3, 4, 5});

  RectTransform* rt = RectTransform::Require(go);
  ASSERT_NE(rt, nullptr);
  // From here on the object answers with rt, so the earlier pointer `plain` no longer stands for
  // its transform.
  EXPECT_EQ(go->GetTransform(), rt);
  EXPECT_EQ(rt->GetParent(), parentGo->GetTransform());
  ASSERT_EQ(rt->ChildCount(), 1);
  EXPECT_EQ(rt->GetChild(0), childGo->GetTransform());
  ExpectNear(rt->GetLocalPosition(), {3, 4, 5});
  // With no parent rectangle the reference is (0, 0), and local and anchored positions agree.
  ExpectNear(rt->GetAnchoredPosition(), {3, 4});  // the parent has no rectangle
  // Require returns the existing rect transform on a second call, and null for a null object.
  EXPECT_EQ(RectTransform::Require(go), rt);
  EXPECT_EQ(RectTransform::Require(nullptr), nullptr);
}

// The flag of SetParent picks what is kept: false keeps the anchored position and lets the world
// place change, true keeps the world place and recomputes the anchored position.
TEST_F(RectTransformTest, ReparentingKeepsTheWorldPlacementOrTheAnchoredPosition) {
  RectTransform* a = MakeParent();
  RectTransform* b = Make("b");
  b->SetSizeDelta({400, 400});
  b->SetPivot({0, 0});  // rect (0, 0, 400, 400)
  b->SetPosition({1000, 0, 0});

  // Without keeping the world placement the element keeps its anchored position.
  RectTransform* kept = Make("kept", a);
  kept->SetAnchorMin({0, 0});
  kept->SetAnchorMax({0, 0});
  kept->SetAnchoredPosition({10, 20});
  kept->SetParent(b, false);
  ExpectNear(kept->GetAnchoredPosition(), {10, 20});
  // The lower-left corner of b's rect is its own origin, so local and anchored positions are equal
  // under b.
  ExpectNear(Vector2(kept->GetLocalPosition()), {10, 20});

  // Keeping it, the anchored position follows from where the element now is.
  RectTransform* moved = Make("moved", a);
  moved->SetAnchorMin({0, 0});
  moved->SetAnchorMax({0, 0});
  moved->SetAnchoredPosition({10, 20});  // world (-90, -30)
  moved->SetParent(b, true);
  ExpectNear(moved->GetPosition(), {-90, -30, 0});
  // b stands at x 1000 with its reference at (0, 0), so -90 - 1000 = -1090.
  ExpectNear(moved->GetAnchoredPosition(), {-1090, -30});

  // A local position written just before the move counts against the old parent's rect.
  RectTransform* nudged = Make("nudged", a);
  nudged->SetAnchorMin({0, 0});
  nudged->SetAnchorMax({0, 0});  // anchor reference under a: (-100, -50)
  nudged->SetLocalPosition({-95, -40, 0});  // anchored (5, 10)
  nudged->SetParent(b, false);
  // Measured against b's rect instead, the result would be (-95, -40). The pending local position
  // has to be resolved before the parent changes.
  ExpectNear(nudged->GetAnchoredPosition(), {5, 10});
  ExpectNear(Vector2(nudged->GetLocalPosition()), {5, 10});
}

// The holder and the canvas differ in width, so a copied local position would show: under the
// holder it is (-40, 40), under the canvas it has to be (-90, 40).
TEST_F(RectTransformTest, AClonePlacedUnderAnotherParentKeepsItsAnchoredPosition) {
  RectTransform* holder = Make("holder");  // a 100 x 100 rect centred on its pivot
  RectTransform* original = Make("panel", holder);
  original->SetAnchorMin({0, 1});
  original->SetAnchorMax({0, 1});
  original->SetPivot({0, 1});
  original->SetAnchoredPosition({10, -10});
  RectTransform* canvas = MakeParent();

  GameObject* clone = engine::Object::Instantiate(original->GetGameObject(), canvas);
  auto* rt = dynamic_cast<RectTransform*>(clone->GetTransform());
  ASSERT_NE(rt, nullptr);
  ExpectNear(rt->GetAnchoredPosition(), {10, -10});
  ExpectNear(Vector2(rt->GetLocalPosition()), {-90, 40});
  ExpectNear(rt->GetAnchorMin(), {0, 1});
  ExpectNear(rt->GetSizeDelta(), {100, 100});
}

TEST_F(RectTransformTest, SizeFromAnchorsAndFromParentEdges) {
  RectTransform* parent = MakeParent();
  RectTransform* rt = Make("child", parent);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0.5f, 1});
  rt->SetSizeWithCurrentAnchors(RectTransformAxis::Horizontal, 150);
  rt->SetSizeWithCurrentAnchors(RectTransformAxis::Vertical, 40);
  ExpectNear(rt->GetRect().Size(), {150, 40});
  // The anchors already span 100 x 100 of the parent, so the delta is the wanted size less that
  // span: 150 - 100 = 50 and 40 - 100 = -60.
  ExpectNear(rt->GetSizeDelta(), {50, -60});

  struct Case {
    const char* name;
    RectTransformEdge edge;
    Vector2 expectedMin;  // world lower-left corner of the child
    Vector2 expectedMax;
  };
  // 30 in from the edge, 20 long on that axis; the other axis keeps its stretch over the parent.
  const Case cases[] = {
      {"left", RectTransformEdge::Left, {-70, -50}, {-50, 50}},
      {"right", RectTransformEdge::Right, {50, -50}, {70, 50}},
      {"top", RectTransformEdge::Top, {-100, 0}, {100, 20}},
      {"bottom", RectTransformEdge::Bottom, {-100, -20}, {100, 0}},
  };
  // The parent's right edge is at 100, so an inset of 30 ends the child at 70 and a size of 20
  // starts it at 50. The off-centre pivot makes sure the placement allows for it, since the edges
  // have to come out the same for any pivot.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RectTransform* e = Make(c.name, parent);
    e->SetAnchorMin({0, 0});
    e->SetAnchorMax({1, 1});
    e->SetSizeDelta({0, 0});
    e->SetPivot({0.25f, 0.75f});
    e->SetInsetAndSizeFromParentEdge(c.edge, 30, 20);
    Vector3 corners[4];
    e->GetWorldCorners(corners);
    ExpectNear(Vector2(corners[0]), c.expectedMin);
    ExpectNear(Vector2(corners[2]), c.expectedMax);
  }
}

// Values written by field name must have the same effect as the setters, including the recomputed
// rect and local position. The size is 200 - 20 by 100 - 20, and pivot (0, 0) moves the reference
// to (-100, -50), which gives (-90, -40) after adding (10, 10).
TEST_F(RectTransformTest, TemplateFieldsGoThroughTheSetters) {
  RectTransform* parent = MakeParent();
  RectTransform* rt = Make("child", parent);
  using engine::ComponentRegistry;
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "anchorMin", std::vector<float>{0, 0}));
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "anchorMax", std::vector<float>{1, 1}));
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "sizeDelta", std::vector<float>{-20, -20}));
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "pivot", std::vector<float>{0, 0}));
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "anchoredPosition", std::vector<float>{10, 10}));
  EXPECT_TRUE(ComponentRegistry::SetField(*rt, "localScale", std::vector<float>{2, 2, 2}));  // from Transform
  ExpectNear(rt->GetRect(), {0, 0, 180, 80});
  ExpectNear(Vector2(rt->GetLocalPosition()), {-90, -40});
  ExpectNear(rt->GetLocalScale(), {2, 2, 2});
  const auto got = std::get<std::vector<float>>(ComponentRegistry::GetField(*rt, "sizeDelta"));
  EXPECT_EQ(got, (std::vector<float>{-20, -20}));
  // A value of the wrong type is refused with an exception, not with a false result.
  EXPECT_THROW(ComponentRegistry::SetField(*rt, "pivot", std::string("middle")), engine::ArgumentException);

  GameObject* go = GameObject::Create("by name");
  // Adding by class name has to replace the plain transform too, as the typed call does.
  EXPECT_NE(go->AddComponent("RectTransform"), nullptr);
  EXPECT_NE(dynamic_cast<RectTransform*>(go->GetTransform()), nullptr);
}

// Runs the whole path: JSON to a template under an inactive holder, then a clone under a canvas,
// where the anchors are resolved against the canvas's rect.
TEST_F(RectTransformTest, TemplatesBuildLaidOutPanelsThatCloneIntoPlace) {
  const char* json = R"({
    "name": "Panel",
    "components": [
      {"class": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]}},
      {"class": "Image", "fields": {"color": "#ff000080", "raycastTarget": false}}],
    "children": [{
      "name": "Title",
      "components": [
        {"class": "RectTransform", "fields": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1],
                                              "sizeDelta": [100, 30], "anchoredPosition": [0, -5]}},
        {"class": "Text", "fields": {"text": "Hello", "fontSize": 20, "alignment": 4, "color": [0, 1, 0]}}]
    }]
  })";
  GameObject* holder = GameObject::Create("holder");
  holder->SetActive(false);
  GameObject* root = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "test");
  // The resolver finds no asset, yet this template must build without a warning.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);

  RectTransform* canvas = MakeParent();
  GameObject* panel = engine::Object::Instantiate(root, canvas);
  auto* rt = dynamic_cast<RectTransform*>(panel->GetTransform());
  ASSERT_NE(rt, nullptr);
  ExpectNear(rt->GetRect(), {-90, -40, 180, 80});
  auto* image = panel->GetComponent<engine::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->GetRaycastTarget());
  // The last two hex digits of the colour are its alpha: 80 hex is 128, out of 255.
  EXPECT_NEAR(image->GetColor().a, 128.0f / 255.0f, 1e-6f);

  Transform* title = rt->Find("Title");
  ASSERT_NE(title, nullptr);
  Vector3 corners[4];
  dynamic_cast<RectTransform*>(title)->GetWorldCorners(corners);
  // 5 below the panel's top edge (y 40), centred: x -50..50, y 5..35.
  ExpectNear(corners[0], {-50, 5, 0});
  ExpectNear(corners[2], {50, 35, 0});
  auto* text = title->GetGameObject()->GetComponent<engine::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "Hello");
  EXPECT_EQ(text->GetAlignment(), engine::TextAnchor::MiddleCenter);
  // The template gives three colour components, and the missing alpha becomes 1.
  EXPECT_EQ(text->GetColor(), engine::Color(0, 1, 0, 1));
}

}  // namespace
