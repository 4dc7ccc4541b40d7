// Pointer down and up reaching the scripts: LuaUIBehaviour.AddEvent puts an EventTriggerListener on
// the object; events come through the event system (a touch through the input module and the
// panel's own raycaster) or straight from dispatch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Selectable.h"
#include "script/binding/LuaEnv.h"
#include "ui/CustomInputModule.h"
#include "ui/EventTriggerListener.h"

namespace {

using engine::ExecuteEvents;
using engine::GameObject;
using engine::LogType;
using engine::PointerEventData;
using engine::Vector2;
using kx::EventTriggerListener;
using kx::LuaUIBehaviour;
using kx::UIManager;

class EventTriggerListenerTest : public paneltest::PanelTest {
 protected:
  void TearDown() override {
    engine::Input::Reset();
    engine::Screen::Reset();
    PanelTest::TearDown();
  }
  // A handler that notes "<registry> <type> <object> <x>,<y>".
  kx::LuaUIBehaviouraEvent Noting(const std::string& who) {
    return [this, who](const std::string& type, GameObject* go, const Vector2& at) {
      got.push_back(who + " " + type + " " + (go != nullptr ? go->GetName() : "null") + " " +
                    std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y)));
    };
  }
  static void Send(GameObject* go, bool down, Vector2 at) {
    PointerEventData data;
    data.position = at;
    if (down) {
      ExecuteEvents::Execute(go, data, &ExecuteEvents::pointerDownHandler);
    } else {
      ExecuteEvents::Execute(go, data, &ExecuteEvents::pointerUpHandler);
    }
  }
  std::vector<std::string> got;
  std::shared_ptr<engine::ScriptedInputSource> source;
};

TEST_F(EventTriggerListenerTest, ATouchOnAPanelReachesTheScriptAsDownAndUp) {
  source = std::make_shared<engine::ScriptedInputSource>();
  engine::Input::SetSource(source);
  GameObject* systemObject = GameObject::Create("EventSystem");
  systemObject->AddComponent<engine::EventSystem>();
  systemObject->AddComponent<kx::CustomInputModule>();

  kx::lua::LuaEnv env;
  env.DoString(R"(
    got = {}
    panel, ui = UIManager.CreateUI(3, "ui/panels.bundle", "Func", 2, 0, 0, 10, false)
    UIManager.ShowUI(3)
    local ok = panel.transform:Find("Ok")
    ui:AddEvent(ok, function(kind, go, at) got[#got + 1] = kind .. " " .. go.name .. " " .. at.x .. "," .. at.y end)
  )");
  GameObject* panel = UIManager::GetUIVo(3)->panel.Get();
  EXPECT_NE(panel->GetComponent<engine::GraphicRaycaster>(), nullptr);  // non-battle panels are hit-tested
  // The panel and its button cover the whole screen.
  for (GameObject* go : {panel, panel->GetTransform()->Find("Ok")->GetGameObject()}) {
    engine::RectTransform* rt = engine::RectTransform::Require(go);
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetOffsetMin({0, 0});
    rt->SetOffsetMax({0, 0});
  }
  source->State().touchSupported = true;
  kxtest::Frame();  // the module is chosen
  engine::Touch t;
  t.fingerId = 0;
  t.position = {120, 80};
  t.phase = engine::TouchPhase::Began;
  source->SetTouches({t});
  kxtest::Frame();
  t.phase = engine::TouchPhase::Ended;
  t.position = {124, 82};
  source->SetTouches({t});
  kxtest::Frame();
  source->SetTouches({});
  kxtest::Frame();
  EXPECT_EQ(env.Load("return table.concat(got, '; ')", "got").Call<std::string>(), "down Ok 120.0,80.0; up Ok 124.0,82.0");
}

TEST_F(EventTriggerListenerTest, RegistrationsAndReplacementsAsTheScriptsSeeThem) {
  GameObject* a = Child(root, "a");
  auto* button = a->AddComponent<engine::Button>();
  LuaUIBehaviour first;
  LuaUIBehaviour second;
  first.AddEvent(a->GetTransform(), Noting("first"));
  EXPECT_TRUE(first.HasEvent(a));
  EXPECT_FALSE(first.Registrations().at(a->GetInstanceID()).button);  // the transform form stores none
  Send(a, true, {1, 2});
  Send(a, false, {3, 4});
  EXPECT_EQ(got, (std::vector<std::string>{"first down a 1,2", "first up a 3,4"}));

  // Twice in one registry is refused; the first handler stays.
  EXPECT_THROW(first.AddEvent(button, Noting("again")), engine::ArgumentException);
  // Removal forgets the object but leaves the listener reporting.
  first.RemoveClick(a);
  EXPECT_FALSE(first.HasEvent(a));
  got.clear();
  Send(a, true, {5, 6});
  EXPECT_EQ(got, std::vector<std::string>{"first down a 5,6"});

  // Another registry takes the object's listener over: one listener, the later handler.
  second.AddEvent(a, Noting("second"), button);
  EXPECT_EQ(second.Registrations().at(a->GetInstanceID()).button.Get(), button);
  EXPECT_EQ(a->GetComponents<EventTriggerListener>().size(), 1u);
  got.clear();
  Send(a, false, {7, 8});
  EXPECT_EQ(got, std::vector<std::string>{"second up a 7,8"});
  // Null objects register nothing.
  second.AddEvent(static_cast<GameObject*>(nullptr), Noting("x"), nullptr);
  EXPECT_EQ(second.Registrations().size(), 1u);
}

TEST_F(EventTriggerListenerTest, OtherEventsKeepTheTriggersOwnEntriesAndFaultsStayAtDispatch) {
  GameObject* a = Child(root, "a");
  LuaUIBehaviour registry;
  registry.AddEvent(a->GetTransform(), Noting("r"));
  auto* listener = a->GetComponent<EventTriggerListener>();
  listener->AddListener(engine::EventTriggerType::PointerClick, [&](engine::BaseEventData&) { got.push_back("click entry"); });
  listener->AddListener(engine::EventTriggerType::PointerDown, [&](engine::BaseEventData&) { got.push_back("down entry"); });
  PointerEventData data;
  ExecuteEvents::Execute(a, data, &ExecuteEvents::pointerClickHandler);
  Send(a, true, {0, 0});
  // Down is the listener's own: the trigger's entries of that kind do not run.
  EXPECT_EQ(got, (std::vector<std::string>{"click entry", "r down a 0,0"}));

  // A script handler that fails is logged by the dispatch; the next event still arrives.
  kx::lua::LuaEnv env;
  env.SetGlobal("target", a);
  env.SetGlobal("registry", std::shared_ptr<LuaUIBehaviour>(std::make_shared<LuaUIBehaviour>()));
  env.DoString(R"(
    calls = 0
    registry:AddEvent(target, function(kind) calls = calls + 1 error("handler fault " .. kind) end, nil)
  )");
  Send(a, true, {0, 0});
  Send(a, false, {0, 0});
  EXPECT_EQ(env.GetGlobal<int>("calls"), 2);
  EXPECT_EQ(log.Count(LogType::Exception, "handler fault down"), 1);
  EXPECT_EQ(log.Count(LogType::Exception, "handler fault up"), 1);

  // A copy of the object reports nothing until a registry points it somewhere.
  GameObject* copy = engine::Object::Instantiate(a);
  got.clear();
  Send(copy, true, {0, 0});
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(env.GetGlobal<int>("calls"), 2);
}

}  // namespace
