// The script API called from Lua: resolvers, overloads, out parameters, caches and algorithms.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ApiTestSupport.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/render/Screen.h"
#include "engine/ui/Selectable.h"
#include "engine/render/Texture2D.h"
#include "script/LuaApi.h"
#include "ui/UIImage.h"
#include "ui/UIText.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using kx::LuaApi;

// Calls the LuaApi helpers from Lua and checks their effect on the engine objects. Many helpers
// take an object, its transform or a script component and resolve it first; the tests fix how that
// step treats live, destroyed, missing and unsuitable arguments, then what the helpers do with
// positions, rectangles, texts, images, layers, sorting and cameras. Tests build objects in C++ or
// Lua, let scripts work on them, and compare both sides. The text caches are static and outlive a
// test, so SetUp empties them before the counts are checked.
class LuaApiTest : public apitest::ApiScriptTest {
 protected:
  void SetUp() override {
    ApiScriptTest::SetUp();
    // Later pixel coordinates depend on the screen, so a size left by another test must not leak
    // in.
    engine::Screen::Reset();
    // The cache counts and the fill-up steps need both maps empty at the start.
    LuaApi::m_floatText.clear();
    LuaApi::m_CacheTimes.clear();
  }
  // An interface element under a canvas, with a UIText on it.
  kx::UIText* MakeText(const char* name) {
    GameObject* go = GameObject::Create(name);
    engine::RectTransform::Require(go);
    return go->AddComponent<kx::UIText>();
  }
};

// Two kinds of argument error exist: transform helpers and object helpers word theirs differently.
// A Camera is refused by both, although it sits on an object with a transform, while objects,
// transforms and script-side components such as UIText are resolved.
TEST_F(LuaApiTest, ResolversTakeTransformsObjectsAndScriptComponentsOnly) {
  GameObject* go = GameObject::Create("cam");
  go->AddComponent<engine::Camera>();
  kx::UIText* label = MakeText("label");
  Run("cam = GameObject.Find('cam') camera = cam:GetComponent('Camera') label = GameObject.Find('label')"
      " text = label:GetComponent('UIText')");

  // A script-kind component resolves like its object.
  Run("LuaApi.SetLocalPositionX(text, 7) LuaApi.SetActive(text, false)");
  EXPECT_FLOAT_EQ(label->GetTransform()->GetLocalPosition().x, 7.0f);
  EXPECT_FALSE(label->GetGameObject()->IsActiveSelf());
  // Pairs a failing statement with the exact message; the wording shows which of the two resolvers
  // the helper goes through, and SetLayer, which acts on objects, uses the transform one.
  const struct {
    const char* statements;
    const char* error;
  } cases[] = {
      {"LuaApi.SetLocalPositionX(camera, 1)", "obj 不是 transform!"},
      {"LuaApi.GetPosition(nil)", "obj 不是 transform!"},
      {"LuaApi.FindTransform(camera, 'x')", "obj 不是 transform!"},
      {"LuaApi.SetLayer(camera, 3)", "obj 不是 transform!"},
      {"LuaApi.SetActive(camera, false)", "obj 不是 gameObject"},
      {"LuaApi.Destroy(nil)", "obj 不是 gameObject"},
      {"LuaApi.GetComponent(camera, 'Camera')", "obj 不是 gameObject"},
      {"LuaApi.SetSortingOrder(camera, 2)", "obj 不是 gameObject"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.statements), c.error) << c.statements;
  }
  EXPECT_TRUE(go->IsActiveSelf());  // the failing call changed nothing
  EXPECT_EQ(go->GetLayer(), 0);
  EXPECT_EQ(ErrorOf("LuaApi.SetLocalPositionX(cam.transform, 2) LuaApi.SetActive(cam, true)"), "");
  EXPECT_FLOAT_EQ(go->GetTransform()->GetLocalPosition().x, 2.0f);
}

// A destroyed object is not none: what it resolved to is gone, so setters do nothing, getters give
// their defaults and finders none, whether the script holds the object, its transform or one of
// its script components. None and destroyed objects of other kinds stay errors.
TEST_F(LuaApiTest, OnDestroyedObjectsSettersDoNothingAndGettersGiveTheirDefaults) {
  // parent and child stay alive as the counterparts for the SetParent cases; gone gets a rect
  // transform, a text and a child so that the helpers would have something to change or return
  // were it alive.
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  child->GetTransform()->SetParent(parent->GetTransform());
  GameObject* gone = GameObject::Create("gone");
  engine::RectTransform::Require(gone)->SetSizeDelta({30, 40});
  gone->AddComponent<kx::UIText>();
  GameObject::Create("goneChild")->GetTransform()->SetParent(gone->GetTransform());
  GameObject* camera = GameObject::Create("goneCam");
  camera->AddComponent<engine::Camera>();
  Run("parent = GameObject.Find('parent') child = GameObject.Find('parent/child') gone = GameObject.Find('gone')"
      " goneTransform = gone.transform goneText = gone:GetComponent('UIText')"
      " goneCam = GameObject.Find('goneCam'):GetComponent('Camera')");
  // Outside a frame the objects' memory goes at once: only the scripts' handles are left.
  engine::Object::DestroyImmediate(gone);
  engine::Object::DestroyImmediate(camera);

  // Each statement runs with o bound to a destroyed handle and must raise nothing. SetImage(o,
  // nil, false) belongs here because the target is settled first: on a live image the same nil is
  // the error 'objB is none'. Among the numeric getters that follow, the default is zero except
  // for scale, which gives one, and clip length, which gives -1; select('#', ...) counts the
  // results, so GetSizeDeltaXY must still return two.
  const char* const setters[] = {
      "SetPosition(o, 1, 2, 3)",   "SetLocalPositionX(o, 1)",     "SetLocalPositionY(o, 1)",
      "SetLocalPositionZ(o, 1)",   "SetLocalPositionXY(o, 1, 2)", "SetLocalEulerAngles(o, 1, 2, 3)",
      "SetLocalScale(o, 2)",       "SetLocalScaleXY(o, 1, 2)",    "SetLocalScaleXYZ(o, 1, 2, 3)",
      "SetUIPivot(o, 0, 0)",       "SetAnchoredPosition(o, 1, 1)", "SetSizeDeltaXY(o, 1, 1)",
      "SetRectTransformSize(o, 1, 1)", "SetSiblingIndex(o, 0)",   "SetLayer(o, 3)",
      "SetActive(o, false)",       "SetActiveNegate(o)",          "UISetActive(o, false)",
      "SetText(o, 'x')",           "SetText(o, 5)",               "SetText(o, 'label', 'x')",
      "SetTimeText(o, 5)",         "SetGraphicColor(o, 1, 1, 1)", "SetGraphicColor(o, '#ff0000')",
      "SetGraphicAlpha(o, 0)",     "SetGraphicRaycastTarget(o, false)", "SetUIGrayEnabled(o, true)",
      "SetUIInteractable(o, false)", "SetSortingOrder(o, 2)",     "UpdateSortingOrder(o, 2)",
      "SetImage(o, nil, false)",   "SetParent(o, parent, false)", "SetParent(o, nil, false)",
      "Destroy(o)",
  };
  // Each getter's default, as a Lua expression that must hold.
  const char* const getters[] = {
      "LuaApi.GetPosition(o) == Vector3.zero",
      "LuaApi.GetLocalPositionXY(o) == Vector2.zero",
      "LuaApi.GetLocalPositionX(o) == 0",
      "LuaApi.GetLocalEulerAngles(o) == Vector3.zero",
      "LuaApi.GetLocalScale(o) == Vector3.one",
      "LuaApi.GetAnchoredPositionX(o) == 0",
      "LuaApi.GetAnchoredPosition(o) == Vector3.zero",
      "select('#', LuaApi.GetSizeDeltaXY(o)) == 2 and LuaApi.GetSizeDeltaXY(o) == 0 and select(2, LuaApi.GetSizeDeltaXY(o)) == 0",
      "select(4, LuaApi.GetWorldCorners(o)) == Vector3.zero",
      "LuaApi.ContainPositionXY(o, 0, 0) == false",
      "LuaApi.FindTransform(o, 'goneChild') == nil",
      "LuaApi.FindGameObject(o, 'goneChild') == nil",
      "LuaApi.FindChild_Text(o, 'goneChild') == nil",
      "LuaApi.FindTransformByIndex(o, 1) == nil",
      "LuaApi.GetComponent(o, UIText, true) == nil",
      "LuaApi.GetComponent(o, 'UIText') == nil",
      "LuaApi.GetAnimatorClipLength(o, 'walk') == -1",
  };
  // The three handles lead to the same destroyed object by different routes: the object itself,
  // its transform and a script component on it.
  for (const char* held : {"gone", "goneTransform", "goneText"}) {
    SCOPED_TRACE(held);
    Run(std::string("o = ") + held);
    EXPECT_TRUE(Eval<bool>("o ~= nil and o:IsNull()"));  // the script's handle to a destroyed object
    for (const char* setter : setters) EXPECT_EQ(ErrorOf(std::string("LuaApi.") + setter), "") << setter;
    for (const char* getter : getters) EXPECT_TRUE(Eval<bool>(getter)) << getter;
  }
  EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());

  // A destroyed parent is not the scene root: the child stays where it is. None is the root.
  Run("LuaApi.SetParent(child, gone, false) LuaApi.SetParent(child, goneTransform, true)");
  // Both forms of a destroyed parent, the object and its transform, each with a different value of
  // the flag, leave the link alone.
  EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());
  Run("LuaApi.SetParent(child, nil, false)");
  EXPECT_EQ(child->GetTransform()->GetParent(), nullptr);

  // The index is checked before the object; a destroyed camera is no more a transform than a live one.
  EXPECT_EQ(ErrorOf("LuaApi.FindTransformByIndex(gone, 0)"), "the child index counts from 1");
  // goneCam keeps the error of a live Camera: its kind is judged before whether it still exists.
  EXPECT_EQ(ErrorOf("LuaApi.SetPosition(goneCam, 1, 2, 3)"), "obj 不是 transform!");
  EXPECT_EQ(ErrorOf("LuaApi.SetActive(goneCam, true)"), "obj 不是 gameObject");
  EXPECT_EQ(ErrorOf("LuaApi.SetPosition(nil, 1, 2, 3)"), "obj 不是 transform!");
}

// Sizes come back truncated toward zero and saturated at the int range, NaN as 0.
TEST_F(LuaApiTest, SizeDeltaIntegersSaturate) {
  GameObject* go = GameObject::Create("r");
  engine::RectTransform* rect = engine::RectTransform::Require(go);
  Run("r = GameObject.Find('r')");
  // 3e9 lies beyond 2147483647, so it is held at the limit instead of wrapping. The lowest int is
  // written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  const struct {
    float x, y;
    int w, h;
  } cases[] = {
      {100.7f, -2.7f, 100, -2},
      {3e9f, -3e9f, 2147483647, -2147483647 - 1},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0, 2147483647},
  };
  for (const auto& c : cases) {
    rect->SetSizeDelta({c.x, c.y});
    Run("w, h = LuaApi.GetSizeDeltaXY(r)");
    EXPECT_EQ(Eval<int>("w"), c.w) << c.x;
    EXPECT_EQ(Eval<int>("h"), c.h) << c.y;
  }
}

// Three children c1 to c3 hang under root, and deep under c2. Child lookup counts from 1 as Lua
// does: 3 is the last, 4 is past the end and gives nil, while 0 is an error.
TEST_F(LuaApiTest, FindingCountsChildrenFromOneAndFollowsPaths) {
  Run(R"(
    root = LuaApi.CreateGameObject('root')
    for i = 1, 3 do
      local c = LuaApi.CreateGameObject('c' .. i)
      LuaApi.SetParent(c, root, false)
    end
    local deep = LuaApi.CreateGameObject('deep')
    LuaApi.SetParent(deep, LuaApi.FindTransform(root, 'c2'), true)
  )");
  EXPECT_EQ(Eval<std::string>("LuaApi.FindTransformByIndex(root, 1).gameObject.name"), "c1");
  EXPECT_EQ(Eval<std::string>("LuaApi.FindTransformByIndex(root, 3).gameObject.name"), "c3");
  EXPECT_TRUE(Eval<bool>("LuaApi.FindTransformByIndex(root, 4) == nil"));
  EXPECT_EQ(ErrorOf("LuaApi.FindTransformByIndex(root, 0)"), "the child index counts from 1");
  // A slash steps down one level; the path starts below root, whereas GlobalFindTransform is given
  // it from the scene root, root included.
  EXPECT_EQ(Eval<std::string>("LuaApi.FindGameObject(root, 'c2/deep').name"), "deep");
  EXPECT_TRUE(Eval<bool>("LuaApi.FindGameObject(root, 'nope') == nil"));
  EXPECT_EQ(Eval<std::string>("LuaApi.GlobalFindTransform('root/c2/deep').gameObject.name"), "deep");
  EXPECT_TRUE(Eval<bool>("LuaApi.GlobalFindTransform('missing') == nil"));

  // SetSiblingIndex counts from 0 while FindTransformByIndex counts from 1, so c3 moved to 0 is
  // found at 1.
  Run("LuaApi.SetSiblingIndex(LuaApi.FindTransform(root, 'c3'), 0)");
  EXPECT_EQ(Eval<std::string>("LuaApi.FindTransformByIndex(root, 1).gameObject.name"), "c3");

  Run("copy = LuaApi.Instantiate(root, 'copy') plain = LuaApi.Instantiate(root)");
  EXPECT_EQ(Eval<std::string>("copy.name"), "copy");
  EXPECT_EQ(Eval<std::string>("plain.name"), "root(Clone)");
  EXPECT_EQ(Eval<std::string>("LuaApi.FindTransformByIndex(copy, 1).gameObject.name"), "c3");

  // A component found by class token, added on request; by class name.
  EXPECT_TRUE(Eval<bool>("LuaApi.GetComponent(root, Image, false) == nil"));
  // The third argument asks for the component to be added when it is absent; with false the call
  // only looks.
  EXPECT_TRUE(Eval<bool>("LuaApi.GetComponent(root, Image, true) ~= nil"));
  EXPECT_TRUE(Eval<bool>("LuaApi.GetComponent(root, 'Image') == LuaApi.GetComponent(root, Image, false)"));
  EXPECT_NE(GameObject::Find("root")->GetComponent<engine::Image>(), nullptr);
}

// Number texts show seven significant digits: 3.14159265 becomes 3.141593 and 12345678 turns to
// exponent form. Values up to 65535 are kept in a cache keyed by number, while larger ones are
// formatted without being stored. Time texts add a leading zero below ten, and only while the
// text's time format is on.
TEST_F(LuaApiTest, NumberTextsAreCachedUpTo65535AndTimeTextsPadBelowTen) {
  kx::UIText* text = MakeText("t");
  Run("t = GameObject.Find('t')");
  const struct {
    const char* value;
    const char* shown;
  } numbers[] = {{"3", "3"}, {"1.5", "1.5"}, {"0.1", "0.1"}, {"-2.25", "-2.25"}, {"1234567", "1234567"},
                 {"3.14159265", "3.141593"}, {"65535", "65535"}, {"65536", "65536"}, {"12345678", "1.234568E+07"}};
  for (const auto& n : numbers) {
    Run(std::string("LuaApi.SetText(t, ") + n.value + ")");
    EXPECT_EQ(text->GetText(), n.shown) << n.value;
  }
  EXPECT_EQ(LuaApi::m_floatText.count(65535.0f), 1u);
  EXPECT_EQ(LuaApi::m_floatText.count(65536.0f), 0u);
  EXPECT_EQ(LuaApi::m_floatText.count(12345678.0f), 0u);
  // 0/0 is NaN, which does not equal itself and so makes an awkward cache key; the next call with
  // 3 checks that lookups still work.
  Run("LuaApi.SetText(t, 0/0)");
  EXPECT_EQ(text->GetText(), "NaN");
  Run("LuaApi.SetText(t, 3)");
  EXPECT_EQ(text->GetText(), "3");

  Run("LuaApi.SetText(t, '12')");  // a string stays a string
  EXPECT_EQ(text->GetText(), "12");

  Run("LuaApi.SetTimeText(t, 9)");
  EXPECT_EQ(text->GetText(), "9");  // time format off
  text->SetTimeFormat(true);
  // 9 is padded to 09 while 10 stays as it is; 70000 is shown but, being above 65535, not cached.
  const struct {
    int value;
    const char* shown;
  } times[] = {{0, "00"}, {9, "09"}, {10, "10"}, {65535, "65535"}, {70000, "70000"}};
  for (const auto& t : times) {
    Run("LuaApi.SetTimeText(t, " + std::to_string(t.value) + ")");
    EXPECT_EQ(text->GetText(), t.shown) << t.value;
  }
  EXPECT_EQ(LuaApi::m_CacheTimes.count(9), 1u);
  EXPECT_EQ(LuaApi::m_CacheTimes.count(70000), 0u);

  // Both caches stop growing when full: values shown afresh are formatted, cached ones still reused.
  Run("for i = 1, 70000 do LuaApi.SetText(t, -i / 8) end");
  // 70000 steps of -1/8 are all exact as floats and thus distinct keys, more than the cache may
  // hold. It stops at MaxCachedTexts, yet the last value, -70000 / 8 = -8750, is still shown.
  EXPECT_EQ(LuaApi::m_floatText.size(), LuaApi::MaxCachedTexts);
  EXPECT_EQ(text->GetText(), "-8750");
  Run("LuaApi.SetText(t, 1.5)");
  EXPECT_EQ(text->GetText(), "1.5");
  Run("LuaApi.SetText(t, 0.3)");
  EXPECT_EQ(text->GetText(), "0.3");
  // 0.3 came after the cache was full, so it was formatted but not stored.
  EXPECT_EQ(LuaApi::m_floatText.count(0.3f), 0u);
  Run("for i = 1, 70000 do LuaApi.SetTimeText(t, -i) end");
  EXPECT_EQ(LuaApi::m_CacheTimes.size(), LuaApi::MaxCachedTexts);
  Run("LuaApi.SetTimeText(t, 7)");
  EXPECT_EQ(text->GetText(), "07");
  // 7 was not shown before the cache filled up; its padding still works without an entry.
  EXPECT_EQ(LuaApi::m_CacheTimes.count(7), 0u);
  Run("LuaApi.SetTimeText(t, 10)");
  EXPECT_EQ(text->GetText(), "10");

  // Through a child's name; a missing child changes nothing.
  GameObject* parent = GameObject::Create("p");
  // Puts the text element under p, where the three-argument SetText looks up 't' by name.
  text->GetTransform()->SetParent(parent->GetTransform());
  Run("LuaApi.SetText(GameObject.Find('p'), 't', 'child') LuaApi.SetText(GameObject.Find('p'), 'x', 'none')");
  EXPECT_EQ(text->GetText(), "child");
}

TEST_F(LuaApiTest, TransformMembersKeepTheCoordinatesTheyDoNotSet) {
  GameObject* go = GameObject::Create("o");
  go->GetTransform()->SetLocalPosition({1, 2, 3});
  go->GetTransform()->SetLocalScale({2, 3, 4});
  Run("o = GameObject.Find('o')");
  // Starting from position (1, 2, 3), XY gives (5, 6, 3) and Z then gives (5, 6, 9); the scale's z
  // stays 4. The second call passes the transform where the others pass the object.
  Run("LuaApi.SetLocalPositionXY(o, 5, 6) LuaApi.SetLocalPositionZ(o.transform, 9) LuaApi.SetLocalScaleXY(o, 7, 8)");
  EXPECT_EQ(go->GetTransform()->GetLocalPosition(), Vector3(5, 6, 9));
  EXPECT_EQ(go->GetTransform()->GetLocalScale(), Vector3(7, 8, 4));
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetLocalPositionXY(o).y"), 6.0f);
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetLocalPositionX(o)"), 5.0f);
  Run("LuaApi.SetLocalEulerAngles(o, 0, 90, 0) LuaApi.SetLocalScale(o, 2) LuaApi.SetPosition(o, 1, 1, 1)");
  EXPECT_NEAR(Eval<float>("LuaApi.GetLocalEulerAngles(o).y"), 90.0f, 1e-3f);
  EXPECT_EQ(go->GetTransform()->GetLocalScale(), Vector3(2, 2, 2));
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetPosition(o).z"), 1.0f);
}

TEST_F(LuaApiTest, RectMembersSizeAndPlaceRectangles) {
  GameObject* go = GameObject::Create("r");
  engine::RectTransform* rect = engine::RectTransform::Require(go);
  rect->SetSizeDelta({100.7f, 40});
  // The plain object has local x = 1, so the 0 read from it below is the default for a missing
  // rect transform, not its position.
  GameObject::Create("plain")->GetTransform()->SetLocalPosition({1, 1, 1});
  Run("r = GameObject.Find('r') plain = GameObject.Find('plain')");

  EXPECT_EQ(Eval<int>("select(2, LuaApi.GetSizeDeltaXY(r))"), 40);
  EXPECT_EQ(Eval<int>("select(1, LuaApi.GetSizeDeltaXY(r))"), 100);  // truncated
  Run("LuaApi.SetSizeDeltaXY(r, -1, 200)");
  // A negative width means keep: x stays at 100.7 while y becomes 200.
  EXPECT_FLOAT_EQ(rect->GetSizeDelta().x, 100.7f);
  EXPECT_FLOAT_EQ(rect->GetSizeDelta().y, 200.0f);

  // A plain transform counts as gone for these, and is an error for the rest.
  Run("LuaApi.SetUIPivot(plain, 0, 0) LuaApi.SetAnchoredPosition(plain, 5, 5)");
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnchoredPositionX(plain)"), 0.0f);
  EXPECT_EQ(ErrorOf("LuaApi.SetSizeDeltaXY(plain, 1, 1)"), "obj 不是 RectTransform");
  EXPECT_EQ(ErrorOf("LuaApi.ContainPositionXY(plain, 0, 0)"), "obj 不是 RectTransform");

  Run("LuaApi.SetAnchoredPosition(r, 10, 20)");
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnchoredPosition(r).y"), 20.0f);
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnchoredPosition(r).z"), 0.0f);

  // Resizing keeps the pivot point where it was.
  rect->SetSizeDelta({100, 40});
  Run("LuaApi.SetUIPivot(r, 0.25, 0.5)");
  // Taken after the pivot moved to (0.25, 0.5): the rectangle then grows from 100 by 40 to 200 by
  // 80 around that point, which itself must not move.
  const Vector3 pivotBefore = rect->GetPosition();
  Run("LuaApi.SetRectTransformSize(r, 200, 80)");
  EXPECT_FLOAT_EQ(rect->GetRect().width, 200.0f);
  EXPECT_FLOAT_EQ(rect->GetRect().height, 80.0f);
  EXPECT_NEAR(rect->GetPosition().x, pivotBefore.x, 1e-4f);
  EXPECT_NEAR(rect->GetPosition().y, pivotBefore.y, 1e-4f);

  // Corners come back as four results and through the shared array.
  Run("a, b, c, d = LuaApi.GetWorldCorners(r)");
  Vector3 corners[4];
  rect->GetWorldCorners(corners);
  EXPECT_FLOAT_EQ(Eval<float>("a.x"), corners[0].x);
  EXPECT_FLOAT_EQ(Eval<float>("c.y"), corners[2].y);
  // Script indices start at 1, so entry 4 is corners[3].
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.fourCorners[4].x"), corners[3].x);

  // Containment at the local position, both bounds included: x in [10 - 50, 10 + 150], y in [20 - 40, 20 + 40].
  const struct {
    float x, y;
    bool inside;
  } points[] = {{-40, -20, true}, {160, 60, true}, {10, 20, true}, {160.01f, 20, false}, {10, -20.01f, false}};
  // The bounds follow from pivot 0.25 of 200, which puts 50 to the left and 150 to the right, and
  // pivot 0.5 of 80, which puts 40 on either side. The last two points lie only 0.01 outside.
  for (const auto& p : points) {
    EXPECT_EQ(Eval<bool>("LuaApi.ContainPositionXY(r, " + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"),
              p.inside)
        << p.x << "," << p.y;
  }
  // Only x and y of the point count; z = 99 changes nothing.
  EXPECT_TRUE(Eval<bool>("LuaApi.ContainPosition(r, Vector3(-40, -20, 99))"));
}

// The layer is passed down from the root and stops at an object that already has it, subtree
// included. Here a and a1 become 5, whereas b has 5 already and so b1 under it keeps 2.
TEST_F(LuaApiTest, SetLayerStopsAtObjectsAlreadyOnTheLayer) {
  GameObject* root = GameObject::Create("root");
  GameObject* a = GameObject::Create("a");
  GameObject* a1 = GameObject::Create("a1");
  GameObject* b = GameObject::Create("b");
  GameObject* b1 = GameObject::Create("b1");
  a->GetTransform()->SetParent(root->GetTransform());
  a1->GetTransform()->SetParent(a->GetTransform());
  b->GetTransform()->SetParent(root->GetTransform());
  b1->GetTransform()->SetParent(b->GetTransform());
  b->SetLayer(5);  // already on the layer: its subtree is left as it is
  b1->SetLayer(2);
  Run("LuaApi.SetLayer(GameObject.Find('root'), 5)");
  EXPECT_EQ(root->GetLayer(), 5);
  EXPECT_EQ(a->GetLayer(), 5);
  EXPECT_EQ(a1->GetLayer(), 5);
  EXPECT_EQ(b1->GetLayer(), 2);

  root->SetLayer(5);
  a1->SetLayer(1);
  Run("LuaApi.SetLayer(GameObject.Find('root').transform, 5)");  // the root is on it: nothing moves
  EXPECT_EQ(a1->GetLayer(), 1);
}

// UISetActive on an object with a Canvas switches the Canvas and leaves the object active; without
// one it switches the object itself. SetActiveNegate flips the object's own state and does not
// touch the Canvas.
TEST_F(LuaApiTest, ActiveStateAndCanvasSwitching) {
  GameObject* panel = GameObject::Create("panel");
  auto* canvas = panel->AddComponent<engine::Canvas>();
  GameObject* plain = GameObject::Create("plain");
  Run("panel = GameObject.Find('panel') plain = GameObject.Find('plain')");
  Run("LuaApi.UISetActive(panel, false) LuaApi.UISetActive(plain, false)");
  EXPECT_TRUE(panel->IsActiveSelf());
  EXPECT_FALSE(canvas->IsEnabled());
  EXPECT_FALSE(plain->IsActiveSelf());
  Run("LuaApi.UISetActive(panel, true) LuaApi.SetActiveNegate(panel)");
  EXPECT_TRUE(canvas->IsEnabled());
  EXPECT_FALSE(panel->IsActiveSelf());
}

// Both setters take a texture and turn it into a sprite; SetImage is shown to take a ready sprite
// too. With SetImage the new sprite is named after the texture; with SetUIImage it is not.
// SetImage also accepts a UIImage, but SetUIImage refuses a plain Image.
TEST_F(LuaApiTest, ImagesTakeSpritesOrWholeTextureSprites) {
  GameObject* go = GameObject::Create("img");
  engine::RectTransform::Require(go);
  auto* image = go->AddComponent<engine::Image>();
  GameObject* ui = GameObject::Create("ui");
  engine::RectTransform::Require(ui);
  auto* uiImage = ui->AddComponent<kx::UIImage>();
  auto* texture = engine::Object::New<engine::Texture2D>(64, 32);
  texture->SetName("icon");
  env->SetGlobal("tex", static_cast<engine::Object*>(texture));
  Run("img = GameObject.Find('img') ui = GameObject.Find('ui')");

  EXPECT_TRUE(Eval<bool>("LuaApi.SetImage(img, tex, true) == img:GetComponent('Image')"));
  ASSERT_NE(image->GetSprite(), nullptr);
  EXPECT_EQ(image->GetSprite()->GetName(), "icon");
  EXPECT_FLOAT_EQ(image->GetSprite()->GetRect().width, 64.0f);
  EXPECT_FLOAT_EQ(engine::RectTransform::Require(go)->GetSizeDelta().x, 64.0f);  // native size

  Run("LuaApi.SetUIImage(ui, tex, false)");
  ASSERT_NE(uiImage->GetSprite(), nullptr);
  EXPECT_NE(uiImage->GetSprite()->GetName(), "icon");
  Run("sp = LuaApi.GetSprite(tex) LuaApi.SetImage(ui, sp, false)");
  // A sprite passed to GetSprite comes back as it is.
  EXPECT_TRUE(Eval<bool>("LuaApi.GetSprite(sp) == sp"));
  EXPECT_EQ(static_cast<engine::Image*>(uiImage)->GetSprite(), Eval<engine::Sprite*>("sp"));

  EXPECT_EQ(ErrorOf("LuaApi.SetImage(GameObject.New('bare'), tex, false)"), "objA has no image component");
  EXPECT_EQ(ErrorOf("LuaApi.SetImage(img, nil, false)"), "objB is none");
  // An Image is not a UIImage.
  EXPECT_EQ(ErrorOf("LuaApi.SetUIImage(img, tex, false)"), "objA has no image component");
}

TEST_F(LuaApiTest, ColoursGreyAndInteractableState) {
  GameObject* root = GameObject::Create("root");
  engine::RectTransform::Require(root);
  auto* rootImage = root->AddComponent<kx::UIImage>();
  GameObject* child = GameObject::Create("child");
  engine::RectTransform::Require(child)->SetParent(root->GetTransform());
  auto* childText = child->AddComponent<kx::UIText>();
  child->SetActive(false);
  auto* selectable = root->AddComponent<engine::Selectable>();
  Run("root = GameObject.Find('root')");

  Run("LuaApi.SetGraphicColor(root, '#FF800040')");
  EXPECT_FLOAT_EQ(rootImage->GetColor().r, 1.0f);
  EXPECT_FLOAT_EQ(rootImage->GetColor().a, 1.0f);  // alpha of the text ignored
  Run("LuaApi.SetGraphicColor(root, 'not a colour')");
  // Text that is not a colour gives opaque black instead of an error or the former colour.
  EXPECT_EQ(rootImage->GetColor(), engine::Color(0, 0, 0, 1));
  Run("LuaApi.SetGraphicColor(root, 0.2, 0.4, 0.6) LuaApi.SetGraphicAlpha(root, 0.5)");
  // SetGraphicAlpha replaces alpha alone; the colour set just before is kept.
  EXPECT_EQ(rootImage->GetColor(), engine::Color(0.2f, 0.4f, 0.6f, 0.5f));
  Run("LuaApi.SetGraphicRaycastTarget(root, false) LuaApi.SetUIInteractable(root, false)");
  EXPECT_FALSE(rootImage->GetRaycastTarget());
  EXPECT_FALSE(selectable->IsInteractable());

  Run("LuaApi.SetUIGrayEnabled(root, true)");
  EXPECT_TRUE(rootImage->GetGray());
  EXPECT_TRUE(childText->GetGray());  // inactive ones too
  Run("LuaApi.SetUIGrayEnabled(GameObject.New('plain'), true)");  // a plain transform: nothing
}

// SetSortingOrder acts on the object's Canvas and turns on its override, UpdateSortingOrder on the
// active particle systems beneath it. The different values 12 and 30 keep the two effects apart.
TEST_F(LuaApiTest, SortingOrdersOfCanvasesAndParticles) {
  GameObject* go = GameObject::Create("fx");
  auto* canvas = go->AddComponent<engine::Canvas>();
  GameObject* p1 = GameObject::Create("p1");
  p1->GetTransform()->SetParent(go->GetTransform());
  p1->AddComponent<engine::ParticleSystem>();
  auto* r1 = p1->GetComponent<engine::ParticleSystemRenderer>();
  // A particle system may bring its own renderer; one is added only where none exists, so the
  // checks look at the renderer in use.
  if (r1 == nullptr) r1 = p1->AddComponent<engine::ParticleSystemRenderer>();
  GameObject* p2 = GameObject::Create("p2");
  p2->GetTransform()->SetParent(go->GetTransform());
  p2->AddComponent<engine::ParticleSystem>();
  auto* r2 = p2->GetComponent<engine::ParticleSystemRenderer>();
  if (r2 == nullptr) r2 = p2->AddComponent<engine::ParticleSystemRenderer>();
  p2->SetActive(false);
  Run("fx = GameObject.Find('fx')");
  Run("LuaApi.SetSortingOrder(fx, 12) LuaApi.UpdateSortingOrder(fx, 30)");
  EXPECT_TRUE(canvas->GetOverrideSorting());
  EXPECT_EQ(canvas->GetSortingOrder(), 12);
  EXPECT_EQ(r1->GetSortingOrder(), 30);
  EXPECT_EQ(r2->GetSortingOrder(), 0);  // inactive systems keep theirs
  EXPECT_EQ(ErrorOf("LuaApi.SetSortingOrder(GameObject.New('x'), 1)"), "obj has no Canvas");
}

TEST_F(LuaApiTest, CamerasRaysAndClipLengths) {
  GameObject* camGo = GameObject::Create("cam");
  auto* camera = camGo->AddComponent<engine::Camera>();
  GameObject* box = GameObject::Create("box");
  box->AddComponent<engine::BoxCollider>();
  box->GetTransform()->SetPosition({0, 0, 10});
  Run("cam = GameObject.Find('cam') camera = cam:GetComponent('Camera')");

  Run("LuaApi.SetCameraRect(cam, 0, 0, 0.5, 1) LuaApi.SetCameraRect(nil, 0, 0, 1, 1)");
  EXPECT_FLOAT_EQ(camera->GetRect().width, 0.5f);
  Run("LuaApi.SetCameraRect(GameObject.New('no camera'), 0, 0, 1, 1)");
  // An object without a camera is logged, not raised, and the count of one shows that the earlier
  // nil call did not log this message.
  EXPECT_EQ(log.Count(engine::LogType::Error, "obj 不是 camera"), 1);

  // The camera stands at the origin and the box at z = 10 ahead of it; the first pixel looks at
  // the box, while (1, 1) lies near a screen corner and misses. A miss gives false and nil.
  Run("hit, trans = LuaApi.GetRayCastTransform(284, 320, camera)");
  EXPECT_TRUE(Eval<bool>("hit"));
  EXPECT_EQ(Eval<std::string>("trans.gameObject.name"), "box");
  Run("hit, trans = LuaApi.GetRayCastTransform(1, 1, camera)");
  EXPECT_FALSE(Eval<bool>("hit"));
  EXPECT_TRUE(Eval<bool>("trans == nil"));

  Run("sx, sy = LuaApi.WorldToScreenPoint(camera, 0, 0, 10)");
  // Both sides project the same point, so the check holds at other screen sizes too.
  const Vector3 expected = camera->WorldToScreenPoint({0, 0, 10});
  EXPECT_FLOAT_EQ(Eval<float>("sx"), expected.x);
  EXPECT_FLOAT_EQ(Eval<float>("sy"), expected.y);

  GameObject* animated = GameObject::Create("anim");
  auto* animator = animated->AddComponent<engine::Animator>();
  Run("anim = GameObject.Find('anim')");
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnimatorClipLength(anim, 'Run')"), -1.0f);  // no controller
  auto* clip = engine::Object::New<engine::AnimationClip>("Run");
  clip->SetLength(1.25f);
  auto* controller = engine::Object::New<engine::RuntimeAnimatorController>("ctl");
  engine::AnimatorControllerLayer layer;
  engine::AnimatorState state;
  // State and clip share the name Run, so this setup does not tell which of the two the lookup
  // goes by.
  state.name = "Run";
  state.clip = clip;
  layer.states.push_back(state);
  controller->AddLayer(layer);
  animator->SetRuntimeAnimatorController(controller);
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnimatorClipLength(anim, 'Run')"), 1.25f);
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnimatorClipLength(anim, 'Walk')"), -1.0f);
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnimatorClipLength(anim, '')"), -1.0f);
  // -1 covers several cases: no controller yet, an unknown or empty name, or, as here, an object
  // without an Animator.
  EXPECT_FLOAT_EQ(Eval<float>("LuaApi.GetAnimatorClipLength(cam, 'Run')"), -1.0f);
}

}  // namespace
