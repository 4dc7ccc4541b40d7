// The touch listener and the tutorial guide under scripted touches: the reports and their order,
// the long press, interruptions, the pass-through and its drag receiver, the guide's holes and
// its script's verdicts, and the zoom axis.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "engine/ui/EventInterfaces.h"
#include "script/binding/LuaEnv.h"
#include "ui/Guide.h"
#include "ui/TouchEventListener.h"
#include "ui/TouchUtil.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::TouchPhase;
using engine::Vector2;
using kx::EventTriggerTypeExt;
using kx::TouchEventListener;
using widgettest::At;
using Events = std::vector<std::string>;

// Having no default lets a compiler warn when an enumerator is added without a name; a value
// outside the list comes out as "?".
const char* NameOf(EventTriggerTypeExt type) {
  switch (type) {
    case EventTriggerTypeExt::PointerDown: return "Down";
    case EventTriggerTypeExt::PointerUp: return "Up";
    case EventTriggerTypeExt::PointerClick: return "Click";
    case EventTriggerTypeExt::Drag: return "Drag";
    case EventTriggerTypeExt::BeginDrag: return "BeginDrag";
    case EventTriggerTypeExt::EndDrag: return "EndDrag";
    case EventTriggerTypeExt::Cancel: return "Cancel";
    case EventTriggerTypeExt::LongPress: return "LongPress";
  }
  return "?";
}

// What an object below the listener receives, drags included.
class Receiver : public engine::ScriptComponent,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
  // Each handler only records its name, so got shows which events reached this object and in what
  // order.
  KX_COMPONENT(Receiver)
  void OnPointerDown(PointerEventData&) override { got.push_back("Down"); }
  void OnPointerUp(PointerEventData&) override { got.push_back("Up"); }
  void OnPointerClick(PointerEventData&) override { got.push_back("Click"); }
  void OnBeginDrag(PointerEventData&) override { got.push_back("BeginDrag"); }
  void OnDrag(PointerEventData&) override { got.push_back("Drag"); }
  void OnEndDrag(PointerEventData&) override { got.push_back("EndDrag"); }

 public:
  Events got;
};

// The pad covers 100 to 200 on both axes in front of the larger back object, so a touch on the pad
// reaches back only if the listener passes it on.
class TouchListenerTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    back = Box("back", 0, 0, 400, 400)->AddComponent<Receiver>();
    pad = Box("pad", 100, 100, 100, 100);
  }
  TouchEventListener* Listen(bool longPress, float delay = 0.5f, bool pass = false) {
    // The last argument, the fixture itself, is the key of this registration; a test that adds
    // another callback uses a different key, so each can be removed alone.
    return TouchEventListener::RegisterTouchEvent(
        pad,
        [this](GameObject* sender, EventTriggerTypeExt type, float x, float y) {
          // One report adds one entry to each of the three lists. Tests clear only got, so after a
          // clear the indexes no longer match and positions is read from its end.
          got.push_back(NameOf(type));
          senders.push_back(sender);
          positions.push_back({x, y});
        },
        longPress, delay, pass, this);
  }
  // The reports without the drags in between, which depend on frame counts.
  Events WithoutDrags() const {
    Events out;
    for (const auto& e : got) {
      if (e != "Drag") out.push_back(e);
    }
    return out;
  }

  Receiver* back = nullptr;
  GameObject* pad = nullptr;
  Events got;
  std::vector<GameObject*> senders;
  std::vector<Vector2> positions;
};

TEST_F(TouchListenerTest, ATapReportsDownUpAndClickWithThePointersPosition) {
  TouchEventListener* listener = Listen(false);
  Tap({150, 160});
  EXPECT_EQ(got, (Events{"Down", "Up", "Click"}));
  EXPECT_EQ(positions.front(), Vector2(150, 160));
  EXPECT_EQ(senders.front(), pad);
  EXPECT_FALSE(listener->IsHandling());
  EXPECT_TRUE(back->got.empty());  // not passed
}

TEST_F(TouchListenerTest, HoldingPastTheDelayReportsOneLongPressAndSwallowsTheClick) {
  Listen(true);
  Down({150, 150});
  // The delay has to be exceeded: at exactly 0.5 s there is still nothing but the press.
  Hold({150, 150}, 14);  // 0.5 s: not yet longer than the delay
  EXPECT_EQ(got, Events{"Down"});
  // Another second of holding goes well past the delay, yet the long press is reported once and
  // not again on later frames.
  Hold({150, 150}, 30);
  Up({150, 150});
  EXPECT_EQ(got, (Events{"Down", "LongPress", "Up"}));
  // A long press is reported at (0, 0) and not at the pointer's position.
  EXPECT_EQ(positions[1], Vector2(0, 0));

  // The next touch is a click again.
  got.clear();
  // The click is swallowed only for the touch that had the long press.
  Tap({150, 150});
  EXPECT_EQ(got, (Events{"Down", "Up", "Click"}));
}

TEST_F(TouchListenerTest, ADragCancelsThePendingLongPress) {
  Listen(true);
  Down({150, 150});
  Hold({150, 150}, 6);  // 0.2 s
  Move({170, 150});
  // At 6 frames to 0.2 s, these moves carry the touch past the 0.5 s delay, so a long press still
  // pending would show up in the reports. The last move ends at x = 181, inside the pad.
  for (int i = 0; i < 12; ++i) Move({170.0f + static_cast<float>(i), 150});
  Up({181, 150});
  // Released over the object that took the drag: the input module still clicks it.
  EXPECT_EQ(WithoutDrags(), (Events{"Down", "BeginDrag", "Up", "Click", "EndDrag"}));
  // The surplus over the filtered list is made of drags, so at least one was reported.
  EXPECT_GT(got.size(), WithoutDrags().size());
}

TEST_F(TouchListenerTest, AScriptLongPressWithoutLongPressesAcceptedDoesNotSwallowLaterClicks) {
  TouchEventListener* listener = Listen(false);
  Down({150, 150});
  // The long press is raised by a direct call while the listener does not accept any of its own.
  // It swallows the click of this touch, and that must not carry over to the next one.
  listener->OnLongPress();
  Up({150, 150});
  EXPECT_EQ(got, (Events{"Down", "LongPress", "Up"}));
  got.clear();
  Tap({150, 150});
  EXPECT_EQ(got, (Events{"Down", "Up", "Click"}));
}

TEST_F(TouchListenerTest, ATouchCutShortReportsOneCancel) {
  struct Case {
    const char* name;
    void (*interrupt)(TouchEventListener*);
  };
  // The lambdas capture nothing, so they convert to the plain function pointer in Case.
  const Case cases[] = {
      {"focus", [](TouchEventListener* l) { l->OnApplicationFocus(false); }},
      {"disable", [](TouchEventListener* l) { l->SetEnabled(false); }},
      {"cancelEvent",
       [](TouchEventListener* l) {
         engine::BaseEventData data(nullptr);
         l->OnCancel(data);
       }},
  };
  TouchEventListener* listener = Listen(true);
  for (const Case& c : cases) {
    got.clear();
    // One listener serves all cases, and the disable case leaves it off, so each round starts by
    // enabling it.
    listener->SetEnabled(true);
    Down({150, 150});
    c.interrupt(listener);
    // The touch is already over after the first interruption, so this call must not add a second
    // Cancel.
    listener->OnApplicationFocus(false);  // a second interruption reports nothing
    EXPECT_EQ(got, (Events{"Down", "Cancel"})) << c.name;
    EXPECT_EQ(positions.back(), Vector2(0, 0)) << c.name;
    EXPECT_FALSE(listener->IsHandling()) << c.name;
    listener->SetEnabled(true);
    // Releasing the finger ends the touch for the input system too, so the next round can begin
    // with a new press. What it reports is cleared there.
    Up({150, 150});
  }
}

TEST_F(TouchListenerTest, RegistrationsAddUpAndTheLastSettingsWin) {
  Listen(true, 0.5f);
  Events second;
  // Only the address of this variable matters: it identifies the second registration.
  int key = 0;
  TouchEventListener* listener = TouchEventListener::RegisterTouchEvent(
      pad, [&](GameObject*, EventTriggerTypeExt type, float, float) { second.push_back(NameOf(type)); }, true, 2.0f,
      false, &key);
  // Both callbacks sit on the one listener of the pad, so they share its settings.
  EXPECT_EQ(listener->GetAction().Count(), 2);
  EXPECT_FLOAT_EQ(listener->GetLongPressDelay(), 2.0f);
  Down({150, 150});
  Hold({150, 150}, 30);  // 1 s: under the second delay
  Up({150, 150});
  // One second would be a long press under the first delay of 0.5 s, but the later 2 s applies to
  // both callbacks, so both get a click.
  EXPECT_EQ(got, (Events{"Down", "Up", "Click"}));
  EXPECT_EQ(second, got);

  TouchEventListener::UnregisterTouchEvent(pad, &key);
  EXPECT_EQ(listener->GetAction().Count(), 1);
  TouchEventListener::UnregisterAllTouchEvent(pad);
  EXPECT_EQ(listener->GetAction().Count(), 0);
  TouchEventListener::UnregisterAllTouchEvent(back->GetGameObject());  // no listener: nothing
  // A null object is accepted and gives no listener.
  EXPECT_EQ(TouchEventListener::RegisterTouchEvent(nullptr, nullptr, false, 0.5f, false), nullptr);
}

TEST_F(TouchListenerTest, PassedDragEventsFollowTheObjectThatGotTheBeginDrag) {
  Listen(false, 0.5f, true);
  Down({150, 150});
  Move({170, 150});  // begins the drag below the pad: back receives it
  // This point is off the pad, which ends at 200, but still over back.
  Move({390, 390});
  Move({700, 700});  // off every object: still back
  TouchFrame({At(0, {700, 700}, TouchPhase::Ended)});
  TouchFrame({});
  // The three moves give three drags, the first of them right after BeginDrag. Up and EndDrag
  // arrive as well although the finger is lifted where no object lies, and no click follows.
  EXPECT_EQ(back->got, (Events{"Down", "BeginDrag", "Drag", "Drag", "Drag", "Up", "EndDrag"}));
}

TEST_F(TouchListenerTest, ScriptsRegisterAndUnregisterTheirFunctions) {
  kx::lua::LuaEnv env;
  // Registering returns the function it was given, so same compares equal to f.
  env.DoString(R"(
    got = {}
    local pad = GameObject.Find("pad")
    f = function(sender, type, x, y) got[#got + 1] = sender.name .. ":" .. type .. "@" .. x end
    g = function(sender, type) got[#got + 1] = "g" .. type end
    same = TouchEventListener.RegisterTouchEvent(pad, f, false, 0.5, false) == f
    TouchEventListener.RegisterTouchEvent(pad, g, false, 0.5, false)
  )");
  EXPECT_TRUE(env.GetGlobal<bool>("same"));
  Down({150, 150});
  // Removing g in the middle of a touch takes effect at once: it saw the press, type 2, but not
  // the release or the click, types 3 and 4.
  env.DoString("TouchEventListener.UnregisterTouchEvent(GameObject.Find('pad'), g)");
  Up({150, 150});
  EXPECT_EQ(env.Load("return table.concat(got, ',')", "got").Call<std::string>(),
            "pad:2@150.0,g2,pad:3@150.0,pad:4@150.0");
  EXPECT_EQ(env.Load("return EventTriggerTypeExt.LongPress", "v").Call<int>(), 99);
}

// The overlay has the same size as back and lies over it, so the guide decides about every touch
// that could reach back.
class GuideTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    back = Box("back", 0, 0, 400, 400)->AddComponent<Receiver>();
    GameObject* overlay = Box("overlay", 0, 0, 400, 400);
    guide = overlay->AddComponent<kx::Guide>();
  }
  float Prop(const char* name) const { return guide->material->GetFloat(name); }

  Receiver* back = nullptr;
  kx::Guide* guide = nullptr;
};

TEST_F(GuideTest, HolesAreSetOnTheOverlaysOwnMaterial) {
  ASSERT_NE(guide->material.Get(), nullptr);
  EXPECT_EQ(guide->GetGameObject()->GetComponent<engine::Image>()->GetMaterial(), guide->material.Get());
  // A type of -1 stands for a hole that is not set; Reset brings both back to it.
  EXPECT_FLOAT_EQ(Prop("_Type1"), -1.0f);
  EXPECT_FLOAT_EQ(Prop("_Type2"), -1.0f);
  struct Case {
    int type;
    int order;
    float x, y;  // the extents expected
  };
  // Each call passes 100 and 40. Type 2 keeps both as extents, while type 1 expects 40 for either
  // axis, and the order chooses which of the two property sets is written.
  const Case cases[] = {{1, 1, 40, 40}, {2, 2, 100, 40}, {2, 1, 100, 40}, {1, 2, 40, 40}};
  for (const Case& c : cases) {
    guide->SetHold(c.type, 10, 20, 100, 40, c.order);
    const bool first = c.order == 1;
    EXPECT_FLOAT_EQ(Prop(first ? "_Silder1X" : "_Silder2X"), c.x);
    EXPECT_FLOAT_EQ(Prop(first ? "_Silder1Y" : "_Silder2Y"), c.y);
    EXPECT_FLOAT_EQ(Prop(first ? "_Type1" : "_Type2"), static_cast<float>(c.type));
    EXPECT_EQ(guide->material->GetVector(first ? "_Center1" : "_Center2"), engine::Vector4(10, 20, 0, 0));
  }
  guide->SetHold(2, 1, 1, 5, 5, 3);  // no such hole
  // The values are those of the last valid call for each hole: 100 from type 2 in hole 1, and 40
  // from type 1 in hole 2.
  EXPECT_FLOAT_EQ(Prop("_Silder1X"), 100.0f);
  EXPECT_FLOAT_EQ(Prop("_Silder2X"), 40.0f);
  guide->Reset();
  EXPECT_FLOAT_EQ(Prop("_Type1"), -1.0f);
  EXPECT_FLOAT_EQ(Prop("_Silder2X"), 0.0f);
}

TEST_F(GuideTest, TheScriptsOrderBlocksOrLetsEachEventThrough) {
  Tap({150, 150});
  EXPECT_TRUE(back->got.empty());  // no script: nothing passes

  kx::lua::LuaEnv env;
  // The function returns the global answer, read anew at each event, so the verdict can change
  // later without installing it again.
  env.DoString(R"(
    seen = {}
    answer = -1
    local guide = GameObject.Find("overlay"):GetComponent("Guide")
    guide._action = function(eventData, type, order)
      seen[#seen + 1] = type .. ":" .. tostring(order)
      return answer
    end
    ticks = 0
    guide._update = function() ticks = ticks + 1 end
  )");
  Tap({150, 150});
  EXPECT_TRUE(back->got.empty());
  // The script is asked about press, release and click one by one, even though it blocked the
  // event before.
  EXPECT_EQ(env.Load("return table.concat(seen, ',')", "s").Call<std::string>(), "2:-1,3:-1,4:-1");
  env.DoString("answer = 1");
  Tap({150, 150});
  EXPECT_EQ(back->got, (Events{"Down", "Up", "Click"}));
  EXPECT_GT(env.GetGlobal<int>("ticks"), 0);

  // A cancel is offered and never passed.
  engine::BaseEventData cancel(system);
  guide->OnCancel(cancel);
  EXPECT_EQ(env.Load("return seen[#seen]", "s").Call<std::string>(), "16:-1");
}

TEST_F(GuideTest, TwoFingersMovingFiftyApartGiveAZoomOfFiveHundredths) {
  // The zoom state is static and outlives a single test, so it is cleared first.
  kx::TouchUtil::ResetForTests();
  EXPECT_FLOAT_EQ(kx::TouchUtil::GetZoomAxis(), 0.0f);
  // The first frame with two fingers only gives the starting distance, here 100, so there is no
  // zoom yet.
  TouchFrame({At(0, {100, 100}, TouchPhase::Began), At(1, {200, 100}, TouchPhase::Began)});
  EXPECT_FLOAT_EQ(kx::TouchUtil::GetZoomAxis(), 0.0f);
  TouchFrame({At(0, {75, 100}, TouchPhase::Moved), At(1, {225, 100}, TouchPhase::Moved)});
  // Each finger moved 25 outwards, so the distance grew from 100 to 150, and a change of 50 gives
  // 0.05, a thousandth per pixel.
  EXPECT_FLOAT_EQ(kx::TouchUtil::GetZoomAxis(), 0.05f);
  EXPECT_TRUE(kx::TouchUtil::IsPointerOverUIObject(0));
  EXPECT_FLOAT_EQ(kx::TouchUtil::GetMouseX(1), 225.0f);
  TouchFrame({});
  // With no touches left in the frame, finger 0 is over nothing.
  EXPECT_FALSE(kx::TouchUtil::IsPointerOverUIObject(0));
}

}  // namespace
