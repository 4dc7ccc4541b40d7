// Scripted taps through the engine's input: a tap queued at a screen point reaches the widget under
// it through the event system as a finger's would (a button clicks once, a toggle flips), a tap
// beside every widget reaches nothing, and what a script cannot do (tap without a scripted source,
// a point that is not a number, more taps than the queue holds) is refused without queueing.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "WidgetTestSupport.h"
#include "engine/input/Input.h"
#include "engine/ui/Selectable.h"
#include "script/binding/LuaEnv.h"
#include "ui/ScriptedInput.h"
#include "ui/UIToggle.h"
#include "ui/UIToggleGroup.h"

namespace {

using engine::GameObject;
using kx::ScriptedInput;

class ScriptedInputTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    button = Box("button", 0, 0, 100, 40)->AddComponent<engine::Button>();
    button->GetOnClick().AddListener([this] { got.push_back("click"); });
    GameObject* go = Box("toggle", 200, 0, 100, 40);
    toggle = go->AddComponent<kx::UIToggle>();
    toggle->toggleTransition = kx::UIToggle::ToggleTransition::None;
    toggle->onValueChanged.AddListener([this](bool on) { got.push_back(on ? "on" : "off"); });
  }
  // Frames until the queue has played out (each tap takes three).
  void Play() {
    for (int i = 0; i < 3 * 8 && ScriptedInput::GetPendingTaps() > 0; ++i) kxtest::Frame();
    Idle(2);
  }

  engine::Button* button = nullptr;
  kx::UIToggle* toggle = nullptr;
  std::vector<std::string> got;
};

TEST_F(ScriptedInputTest, ATapReachesTheWidgetUnderItAsAFingerWould) {
  struct Case {
    const char* name;
    std::vector<engine::Vector2> taps;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"on the button", {{50, 20}}, {"click"}},
      {"beside every widget", {{150, 20}, {50, 300}}, {}},
      {"on the toggle, twice", {{250, 20}, {250, 20}}, {"on", "off"}},
      {"button, toggle, button", {{50, 20}, {250, 20}, {50, 20}}, {"click", "on", "click"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    got.clear();
    toggle->SetIsOn(false);
    got.clear();
    for (const engine::Vector2& p : c.taps) ASSERT_TRUE(ScriptedInput::Tap(p.x, p.y));
    EXPECT_EQ(ScriptedInput::GetPendingTaps(), static_cast<int>(c.taps.size()));
    Play();
    EXPECT_EQ(ScriptedInput::GetPendingTaps(), 0);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ScriptedInputTest, ScriptsTapThroughTheBinding) {
  kx::lua::LuaEnv env;
  env.DoString("installed = ScriptedInput.installed  queued = ScriptedInput.Tap(50, 20)  pending = ScriptedInput.pendingTaps");
  EXPECT_TRUE(env.GetGlobal<bool>("installed"));
  EXPECT_TRUE(env.GetGlobal<bool>("queued"));
  EXPECT_EQ(env.GetGlobal<int>("pending"), 1);
  Play();
  EXPECT_EQ(got, std::vector<std::string>{"click"});
}

TEST_F(ScriptedInputTest, InstallKeepsAScriptedSourceAndRemoveTakesOnlyItsOwn) {
  // The fixture's own scripted source is kept, and is not Install's to remove.
  EXPECT_EQ(&ScriptedInput::Install(), source.get());
  ScriptedInput::Remove();
  EXPECT_EQ(engine::Input::GetSource(), source.get());
  // Without one, Install makes a touch device; Remove takes it away again.
  engine::Input::SetSource(nullptr);
  EXPECT_FALSE(ScriptedInput::IsInstalled());
  engine::ScriptedInputSource& made = ScriptedInput::Install();
  EXPECT_EQ(engine::Input::GetSource(), &made);
  EXPECT_TRUE(made.Poll().touchSupported);
  EXPECT_TRUE(ScriptedInput::Tap(50, 20));
  Play();
  EXPECT_EQ(got, std::vector<std::string>{"click"});
  ScriptedInput::Remove();
  EXPECT_EQ(engine::Input::GetSource(), nullptr);
}

TEST_F(ScriptedInputTest, WhatCannotBeTappedIsRefusedWithoutQueueing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(ScriptedInput::Tap(nan, 20));
  EXPECT_FALSE(ScriptedInput::Tap(50, inf));
  EXPECT_EQ(ScriptedInput::GetPendingTaps(), 0);
  // The queue is bounded whatever a script asks for.
  const int most = static_cast<int>(engine::ScriptedInputSource::kMaxQueuedTaps);
  for (int i = 0; i < most; ++i) ASSERT_TRUE(ScriptedInput::Tap(150, 20));
  EXPECT_FALSE(ScriptedInput::Tap(50, 20));
  EXPECT_EQ(ScriptedInput::GetPendingTaps(), most);
  // Without a scripted source there is nothing to tap.
  engine::Input::SetSource(nullptr);
  EXPECT_FALSE(ScriptedInput::IsInstalled());
  EXPECT_FALSE(ScriptedInput::Tap(50, 20));
  EXPECT_EQ(ScriptedInput::GetPendingTaps(), 0);
}

}  // namespace
