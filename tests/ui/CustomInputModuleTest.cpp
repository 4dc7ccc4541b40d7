/*
 * Drives the input module with simulated touches, mouse states, axes and buttons, and checks which
 * handlers it calls, in what order and when. Recorder components on a few boxes write into one
 * shared trace, and a listener on the module's click event writes there too, so the order across
 * objects can be compared as a plain list. The touch and mouse helpers clear that trace, set the
 * input, run one frame and return what was recorded. The module must first be chosen in a frame of
 * its own, so the pointer and navigation tests spend a frame on that before they send input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "InputSceneSupport.h"
#include "support/TestSupport.h"
#include "ui/CustomInputModule.h"

namespace {

using engine::GameObject;
using engine::Input;
using engine::PointerEventData;
using engine::Touch;
using engine::TouchPhase;
using engine::Vector2;
using Events = std::vector<std::string>;

// The list is static and outlives a single test, so the fixture's SetUp empties it. Without that,
// entries from one test would appear in the next one run in the same process.
Events& Trace() {
  static Events events;
  return events;
}

// Entries read as object name, colon and kind, such as btn:Down. The name is that of the object
// holding the handler, so list:InitDrag after a press on btn shows that the event went up to the
// parent.
void Note(const engine::Component* c, const char* kind) { Trace().push_back(c->GetGameObject()->GetName() + ":" + kind); }

// A button-like object: pointer enter, exit, down, up and click.
class PressRecorder : public engine::ScriptComponent,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler {
  KX_COMPONENT(PressRecorder)
  void OnPointerEnter(PointerEventData&) override { Note(this, "Enter"); }
  void OnPointerExit(PointerEventData&) override { Note(this, "Exit"); }
  void OnPointerDown(PointerEventData&) override { Note(this, "Down"); }
  void OnPointerUp(PointerEventData&) override { Note(this, "Up"); }
  void OnPointerClick(PointerEventData& d) override {
    Note(this, "Click");
    clickCounts.push_back(d.clickCount);
  }
  // One entry per click, kept apart from the trace because the trace holds only the kind of event.
  // It grows until a test clears it.
  std::vector<int> clickCounts;
};

// A scroll-view-like object: the drag kinds and scrolling.
class DragRecorder : public engine::ScriptComponent,
                     public engine::IInitializePotentialDragHandler,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler,
                     public engine::IScrollHandler {
  KX_COMPONENT(DragRecorder)
  void OnInitializePotentialDrag(PointerEventData&) override { Note(this, "InitDrag"); }
  void OnBeginDrag(PointerEventData&) override { Note(this, "BeginDrag"); }
  void OnDrag(PointerEventData&) override { Note(this, "Drag"); }
  void OnEndDrag(PointerEventData&) override { Note(this, "EndDrag"); }
  void OnScroll(PointerEventData&) override { Note(this, "Scroll"); }
};

// A drop target without press or drag handlers: entries under its name come only from a pointer
// moving over it or away, or from a drag released on it.
class DropRecorder : public engine::ScriptComponent,
                     public engine::IDropHandler,
                     public engine::IPointerEnterHandler,
                     public engine::IPointerExitHandler {
  KX_COMPONENT(DropRecorder)
  void OnDrop(PointerEventData&) override { Note(this, "Drop"); }
  void OnPointerEnter(PointerEventData&) override { Note(this, "Enter"); }
  void OnPointerExit(PointerEventData&) override { Note(this, "Exit"); }
};

// The selected object of the navigation tests.
class NavRecorder : public engine::ScriptComponent,
                    public engine::IMoveHandler,
                    public engine::ISubmitHandler,
                    public engine::ICancelHandler,
                    public engine::IUpdateSelectedHandler,
                    public engine::ISelectHandler {
  KX_COMPONENT(NavRecorder)
  void OnMove(engine::AxisEventData& d) override {
    Note(this, "Move");
    // The time is taken inside the handler, so it is the time of the frame in which the module
    // decided to move.
    moveTimes.push_back(static_cast<float>(engine::Time::UnscaledTime()));
    directions.push_back(d.moveDir);
  }
  void OnSubmit(engine::BaseEventData&) override { Note(this, "Submit"); }
  void OnCancel(engine::BaseEventData&) override { Note(this, "Cancel"); }
  void OnSelect(engine::BaseEventData&) override { Note(this, "Select"); }
  // Leaves no trace entry, so a frame in which only this handler ran still compares as empty. A
  // used event makes the module hold back its navigation events for that frame.
  void OnUpdateSelected(engine::BaseEventData& d) override {
    if (useUpdate) d.Use();
  }
  bool useUpdate = false;
  std::vector<float> moveTimes;
  std::vector<engine::MoveDirection> directions;
};

// A second pointer-down handler on the button that fails.
class ThrowingDown : public engine::ScriptComponent, public engine::IPointerDownHandler {
  KX_COMPONENT(ThrowingDown)
  void OnPointerDown(PointerEventData&) override { throw std::runtime_error("down fault"); }
};

// Switches the event system's object off from inside its click.
class SwitchOffOnClick : public engine::ScriptComponent, public engine::IPointerClickHandler {
  KX_COMPONENT(SwitchOffOnClick)
  engine::Ref<GameObject> target;
  // Runs while the module is still delivering the click, so the event system goes inactive in the
  // middle of the module's own work.
  void OnPointerClick(PointerEventData&) override { target->SetActive(false); }
};

using widgettest::At;

// Builds the scene with an event system and the module, and offers the frame helpers. Derived
// fixtures call this SetUp first, because their objects are placed in the scene it builds.
class CustomInputModuleTest : public widgettest::InputSceneTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    Trace().clear();
    BuildInputScene();
    // Puts the module's own click event into the same trace as the handlers, which is what lets a
    // test see that it comes after the button's Click.
    module->GetOnClick().AddListener([](GameObject* go) { Trace().push_back("onClick:" + (go ? go->GetName() : "null")); });
  }
  void TearDown() override {
    // Input and Screen are reached through static calls, so they are reset here to keep one test's
    // devices and screen from reaching the next.
    Input::Reset();
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }
  // The first frame chooses the module (it is supported once a device is present); it processes from the next.
  void StartWithTouch() {
    source->State().touchSupported = true;
    kxtest::Frame();
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's later
    // checks still run and may fail as well.
    ASSERT_EQ(system->GetCurrentInputModule(), module);
  }
  void StartWithMouse(Vector2 position = {1000, 600}) {
    source->SetMouse(position);
    kxtest::Frame();
    ASSERT_EQ(system->GetCurrentInputModule(), module);
  }
  // One frame with these touches; returns the events of that frame.
  Events TouchFrame(std::vector<Touch> touches) {
    // Clearing comes before the frame, so anything recorded between two calls is dropped and the
    // result belongs to this frame alone. An empty list of touches means that no finger is down.
    Trace().clear();
    source->SetTouches(std::move(touches));
    kxtest::Frame();
    return Trace();
  }
  // Every call sets both buttons and the scroll, so arguments left out release the right button
  // and put the scroll back to zero. A held button has to be passed again in each frame.
  Events MouseFrame(Vector2 position, bool left, bool right = false, Vector2 scroll = {}) {
    Trace().clear();
    source->SetMouse(position);
    source->SetMouseButton(0, left);
    source->SetMouseButton(1, right);
    source->State().mouseScrollDelta = scroll;
    kxtest::Frame();
    return Trace();
  }
};

// A list that scrolls by dragging, holding a button, and a drop target beside it.
class PointerSequenceTest : public CustomInputModuleTest {
 protected:
  // The button is a child of the list and has no drag handlers, so presses stop at btn while drag
  // and scroll events go up to list. The positions in the tests rely on the layout: btn covers 50
  // to 150 on both axes, and target covers 600 to 800 across.
  void SetUp() override {
    CustomInputModuleTest::SetUp();
    list = Box("list", 0, 0, 400, 400);
    list->AddComponent<DragRecorder>();
    button = Box("btn", 50, 50, 100, 100, list->GetTransform());
    press = button->AddComponent<PressRecorder>();
    target = Box("target", 600, 0, 200, 200);
    target->AddComponent<DropRecorder>();
  }
  GameObject* list = nullptr;
  GameObject* button = nullptr;
  PressRecorder* press = nullptr;
  GameObject* target = nullptr;
};

// The touch's pointer exists only from Began to Ended. Lifting the finger therefore also sends
// Exit, and the pointer data is empty afterwards.
TEST_F(PointerSequenceTest, TapOnAButtonClicksAndRaisesOnClickAfterTheButtonsOwnHandler) {
  StartWithTouch();
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Began)}), (Events{"btn:Enter", "btn:Down", "list:InitDrag"}));
  EXPECT_EQ(module->GetPointerData().size(), 1u);
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Ended)}), (Events{"btn:Up", "btn:Click", "onClick:btn", "btn:Exit"}));
  EXPECT_TRUE(module->GetPointerData().empty());
  EXPECT_TRUE(TouchFrame({}).empty());
}

// There is no upper limit on the hold within these 45 frames: the release gives the same events as
// a quick tap.
TEST_F(PointerSequenceTest, ALongHoldStillClicksAndSendsNothingWhileStill) {
  StartWithTouch();
  TouchFrame({At(0, {100, 100}, TouchPhase::Began)});
  for (int i = 0; i < 45; ++i) EXPECT_TRUE(TouchFrame({At(0, {100, 100}, TouchPhase::Stationary)}).empty());
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Ended)}), (Events{"btn:Up", "btn:Click", "onClick:btn", "btn:Exit"}));
}

TEST_F(PointerSequenceTest, ADragPastTheThresholdCancelsTheClickAndDropsOnTheTarget) {
  StartWithTouch();
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Began)}), (Events{"btn:Enter", "btn:Down", "list:InitDrag"}));
  // 9 pixels: below the threshold of 10.
  EXPECT_TRUE(TouchFrame({At(0, {109, 100}, TouchPhase::Moved)}).empty());
  // From 100 to 110 is exactly 10 pixels, so reaching the threshold is enough. The press ends with
  // Up between BeginDrag and the first Drag, and btn gets no Exit because 110 is still inside it.
  EXPECT_EQ(TouchFrame({At(0, {110, 100}, TouchPhase::Moved)}), (Events{"list:BeginDrag", "btn:Up", "list:Drag"}));
  EXPECT_EQ(TouchFrame({At(0, {700, 100}, TouchPhase::Moved)}), (Events{"btn:Exit", "target:Enter", "list:Drag"}));
  EXPECT_TRUE(TouchFrame({At(0, {700, 100}, TouchPhase::Stationary)}).empty());
  // The drop target hears of the release before the dragged list does. No btn:Up follows here,
  // since the press already ended when the drag began.
  EXPECT_EQ(TouchFrame({At(0, {700, 100}, TouchPhase::Ended)}), (Events{"target:Drop", "list:EndDrag", "target:Exit"}));

  // Released back over the button: still no click, and no drop without a drop handler there.
  TouchFrame({At(0, {100, 100}, TouchPhase::Began)});
  TouchFrame({At(0, {130, 100}, TouchPhase::Moved)});
  EXPECT_EQ(TouchFrame({At(0, {130, 100}, TouchPhase::Ended)}), (Events{"list:EndDrag", "btn:Exit"}));
}

// The ids 3 and 7 show that pointers are looked up by finger id and not by position in the touch
// list. Within a frame, the first finger's events are all sent before the second's. The box other
// is outside the list, so its press sends no InitDrag.
TEST_F(PointerSequenceTest, TwoFingersAreTwoPointersInTouchOrder) {
  GameObject* other = Box("other", 450, 450, 100, 100);
  other->AddComponent<PressRecorder>();
  StartWithTouch();
  EXPECT_EQ(TouchFrame({At(3, {100, 100}, TouchPhase::Began), At(7, {500, 500}, TouchPhase::Began)}),
            (Events{"btn:Enter", "btn:Down", "list:InitDrag", "other:Enter", "other:Down"}));
  EXPECT_EQ(module->GetPointerData().size(), 2u);
  EXPECT_TRUE(module->IsPointerOverGameObject(3));
  EXPECT_TRUE(system->IsPointerOverGameObject(7));
  // Finger 3 starts a drag while finger 7 lifts.
  EXPECT_EQ(TouchFrame({At(3, {130, 100}, TouchPhase::Moved), At(7, {500, 500}, TouchPhase::Ended)}),
            (Events{"list:BeginDrag", "btn:Up", "list:Drag", "other:Up", "other:Click", "onClick:other", "other:Exit"}));
  EXPECT_EQ(module->GetPointerData().size(), 1u);
  EXPECT_FALSE(module->IsPointerOverGameObject(7));
  EXPECT_EQ(TouchFrame({At(3, {130, 100}, TouchPhase::Ended)}), (Events{"list:EndDrag", "btn:Exit"}));
}

// The mouse starts at a point over none of the boxes. Unlike a lifted finger, a released button
// leaves the pointer over btn, so Exit comes only once the mouse moves away. The right button
// gives the same press and click events as the left.
TEST_F(PointerSequenceTest, MouseOnlyEntersOnHoverClicksWithEveryButtonAndScrolls) {
  StartWithMouse();
  EXPECT_EQ(module->GetCurrentFocusedObject(), nullptr);
  EXPECT_EQ(MouseFrame({100, 100}, false), (Events{"btn:Enter"}));
  EXPECT_EQ(module->GetCurrentFocusedObject(), button);
  EXPECT_EQ(MouseFrame({100, 100}, true), (Events{"btn:Down", "list:InitDrag"}));
  EXPECT_EQ(MouseFrame({100, 100}, false), (Events{"btn:Up", "btn:Click", "onClick:btn"}));
  EXPECT_EQ(MouseFrame({100, 100}, false, true), (Events{"btn:Down", "list:InitDrag"}));
  EXPECT_EQ(MouseFrame({100, 100}, false, false), (Events{"btn:Up", "btn:Click", "onClick:btn"}));
  // The scroll goes to the scroll handler above the hit.
  EXPECT_EQ(MouseFrame({100, 100}, false, false, {0, 2}), (Events{"list:Scroll"}));
  EXPECT_EQ(MouseFrame({1000, 600}, false), (Events{"btn:Exit"}));
  EXPECT_EQ(module->GetCurrentFocusedObject(), nullptr);
  // The mouse keeps its pointers.
  EXPECT_EQ(module->GetPointerData().size(), 3u);
}

// The gap is counted from press to press. With 0.25 the frames last 0.05, 0.05 and 0.15 s, so the
// second press comes 0.25 s after the first and counts as 2; with 0.35 the count starts again at
// 1.
TEST_F(PointerSequenceTest, ClickCountsTwoWithinThreeTenthsOfASecond) {
  struct Case {
    bool mouse;
    float gap;
    std::vector<int> counts;
  };
  for (const Case& c : {Case{true, 0.25f, {1, 2}}, Case{true, 0.35f, {1, 1}}, Case{false, 0.25f, {1, 2}},
                        Case{false, 0.35f, {1, 1}}}) {
    SCOPED_TRACE(std::string(c.mouse ? "mouse" : "touch") + " " + std::to_string(c.gap));
    press->clickCounts.clear();
    c.mouse ? StartWithMouse({100, 100}) : StartWithTouch();
    for (int tap = 0; tap < 2; ++tap) {
      // Down and up 0.05 s apart, the next down `gap` after the first.
      if (c.mouse) {
        source->SetMouseButton(0, true);
      } else {
        source->SetTouches({At(0, {100, 100}, TouchPhase::Began)});
      }
      engine::Engine::RunFrame(0.05f);
      if (c.mouse) {
        source->SetMouseButton(0, false);
      } else {
        source->SetTouches({At(0, {100, 100}, TouchPhase::Ended)});
      }
      engine::Engine::RunFrame(0.05f);
      source->SetTouches({});
      engine::Engine::RunFrame(c.gap - 0.1f);
    }
    EXPECT_EQ(press->clickCounts, c.counts);
    // Clearing the devices and letting a full second pass keeps the last click of this case from
    // counting towards the first click of the next.
    source->State() = {};
    engine::Engine::RunFrame(1.0f);
  }
}

// Mouse and touch are both present here. The indirect touch creates no pointer, yet the mouse over
// btn is not processed in that frame either; its Enter arrives only in the next frame, when there
// are no touches.
TEST_F(PointerSequenceTest, AnIndirectTouchIsSkippedButKeepsTheMouseOut) {
  source->SetMouse({100, 100});
  source->State().touchSupported = true;
  kxtest::Frame();
  EXPECT_TRUE(TouchFrame({At(0, {100, 100}, TouchPhase::Began, engine::TouchType::Indirect)}).empty());
  EXPECT_TRUE(module->GetPointerData().empty());
  EXPECT_EQ(TouchFrame({}), (Events{"btn:Enter"}));
}

TEST_F(PointerSequenceTest, WithoutFocusTouchesAreProcessedAndADragGoesOn) {
  StartWithTouch();
  TouchFrame({At(0, {100, 100}, TouchPhase::Began)});
  TouchFrame({At(0, {130, 100}, TouchPhase::Moved)});
  engine::Engine::SendApplicationFocus(false);
  EXPECT_EQ(TouchFrame({At(0, {140, 100}, TouchPhase::Moved)}), (Events{"list:Drag"}));
  EXPECT_EQ(TouchFrame({At(0, {140, 100}, TouchPhase::Ended)}), (Events{"list:EndDrag", "btn:Exit"}));
}

// ThrowingDown sits on the same object as the recorder, and a second listener throws after the one
// from SetUp was added. In both cases the module still sends the events that follow, InitDrag and
// Exit.
TEST_F(PointerSequenceTest, AHandlerThatThrowsIsLoggedAndTheSequenceGoesOn) {
  module->GetOnClick().AddListener([](GameObject*) { throw std::runtime_error("click listener fault"); });
  button->AddComponent<ThrowingDown>();
  StartWithTouch();
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Began)}), (Events{"btn:Enter", "btn:Down", "list:InitDrag"}));
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Ended)}), (Events{"btn:Up", "btn:Click", "onClick:btn", "btn:Exit"}));
  EXPECT_TRUE(log.Contains("down fault"));
  EXPECT_TRUE(log.Contains("click listener fault"));
}

TEST_F(PointerSequenceTest, AClickThatSwitchesTheEventSystemOffEndsThePointersSafely) {
  button->AddComponent<SwitchOffOnClick>()->target = system->GetGameObject();
  StartWithTouch();
  TouchFrame({At(0, {100, 100}, TouchPhase::Began), At(1, {700, 100}, TouchPhase::Began)});
  // Switching off inside Click ends both pointers at once, so the two Exit entries come before
  // onClick:btn, which is still raised when the handler returns. The second finger gets its Exit
  // although it never lifted.
  EXPECT_EQ(TouchFrame({At(0, {100, 100}, TouchPhase::Ended), At(1, {700, 100}, TouchPhase::Stationary)}),
            (Events{"btn:Up", "btn:Click", "btn:Exit", "target:Exit", "onClick:btn"}));
  EXPECT_TRUE(module->GetPointerData().empty());
  EXPECT_EQ(engine::EventSystem::GetCurrent(), nullptr);
  EXPECT_TRUE(TouchFrame({At(1, {700, 100}, TouchPhase::Ended)}).empty());
}

// The mouse is there only to count as a device, so that the module gets chosen; it stays away from
// everything and the tests use axes and buttons.
class NavigationTest : public CustomInputModuleTest {
 protected:
  void SetUp() override {
    CustomInputModuleTest::SetUp();
    GameObject* go = GameObject::Create("sel");
    nav = go->AddComponent<NavRecorder>();
    system->SetFirstSelectedGameObject(go);
    source->SetMouse({1000, 600});
  }
  // Frames of 0.03 s with the horizontal axis at `value`.
  void Hold(float value, int frames) {
    source->SetAxis("Horizontal", value);
    for (int i = 0; i < frames; ++i) engine::Engine::RunFrame(0.03f);
  }
  NavRecorder* nav = nullptr;
};

TEST_F(NavigationTest, AHeldKeyMovesOnceThenAfterTheRepeatDelayThenAtTheRepeatRate) {
  engine::Engine::RunFrame(0.03f);  // the module is chosen and selects the first selected object
  EXPECT_EQ(system->GetCurrentSelectedGameObject(), nav->GetGameObject());
  Hold(1.0f, 30);  // from t = 0.06 to 0.93
  ASSERT_EQ(nav->moveTimes.size(), 5u);
  // The first move is at 0.06. The repeat delay of 0.5 s ends at 0.56, so the next frame, 0.57,
  // moves. After that each move needs 0.1 s more: 0.67 is reached at 0.69, 0.79 at 0.81 and 0.91
  // at 0.93.
  const float expected[] = {0.06f, 0.57f, 0.69f, 0.81f, 0.93f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(nav->moveTimes[i], expected[i], 1e-4f) << i;
  EXPECT_EQ(nav->directions.front(), engine::MoveDirection::Right);

  // Reversing without a new press: again once 0.1 s have passed since the last move.
  nav->moveTimes.clear();
  // The last move was at 0.93, so 1.03 has to pass: the frames at 0.96, 0.99 and 1.02 are too
  // early and 1.05 moves.
  Hold(-1.0f, 4);  // 0.96 .. 1.05
  ASSERT_EQ(nav->moveTimes.size(), 1u);
  EXPECT_NEAR(nav->moveTimes[0], 1.05f, 1e-4f);
  // A fresh press of the opposite key moves at once.
  nav->moveTimes.clear();
  // One frame at zero makes the next value a new press. It moves at 1.11, only 0.06 s after the
  // last move, so neither the delay nor the rate applies.
  Hold(0.0f, 1);
  Hold(1.0f, 1);
  ASSERT_EQ(nav->moveTimes.size(), 1u);
  EXPECT_NEAR(nav->moveTimes[0], 1.11f, 1e-4f);
  EXPECT_EQ(nav->directions.back(), engine::MoveDirection::Right);
}

TEST_F(NavigationTest, SubmitAndCancelInOneFrameAndAUsedUpdateHoldsNavigationBack) {
  engine::Engine::RunFrame(0.03f);
  Trace().clear();
  source->SetButton("Submit", true);
  source->SetButton("Cancel", true);
  engine::Engine::RunFrame(0.03f);
  EXPECT_EQ(Trace(), (Events{"sel:Submit", "sel:Cancel"}));
  source->SetButton("Submit", false);
  source->SetButton("Cancel", false);
  engine::Engine::RunFrame(0.03f);

  // Submit was released for a frame above, so this is a new press that would be sent if the
  // selected object did not use its update event. The vertical axis would likewise give a Move.
  nav->useUpdate = true;
  Trace().clear();
  source->SetButton("Submit", true);
  source->SetAxis("Vertical", 1.0f);
  engine::Engine::RunFrame(0.03f);
  EXPECT_TRUE(Trace().empty());

  // Without navigation events neither is sent.
  nav->useUpdate = false;
  system->SetSendNavigationEvents(false);
  // Released for a frame and pressed again, so that a new Submit press is really there to be
  // ignored. The vertical axis is still held from before.
  source->SetButton("Submit", false);
  engine::Engine::RunFrame(0.03f);
  source->SetButton("Submit", true);
  engine::Engine::RunFrame(0.03f);
  EXPECT_TRUE(Trace().empty());
}

TEST_F(CustomInputModuleTest, ActivationNeedsADeviceOrForceAndDeactivationClearsTheSelection) {
  // No device: not supported, not chosen.
  kxtest::Frame();
  EXPECT_EQ(system->GetCurrentInputModule(), nullptr);
  EXPECT_FALSE(module->IsModuleSupported());
  module->SetForceModuleActive(true);
  EXPECT_TRUE(module->IsModuleSupported());
  EXPECT_TRUE(module->ShouldActivateModule());
  kxtest::Frame();
  EXPECT_EQ(system->GetCurrentInputModule(), module);

  GameObject* selected = GameObject::Create("selected");
  selected->AddComponent<NavRecorder>();
  system->SetSelectedGameObject(selected);
  // The selection is checked only after both the module and the event system are disabled.
  module->SetEnabled(false);
  system->SetEnabled(false);
  EXPECT_EQ(system->GetCurrentSelectedGameObject(), nullptr);

  // Registered by name with its settings.
  kx::CustomInputModule::Register();
  auto* byName = static_cast<kx::CustomInputModule*>(GameObject::Create("es")->AddComponent("CustomInputModule"));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->GetHorizontalAxis(), "Horizontal");
  EXPECT_EQ(byName->GetCancelButton(), "Cancel");
  // These two defaults are what the navigation timings rest on: 10 actions per second give the 0.1
  // s between repeats, and 0.5 s is the wait before the first repeat.
  EXPECT_FLOAT_EQ(byName->GetInputActionsPerSecond(), 10.0f);
  EXPECT_FLOAT_EQ(byName->GetRepeatDelay(), 0.5f);
}

}  // namespace
