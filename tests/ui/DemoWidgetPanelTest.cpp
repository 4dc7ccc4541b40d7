// The demo's widget panel, read from the package the build packs: its tabs are a toggle group
// that a script follows, and its long-press button charges while held.

#include <gtest/gtest.h>

#include <string>

#include "WidgetTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Transform.h"
#include "script/binding/LuaEnv.h"
#include "support/DemoBundle.h"
#include "ui/UIButtonPress.h"
#include "ui/UIToggle.h"
#include "ui/UIToggleGroup.h"

namespace {

using engine::GameObject;
using engine::Vector2;

class DemoWidgetPanelTest : public widgettest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
#ifndef KX_DEMO_CONTENT_ZIP
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    bundle = kxtest::OpenDemoBundle(KX_DEMO_CONTENT_ZIP, "ui.bundle");
    ASSERT_NE(bundle, nullptr);
#endif
  }
  void TearDown() override {
    kxtest::CloseDemoBundle(bundle);
    WidgetTest::TearDown();
  }
  engine::AssetBundle* bundle = nullptr;
};

TEST_F(DemoWidgetPanelTest, TabsSwitchAndTheChargeButtonTakesALongPress) {
  kx::lua::LuaEnv env;  // the widgets' classes are known once the script binding is made
  auto* templ = bundle->LoadAsset<GameObject>("ui/widgets.template");
  ASSERT_NE(templ, nullptr);
  GameObject* panel = engine::Object::Instantiate(templ);
  panel->GetTransform()->SetParent(canvas->GetTransform(), false);
  panel->SetName("WidgetsPanel");
  kxtest::Frame();

  auto* group = panel->GetTransform()->Find("Tabs")->GetGameObject()->GetComponent<kx::UIToggleGroup>();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Toggles().size(), 3u);
  EXPECT_EQ(group->ActiveTogglesIndex(), 0);
  kx::UIToggle* second = group->GetUIToggle(1);
  ASSERT_NE(second->GetGraphic(), nullptr);
  EXPECT_FLOAT_EQ(second->GetGraphic()->GetCanvasRendererColor().a, 0.0f);

  // The panel's script, as a screen would bind it.
  env.DoString(R"(
    log = {}
    local panel = GameObject.Find("WidgetsPanel").transform
    local tabs = panel:Find("Tabs"):GetComponent("UIToggleGroup")
    tabs:RegisterToggleGroupCallBack(function(index) log[#log + 1] = "tab" .. index end)
    local charge = panel:Find("Charge"):GetComponent("UIButtonPress")
    charge.OnLongPressAction = function() log[#log + 1] = "charged" end
    charge.OnUpAction = function() log[#log + 1] = "released" end
    charge.onClick:AddListener(function() log[#log + 1] = "click" end)
  )");
  Tap({140, 140});  // the second tab
  Idle(4);
  // One finger holds the charge button while a second one taps the third tab and back to the second.
  using engine::TouchPhase;
  using widgettest::At;
  const Vector2 charge{450, 40};
  Down(charge);
  TouchFrame({At(0, charge, TouchPhase::Stationary), At(1, {240, 140}, TouchPhase::Began)});
  TouchFrame({At(0, charge, TouchPhase::Stationary), At(1, {240, 140}, TouchPhase::Ended)});
  TouchFrame({At(0, charge, TouchPhase::Stationary), At(1, {140, 140}, TouchPhase::Began)});
  TouchFrame({At(0, charge, TouchPhase::Stationary), At(1, {140, 140}, TouchPhase::Ended)});
  Hold(charge, 16);  // past the button's 0.6 s
  Up(charge);
  EXPECT_EQ(env.Load("return table.concat(log, ',')", "log").Call<std::string>(),
            "tab1,tab2,tab1,charged,released,click");
  EXPECT_EQ(group->ActiveTogglesIndex(), 1);
  EXPECT_FLOAT_EQ(second->GetGraphic()->GetCanvasRendererColor().a, 1.0f);
  EXPECT_TRUE(panel->GetTransform()->Find("Tabs/Tab2/On")->GetGameObject()->IsActiveSelf());
  EXPECT_FALSE(panel->GetTransform()->Find("Tabs/Tab1/On")->GetGameObject()->IsActiveSelf());
  EXPECT_EQ(SoundsPosted(), 4u);  // three tabs switched on, one click
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
}

}  // namespace
