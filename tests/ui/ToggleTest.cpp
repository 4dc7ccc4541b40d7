// Toggles and toggle groups under scripted taps: click scenarios, the group's exclusivity, its
// callbacks and veto, membership order, the check mark's fade and the script binding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "core/Exceptions.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Text.h"
#include "script/binding/LuaEnv.h"
#include "ui/UIToggle.h"
#include "ui/UIToggleGroup.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::Vector2;
using kx::UIToggle;
using kx::UIToggleGroup;
using Events = std::vector<std::string>;

// Reports from every toggle and from the group land in one list, got, in the order they happen, so
// a test compares the sequence as well as the content.
class ToggleTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    group = GameObject::Create("group")->AddComponent<UIToggleGroup>();
    group->RegisterToggleGroupCallBack(
        [this](int index, UIToggle* t) { got.push_back("group" + std::to_string(index) + ":" + t->GetGameObject()->GetName()); });
  }
  // A toggle at column `i` (100 pixels apart) with a check mark, reporting its value changes.
  UIToggle* Make(int i, bool on, UIToggleGroup* inGroup) {
    const std::string name = "t" + std::to_string(i);
    GameObject* go = Box(name.c_str(), 100.0f * static_cast<float>(i), 0, 80, 80);
    // The object stays inactive while it is filled in, so the toggle first enables with its start
    // value, group and listeners already in place. Tests that compare got clear it after Make,
    // which keeps reports from this setup out of the comparison.
    go->SetActive(false);
    UIToggle* t = go->AddComponent<UIToggle>();
    GameObject* check = Box((name + "check").c_str(), 10, 10, 20, 20, go->GetTransform());
    // The check mark takes no raycasts, so a tap is received by the toggle's own box.
    check->GetComponent<engine::Image>()->SetRaycastTarget(false);
    t->graphic = check->GetComponent<engine::Image>();
    // Without a transition the check's alpha jumps to its final value, so it can be read right
    // after a tap. The fade test sets Fade itself.
    t->toggleTransition = UIToggle::ToggleTransition::None;
    t->m_customClickID = kClickSound;
    t->m_IsOn = on;
    t->m_Group = inGroup;
    // The name is captured by value because the listener is called long after Make has returned.
    t->onValueChanged.AddListener([this, name](bool v) { got.push_back(name + "=" + (v ? "on" : "off")); });
    t->onDisableClick.AddListener([this, name] { got.push_back(name + ":disabled"); });
    go->SetActive(true);
    return t;
  }
  // Boxes are 80 wide and start at 100 * i, so Centre(2) is (240, 40).
  static Vector2 Centre(int i) { return {100.0f * static_cast<float>(i) + 40.0f, 40.0f}; }
  // This reads the canvas renderer's colour, which cross-fades change, and not the graphic's own
  // colour.
  static float CheckAlpha(const UIToggle* t) { return t->graphic->GetCanvasRendererColor().a; }

  UIToggleGroup* group = nullptr;
  Events got;
};

struct ToggleCase {
  const char* name;
  bool inGroup;
  bool alone;  // the only toggle of its group
  // The start value of the tapped toggle; a second toggle in the group gets the opposite one.
  bool on;
  bool disable;
  bool veto;
  // The exact reports expected from the tap, in order.
  Events events;
  bool endsOn;
  std::size_t sounds;
};

class ToggleClickTest : public ToggleTest, public ::testing::WithParamInterface<ToggleCase> {};

TEST_P(ToggleClickTest, ATapActsAsTheStateSays) {
  const ToggleCase& c = GetParam();
  UIToggle* t = Make(1, c.on, c.inGroup ? group : nullptr);
  // With opposite values exactly one of the two is on before the tap. The tapped t1 joined first,
  // so its index in the group is 0 although its name carries a 1.
  if (c.inGroup && !c.alone) Make(2, !c.on, group);
  t->disable = c.disable;
  if (c.veto) {
    // The check records its call before refusing, so a list holding only "check0" shows that the
    // veto was asked and that no change was reported after it.
    group->RegisterToggleOnClickCheck([this](int index, UIToggle*) {
      got.push_back("check" + std::to_string(index));
      return false;
    });
  }
  got.clear();
  Tap(Centre(1));
  EXPECT_EQ(got, c.events);
  EXPECT_EQ(t->GetIsOn(), c.endsOn);
  EXPECT_FLOAT_EQ(CheckAlpha(t), c.endsOn ? 1.0f : 0.0f);
  EXPECT_EQ(SoundsPosted(), c.sounds);
}

// A sound is expected when an enabled toggle that is off is tapped, even if the veto then refuses
// the change. In groupOn the callback for index 0 comes before t2, at index 1, goes off; the test
// with three toggles shows the reverse order when the one going off stands earlier in the list.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, ToggleClickTest,
    ::testing::Values(ToggleCase{"aloneOn", false, false, false, false, false, {"t1=on"}, true, 1},
                      ToggleCase{"aloneOff", false, false, true, false, false, {"t1=off"}, false, 0},
                      ToggleCase{"groupOn", true, false, false, false, false, {"group0:t1", "t2=off", "t1=on"}, true, 1},
                      // The toggle that is on stays on and reports again, silently.
                      ToggleCase{"groupAgain", true, false, true, false, false, {"group0:t1", "t1=on"}, true, 0},
                      ToggleCase{"lastInGroup", true, true, true, false, false, {"group0:t1", "t1=on"}, true, 0},
                      ToggleCase{"disabled", false, false, false, true, false, {"t1:disabled"}, false, 0},
                      ToggleCase{"vetoed", true, false, false, false, true, {"check0"}, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToggleTest, SwitchingTheThirdOfThreeOffsTheSecondBeforeTheGroupCallback) {
  Make(0, false, group);
  Make(1, true, group);
  UIToggle* third = Make(2, false, group);
  got.clear();
  Tap(Centre(2));
  // The order fits a walk through the list: t1 at index 1 goes off, the callback runs at index 2,
  // and the tapped toggle reports its own change last.
  EXPECT_EQ(got, (Events{"t1=off", "group2:t2", "t2=on"}));
  EXPECT_EQ(group->ActiveTogglesIndex(), 2);
  EXPECT_EQ(group->GetSelectedUIToggle(), third);
  EXPECT_EQ(group->ActiveToggles(), std::vector<UIToggle*>{third});
  EXPECT_TRUE(group->AnyTogglesOn());
  // Valid indexes here are 0 to 2; one past the end and a negative one both give null instead of
  // an error.
  EXPECT_EQ(group->GetUIToggle(3), nullptr);
  EXPECT_EQ(group->GetUIToggle(-1), nullptr);
}

TEST_F(ToggleTest, ADisabledToggleIgnoresEveryButtonAndSubmitSkipsTheChecks) {
  UIToggle* t = Make(1, false, group);
  t->disable = true;
  PointerEventData right(system);
  right.button = PointerEventData::InputButton::Right;
  got.clear();
  // The handler is called directly with a right-button event. The disabled report still comes, so
  // the disabled state is looked at before the button is.
  t->OnPointerClick(right);
  EXPECT_EQ(got, Events{"t1:disabled"});

  // Submit: no disabled check, no sound, no veto.
  group->RegisterToggleOnClickCheck([](int, UIToggle*) { return false; });
  engine::BaseEventData submit(system);
  // The toggle is still disabled and the check refuses everything, so ending up on proves that
  // submit passes both by.
  t->OnSubmit(submit);
  EXPECT_TRUE(t->GetIsOn());
  EXPECT_EQ(SoundsPosted(), 0u);
}

TEST_F(ToggleTest, ReEnablingMovesAToggleToTheEndOfItsGroup) {
  UIToggle* first = Make(0, false, group);
  Make(1, true, group);
  // Disabling takes the toggle out of the group's list, and enabling appends it again, which turns
  // the order t0, t1 into t1, t0.
  first->SetEnabled(false);
  EXPECT_EQ(group->Toggles().size(), 1u);
  EXPECT_EQ(first->GetGroup(), group);  // the reference stays
  first->SetEnabled(true);
  EXPECT_EQ(group->Toggles().back().Get(), first);
  got.clear();
  Tap(Centre(0));
  // t0 now has index 1 and t1 stands before it, so t1 goes off ahead of the group callback.
  EXPECT_EQ(got, (Events{"t1=off", "group1:t0", "t0=on"}));
}

TEST_F(ToggleTest, MovingBetweenGroupsAndNotifyingAStranger) {
  UIToggle* a = Make(0, true, group);
  UIToggleGroup* other = GameObject::Create("other")->AddComponent<UIToggleGroup>();
  a->SetGroup(other);
  EXPECT_TRUE(group->Toggles().empty());
  EXPECT_EQ(other->Toggles().size(), 1u);
  // The error is caught by hand because its text is compared too, down to the object and type
  // names.
  try {
    group->NotifyToggleOn(a);
    FAIL() << "no error";
  } catch (const kx::ArgumentException& e) {
    EXPECT_STREQ(e.what(), "UIToggle t0 (UIToggle) is not part of UIToggleGroup group (UIToggleGroup)");
  }
  // Asking about a toggle outside the group is allowed and answers true, whereas notifying for one
  // throws.
  EXPECT_TRUE(group->OnToggleClickCheck(a));  // not listed: no veto
  a->SetGroup(nullptr);
  EXPECT_TRUE(other->Toggles().empty());
}

TEST_F(ToggleTest, TheLookFollowsTheState) {
  UIToggle* t = Make(1, false, nullptr);
  auto* texture = engine::Object::New<engine::Texture2D>(20, 10);
  // The two sprites are different halves of one 20 by 10 texture, and the checks below compare
  // them by pointer.
  engine::Sprite* selected = engine::Sprite::Create(texture, engine::Rect(0, 0, 10, 10));
  engine::Sprite* unselected = engine::Sprite::Create(texture, engine::Rect(10, 0, 10, 10));
  GameObject* onText = GameObject::Create("onText");
  GameObject* offText = GameObject::Create("offText");
  t->m_selectedSprite = selected;
  t->m_unSelectedSprite = unselected;
  t->m_selectedText = onText->AddComponent<engine::Text>();
  t->m_unSelectedText = offText->AddComponent<engine::Text>();
  t->SetTargetGraphic(t->GetGameObject()->GetComponent<engine::Image>());
  // Each change swaps the sprite and leaves exactly one of the two text objects active.
  t->SetIsOn(true);
  EXPECT_EQ(t->GetImage()->GetSprite(), selected);
  EXPECT_TRUE(onText->IsActiveSelf());
  EXPECT_FALSE(offText->IsActiveSelf());
  t->SetIsOn(false);
  EXPECT_EQ(t->GetImage()->GetSprite(), unselected);
  EXPECT_FALSE(onText->IsActiveSelf());
  EXPECT_TRUE(offText->IsActiveSelf());
}

TEST_F(ToggleTest, TheCheckFadesInATenthOfASecondOfRealTimeWhilePaused) {
  UIToggle* t = Make(1, false, nullptr);
  t->toggleTransition = UIToggle::ToggleTransition::Fade;
  kxtest::Frame();  // started: the look is applied at once
  // Scaled time stands still from here, so any progress of the fade must come from unscaled time.
  engine::Time::SetTimeScale(0.0f);
  t->SetIsOn(true);
  EXPECT_FLOAT_EQ(CheckAlpha(t), 0.0f);
  kxtest::Frame();
  kxtest::Frame();
  const float halfway = CheckAlpha(t);
  // The bounds are wide on purpose: they ask for a fade that is under way, not for an exact value
  // on a given frame.
  EXPECT_GT(halfway, 0.3f);
  EXPECT_LT(halfway, 1.0f);
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_FLOAT_EQ(CheckAlpha(t), 1.0f);

  // With None the alpha drops to 0 within the call, with no frame run in between.
  t->toggleTransition = UIToggle::ToggleTransition::None;
  t->SetIsOn(false);
  EXPECT_FLOAT_EQ(CheckAlpha(t), 0.0f);
}

TEST_F(ToggleTest, AnAnimatedCheckAlphaBringsTheStateBackAndReportsIt) {
  UIToggle* t = Make(1, false, nullptr);
  // A duration of 0 shows the check at once while the toggle's value is still off, so the two
  // disagree.
  t->graphic->CrossFadeAlpha(1.0f, 0.0f, true);  // an animation showed the check
  got.clear();
  t->OnDidApplyAnimationProperties();
  EXPECT_FALSE(t->GetIsOn());
  EXPECT_FLOAT_EQ(CheckAlpha(t), 0.0f);
  // The report comes even though the toggle was off before the animation and is off after it.
  EXPECT_EQ(got, Events{"t1=off"});
}

TEST_F(ToggleTest, PressScalesLikeAButton) {
  UIToggle* t = Make(1, false, nullptr);
  Down(Centre(1));
  // Three frames are enough for the scale to settle at 0.95, and three idle ones bring it back to
  // 1.
  Hold(Centre(1), 3);
  EXPECT_FLOAT_EQ(t->GetTransform()->GetLocalScale().x, 0.95f);
  Up(Centre(1));
  Idle(3);
  EXPECT_FLOAT_EQ(t->GetTransform()->GetLocalScale().x, 1.0f);
}

TEST_F(ToggleTest, ScriptsDriveTogglesAndGroups) {
  UIToggle* a = Make(0, true, group);
  Make(1, false, group);
  kx::lua::LuaEnv env;
  // The script's check refuses index 0 alone. Indexes stay zero-based in scripts, so
  // GetUIToggle(1) is the second toggle made.
  env.DoString(R"(
    seen = {}
    local group = GameObject.Find("group"):GetComponent("UIToggleGroup")
    group:RegisterToggleGroupCallBack(function(index, toggle) seen[#seen + 1] = "g" .. index .. toggle.gameObject.name end)
    group:RegisterToggleOnClickCheck(function(index, toggle) seen[#seen + 1] = "c" .. index return index ~= 0 end)
    local t1 = group:GetUIToggle(1)
    t1:RegisterValueChangedCallBack(function(on) seen[#seen + 1] = tostring(on) end)
    t1.onDisableClick = function() seen[#seen + 1] = "disabled" end
    before = group:ActiveTogglesIndex()
    t1.isOn = true
    after = group:ActiveTogglesIndex()
    count = #group:ActiveToggles()
  )");
  EXPECT_EQ(env.GetGlobal<int>("before"), 0);
  EXPECT_EQ(env.GetGlobal<int>("after"), 1);
  EXPECT_EQ(env.GetGlobal<int>("count"), 1);
  EXPECT_FALSE(a->GetIsOn());
  Tap(Centre(0));  // vetoed for index 0
  EXPECT_FALSE(a->GetIsOn());
  // Setting isOn from the script gives "g1t1" and "true" but no "c1", so an assignment does not
  // ask the check. The tap on t0 does ask it, which adds "c0" and nothing more.
  EXPECT_EQ(env.Load("return table.concat(seen, ',')", "s").Call<std::string>(), "g1t1,true,c0");
  env.DoString("GameObject.Find('group'):GetComponent('UIToggleGroup'):GetUIToggle(1).disable = true");
  Tap(Centre(1));
  EXPECT_EQ(env.Load("return seen[#seen]", "s").Call<std::string>(), "disabled");
}

}  // namespace
