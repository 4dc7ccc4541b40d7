// Buttons under scripted touches: the press animation, click sounds, disabled and frozen states,
// the pass-through to the object below, the long press and polygon hit areas.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventInterfaces.h"
#include "script/binding/LuaEnv.h"
#include "engine/ui/Dropdown.h"
#include "ui/DropDownEventListener.h"
#include "ui/Guide.h"
#include "ui/UIButton.h"
#include "ui/UIButtonPress.h"
#include "ui/UIEventHandler.h"
#include "ui/UIPolygonalButton.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::Vector2;
using engine::Vector3;
using kx::UIButton;
using kx::UIButtonPress;
using kx::UIPolygonalButton;
using Events = std::vector<std::string>;

// What the object below a button receives.
class Below : public engine::ScriptComponent,
              public engine::IPointerDownHandler,
              public engine::IPointerUpHandler,
              public engine::IPointerClickHandler,
              public engine::IPointerEnterHandler,
              public engine::IPointerExitHandler {
  KX_COMPONENT(Below)
  void OnPointerDown(PointerEventData&) override { got.push_back("Down"); }
  void OnPointerUp(PointerEventData&) override { got.push_back("Up"); }
  void OnPointerClick(PointerEventData&) override { got.push_back("Click"); }
  void OnPointerEnter(PointerEventData&) override { got.push_back("Enter"); }
  void OnPointerExit(PointerEventData&) override { got.push_back("Exit"); }

 public:
  Events got;
};

class ButtonTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    GameObject* back = Box("back", 0, 0, 400, 400);
    below = back->AddComponent<Below>();
  }
  template <class B>
  B* MakeButton(float x = 100, float y = 100, float size = 100) {
    GameObject* go = Box("button", x, y, size, size);
    B* b = go->AddComponent<B>();
    b->m_customClickID = kClickSound;
    b->GetOnClick().AddListener([this] { clicks.push_back("click"); });
    b->GetOnDisableClick().AddListener([this] { clicks.push_back("disabled"); });
    return b;
  }
  static float ScaleOf(const engine::Component* c) { return c->GetTransform()->GetLocalScale().x; }

  Below* below = nullptr;
  Events clicks;
};

TEST_F(ButtonTest, PressScalesDownAndReleaseScalesBackInAFewFrames) {
  UIButton* b = MakeButton<UIButton>();
  b->GetTransform()->SetLocalScale({2, 2, 2});
  b->m_defaultScale = {2, 2, 2};
  Down({150, 150});
  Hold({150, 150}, 3);  // 0.05 s is under two frames
  EXPECT_FLOAT_EQ(ScaleOf(b), 1.9f);
  TouchFrame({widgettest::At(0, {150, 150}, engine::TouchPhase::Ended)});
  Idle(3);
  EXPECT_FLOAT_EQ(ScaleOf(b), 2.0f);
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_EQ(SoundsPosted(), 1u);

  // Leaving the button while held scales it back too.
  Down({150, 150});
  Hold({150, 150}, 3);
  Move({350, 350});
  Hold({350, 350}, 3);
  EXPECT_FLOAT_EQ(ScaleOf(b), 2.0f);
  Up({350, 350});
  EXPECT_EQ(clicks, Events{"click"});
}

TEST_F(ButtonTest, TheRestScaleIsTheScaleAtWakeUp) {
  GameObject* go = Box("button", 100, 100, 100, 100);
  go->GetTransform()->SetLocalScale({3, 3, 3});
  UIButton* b = go->AddComponent<UIButton>();
  EXPECT_EQ(b->m_defaultScale, Vector3(3, 3, 3));
}

struct ClickCase {
  const char* name;
  bool disable;
  bool freeze;
  bool passEvent;
  bool scale;
  Events clicks;
  std::size_t sounds;
  Events below;
  bool scaled;
};

class ButtonClickTest : public ButtonTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickTest, ATapActsAsTheStatesSay) {
  const ClickCase& c = GetParam();
  UIButton* b = MakeButton<UIButton>();
  b->SetDisable(c.disable);
  if (c.freeze) b->SetFreeze(true);
  b->SetIsPassEvent(c.passEvent);
  b->SetScaleAnimation(c.scale);
  Down({150, 150});
  Hold({150, 150}, 2);
  EXPECT_EQ(ScaleOf(b) < 1.0f, c.scaled);
  Up({150, 150});
  EXPECT_EQ(clicks, c.clicks);
  EXPECT_EQ(SoundsPosted(), c.sounds);
  EXPECT_EQ(below->got, c.below);
  if (c.freeze) {
    EXPECT_TRUE(b->GetDisable());
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, ButtonClickTest,
    ::testing::Values(ClickCase{"plain", false, false, false, true, {"click"}, 1, {}, true},
                      ClickCase{"disabled", true, false, false, true, {"disabled"}, 1, {}, true},
                      ClickCase{"frozen", false, true, false, true, {}, 0, {}, false},
                      ClickCase{"frozenPassing", false, true, true, true, {}, 0, {"Click"}, false},
                      // Exits are never passed on.
                      ClickCase{"passing", false, false, true, true, {"click"}, 1, {"Down", "Up", "Click"}, true},
                      ClickCase{"noAnimation", false, false, false, false, {"click"}, 1, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, UnfreezingRestoresClicksAndSecondaryButtonsAreIgnored) {
  UIButton* b = MakeButton<UIButton>();
  b->SetFreeze(true);
  b->SetFreeze(false);
  EXPECT_FALSE(b->GetDisable());
  Tap({150, 150});
  EXPECT_EQ(clicks, Events{"click"});

  PointerEventData right(system);
  right.button = PointerEventData::InputButton::Right;
  b->OnPointerDown(right);
  b->OnPointerClick(right);
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_FLOAT_EQ(ScaleOf(b), 1.0f);
}

TEST_F(ButtonTest, SubmitInvokesTheClickWithoutSoundOrDisabledCheck) {
  UIButton* b = MakeButton<UIButton>();
  b->SetDisable(true);
  engine::BaseEventData data(system);
  b->OnSubmit(data);
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_EQ(SoundsPosted(), 0u);
}

TEST_F(ButtonTest, AnUnknownClickSoundPlaysNothing) {
  UIButton* b = MakeButton<UIButton>();
  b->SetCustomClickID(4242);
  Tap({150, 150});
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_EQ(SoundsPosted(), 0u);
}

TEST_F(ButtonTest, PassThroughGoesToTheHitRightAfterTheButton) {
  UIButton* b = MakeButton<UIButton>();
  b->SetIsPassEvent(true);
  Box("front", 120, 120, 20, 20);  // drawn in front of the button
  UIButton* outside = MakeButton<UIButton>(500, 100);  // nothing behind it
  outside->SetIsPassEvent(true);
  struct Case {
    UIButton* button;
    Vector2 position;
    bool reachesBelow;
  };
  const Case cases[] = {
      {b, {130, 130}, true},    // front, button, back: the hit after the button
      {b, {350, 350}, true},    // the button is not hit: the first hit
      {outside, {550, 150}, false},  // the button is the last hit
      {b, {5000, 5000}, false},  // no hits
  };
  for (const Case& c : cases) {
    below->got.clear();
    PointerEventData data(system);
    data.position = c.position;
    c.button->OnPointerClick(data);
    EXPECT_EQ(below->got, c.reachesBelow ? Events{"Click"} : Events{}) << c.position.x;
  }
}

TEST_F(ButtonTest, TwoPassingWidgetsThatAnswerEachOtherPassOnce) {
  // A guide lets every event through, and its reference (the object under the pointer) is a child
  // drawn in front of it: the hit right after that child is the guide itself.
  GameObject* overlay = Box("overlay", 0, 0, 400, 400);
  auto* guide = overlay->AddComponent<kx::Guide>();
  int offers = 0;
  guide->_action = [&](engine::BaseEventData&, kx::EventTriggerTypeExt, int& order) {
    ++offers;
    order = 1;
  };
  Box("hole", 100, 100, 50, 50, overlay->GetTransform());  // no handler: clicks bubble to the guide
  Tap({120, 120});
  EXPECT_EQ(offers, 3);  // down, up, click: each once
  EXPECT_TRUE(below->got.empty());
}

TEST_F(ButtonTest, LongPressFiresOnceThenTheUpActionAndTheClickStillComes) {
  auto* b = MakeButton<UIButtonPress>();
  Events actions;
  b->SetOnLongPressAction([&] { actions.push_back("long"); });
  b->SetOnUpAction([&] { actions.push_back("up"); });
  Down({150, 150});
  Hold({150, 150}, 14);  // 0.5 s: not yet longer than the delay
  EXPECT_TRUE(actions.empty());
  Hold({150, 150}, 4);
  EXPECT_EQ(actions, Events{"long"});
  Hold({150, 150}, 30);
  Up({150, 150});
  EXPECT_EQ(actions, (Events{"long", "up"}));
  EXPECT_EQ(clicks, Events{"click"});

  // Leaving while held: no long press, and no up action until the release, which the button
  // still receives as the pressed object.
  actions.clear();
  Down({150, 150});
  Hold({150, 150}, 5);
  Move({350, 350});
  Hold({350, 350}, 30);
  EXPECT_TRUE(actions.empty());
  Up({350, 350});
  EXPECT_EQ(actions, Events{"up"});
  actions.clear();

  // Switched off while held: the up action, and no long press later.
  Down({150, 150});
  b->SetEnabled(false);
  EXPECT_EQ(actions, Events{"up"});
  b->SetEnabled(true);
  Hold({150, 150}, 30);
  EXPECT_EQ(actions, Events{"up"});
}

TEST_F(ButtonTest, TheGuideHookGetsButtonEventNamesWhenSet) {
  UIButton* b = MakeButton<UIButton>();
  b->SendGuideEvent("nothing listens");
  Events names;
  kx::Guide::_btnEvent = [&](const std::string& name) { names.push_back(name); };
  b->SendGuideEvent("btn_start");
  kx::Guide::_btnEvent = nullptr;
  EXPECT_EQ(names, Events{"btn_start"});
}

struct PolygonCase {
  const char* name;
  std::vector<Vector2> polygon;
  Vector2 point;
  bool inside;
};

class PointInPolygonTest : public ::testing::TestWithParam<PolygonCase> {};

TEST_P(PointInPolygonTest, EvenOddOverWholeNumberDifferences) {
  EXPECT_EQ(UIPolygonalButton::PointInPolygon(GetParam().point, GetParam().polygon), GetParam().inside);
}

const std::vector<Vector2> kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<Vector2> kTriangle{{0, 0}, {20, 0}, {10, 20}};

INSTANTIATE_TEST_SUITE_P(
    Points, PointInPolygonTest,
    ::testing::Values(PolygonCase{"empty", {}, {0, 0}, false}, PolygonCase{"twoPoints", {{0, 0}, {10, 10}}, {5, 5}, false},
                      PolygonCase{"squareCentre", kSquare, {5, 5}, true},
                      PolygonCase{"squareOutside", kSquare, {15, 5}, false},
                      PolygonCase{"squareLeft", kSquare, {-1, 5}, false},
                      // At a vertex's height only the edges whose lower end it is count.
                      PolygonCase{"squareBottomEdge", kSquare, {5, 0}, true},
                      PolygonCase{"squareTopEdge", kSquare, {5, 10}, false},
                      PolygonCase{"triangleApexHeight", kTriangle, {10, 20}, false},
                      PolygonCase{"triangleInside", kTriangle, {10, 5}, true},
                      PolygonCase{"triangleBesideApex", kTriangle, {3, 15}, false},
                      // Differences are truncated: 0.6 to the right of the left edge is still on it.
                      PolygonCase{"fractionNearLeftEdge", kSquare, {0.6f, 5}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, PolygonButtonsHandEventsOutsideTheirPolygonBelow) {
  auto* b = MakeButton<UIPolygonalButton>();
  // The lower-left half of the 100 x 100 button, in its local rect coordinates (pivot at 0, 0).
  b->m_polygonalPoints = {{0, 0}, {100, 0}, {0, 100}};
  Tap({120, 120});
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_TRUE(below->got.empty());

  // Outside: the first enter, the down, up and click go below.
  Tap({190, 190});
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_EQ(below->got, (Events{"Enter", "Down", "Up", "Click"}));

  // Two points never hit: everything goes below.
  below->got.clear();
  b->m_polygonalPoints = {{0, 0}, {100, 100}};
  Tap({120, 120});
  EXPECT_EQ(clicks, Events{"click"});
  EXPECT_EQ(below->got, (Events{"Enter", "Down", "Up", "Click"}));
}

TEST_F(ButtonTest, ScriptsSetButtonsUpThroughTheBinding) {
  auto* b = MakeButton<UIButtonPress>();
  b->GetGameObject()->SetName("press");
  kx::lua::LuaEnv env;
  env.DoString(R"(
    got = {}
    local b = GameObject.Find("press"):GetComponent("UIButtonPress")
    b.ClickScale = 0.5
    b.CustomClickID = 0
    b.IsPassEvent = false
    b.OnLongPressAction = function() got[#got + 1] = "long" end
    b.OnUpAction = function() got[#got + 1] = "up" end
    Guide._btnEvent = function(name) got[#got + 1] = name end
    b:SendGuideEvent("guided")
    b.freeze = true
    frozen = b.disable
    b.freeze = false
  )");
  EXPECT_TRUE(env.GetGlobal<bool>("frozen"));
  EXPECT_FLOAT_EQ(b->GetClickScale(), 0.5f);
  Down({110, 110});  // still on the button once it has shrunk to half
  Hold({110, 110}, 20);
  Up({110, 110});
  EXPECT_EQ(env.Load("return table.concat(got, ',')", "got").Call<std::string>(), "guided,long,up");
  EXPECT_EQ(SoundsPosted(), 0u);
  kx::Guide::_btnEvent = nullptr;
}

TEST_F(ButtonTest, ScriptsFollowADropDownsValue) {
  GameObject* go = GameObject::Create("choice");
  auto* dropdown = go->AddComponent<engine::Dropdown>();
  dropdown->SetOptions({"low", "mid", "high"});
  GameObject::Create("plain");
  kx::lua::LuaEnv env;
  env.DoString(R"(
    got = {}
    DropDownEventListener.RegisterValueChangeEvent(GameObject.Find("choice"), function(i) got[#got + 1] = i end)
    DropDownEventListener.RegisterValueChangeEvent(GameObject.Find("plain"), function(i) got[#got + 1] = -i end)
  )");
  dropdown->SetValue(2);
  dropdown->SetValue(2);   // unchanged: no event
  dropdown->SetValue(-5);  // clamped to the first option
  EXPECT_EQ(env.Load("return table.concat(got, ',')", "got").Call<std::string>(), "2,0");
}

TEST_F(ButtonTest, TheEventHandlerLogsANullObject) {
  GameObject* go = GameObject::Create("handler");
  auto* handler = go->AddComponent<kx::UIEventHandler>();
  handler->OnButtonClick(go);
  EXPECT_EQ(log.Count(engine::LogType::Info, "UIEventHandler.OnButtonClick"), 0);
  handler->OnButtonClick(nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Info, "UIEventHandler.OnButtonClick"), 1);
}

}  // namespace
