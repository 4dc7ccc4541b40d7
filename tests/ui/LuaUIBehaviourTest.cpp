// The panels' registries: clicks registered by button, transform or object, their errors, and
// removal; and the whole road from a script through UIManager to a click reaching it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "core/Exceptions.h"
#include "engine/ui/Selectable.h"
#include "script/binding/LuaEnv.h"

namespace {

using engine::Button;
using engine::GameObject;
using engine::LogType;
using kx::LuaUIBehaviour;
using kx::UIManager;

class LuaUIBehaviourTest : public paneltest::PanelTest {
 protected:
  Button* NewButton(const std::string& name) {
    GameObject* go = Child(root, name);
    return go->AddComponent<Button>();
  }
  LuaUIBehaviour registry;
  std::vector<std::string> got;
};

TEST_F(LuaUIBehaviourTest, ClicksRegisterByButtonTransformOrObject) {
  Button* a = NewButton("a");
  Button* b = NewButton("b");
  Button* c = NewButton("c");
  Button* other = NewButton("other");
  registry.AddClick(a, [&] { got.push_back("a"); });
  registry.AddClick(b->GetTransform(), [&] { got.push_back("b"); });
  // The object form with a button of another object: the click is the given button's.
  registry.AddClick(c->GetGameObject(), [&] { got.push_back("c"); }, other);
  a->Press();
  b->Press();
  c->Press();
  other->Press();
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(registry.HasEvent(a->GetGameObject()));
  EXPECT_TRUE(registry.HasEvent(c->GetGameObject()));
  EXPECT_FALSE(registry.HasEvent(other->GetGameObject()));
  // Null objects are no registration and no error.
  registry.AddClick(static_cast<GameObject*>(nullptr), [] {}, nullptr);
  registry.AddClick(static_cast<Button*>(nullptr), [] {});
  EXPECT_EQ(registry.Registrations().size(), 3u);
}

TEST_F(LuaUIBehaviourTest, RefusedRegistrationsLeaveTheFirstInPlace) {
  Button* a = NewButton("a");
  registry.AddClick(a, [&] { got.push_back("first"); });
  EXPECT_THROW(registry.AddClick(a->GetTransform(), [&] { got.push_back("second"); }), engine::ArgumentException);
  a->Press();
  EXPECT_EQ(got, std::vector<std::string>{"first"});
  EXPECT_EQ(a->GetOnClick().GetListenerCount(), 1);

  GameObject* plain = Child(root, "plain");
  EXPECT_THROW(registry.AddClick(plain->GetTransform(), [] {}), engine::ArgumentException);
  EXPECT_FALSE(registry.HasEvent(plain));
}

TEST_F(LuaUIBehaviourTest, RemoveAndClearTakeEveryListenerOfTheButton) {
  Button* a = NewButton("a");
  Button* b = NewButton("b");
  a->GetOnClick().AddListener([&] { got.push_back("a's own"); });
  registry.AddClick(a, [&] { got.push_back("a"); });
  registry.AddClick(b, [&] { got.push_back("b"); });

  registry.RemoveClick(a->GetTransform());
  EXPECT_FALSE(registry.HasEvent(a->GetGameObject()));
  EXPECT_EQ(a->GetOnClick().GetListenerCount(), 0);  // all of them, not only the registry's
  registry.RemoveClick(a);                           // unregistered: nothing
  registry.RemoveClick(static_cast<GameObject*>(nullptr));
  // Registered again after removal.
  registry.AddClick(a->GetGameObject(), [&] { got.push_back("a again"); }, nullptr);
  a->Press();
  EXPECT_EQ(got, std::vector<std::string>{"a again"});

  // An object destroyed meanwhile is still removed.
  GameObject* gone = b->GetGameObject();
  engine::Object::Destroy(gone);
  registry.Reset();
  EXPECT_TRUE(registry.Registrations().empty());
  EXPECT_EQ(a->GetOnClick().GetListenerCount(), 0);
}

TEST_F(LuaUIBehaviourTest, ScriptsOpenAPanelAndGetItsClicks) {
  kx::lua::LuaEnv env;
  auto made = Create(0, "Func", 2, 10, true);  // the template is loaded once here, by C++
  UIManager::DestroyUI(0);
  env.DoString(R"(
    got = {}
    panel, ui = UIManager.CreateUI(7, "ui/panels.bundle", "Func", 2, 0, 0, 10, true)
    UIManager.ShowUI(7, panel.transform)
    UIManager.ShowUI(7)
    ok = panel.transform:Find("Ok")
    ui:AddClick(ok, function() got[#got + 1] = "ok" end)
    local fine, err = pcall(function() ui:AddClick(ok, function() got[#got + 1] = "twice" end) end)
    refused = err
    local fine2, err2 = pcall(function() ui:AddClick(panel.transform:Find("Label"), function() end) end)
    noButton = err2
    local fine3, err3 = pcall(function() UIManager.CreateUI(8, "ui/panels.bundle", "Nowhere", 2, 0, 0, 1, false) end)
    missing = err3
  )");
  EXPECT_NE(env.GetGlobal<std::string>("refused").find("same key"), std::string::npos);
  EXPECT_NE(env.GetGlobal<std::string>("noButton").find("no Button"), std::string::npos);
  EXPECT_NE(env.GetGlobal<std::string>("missing").find("Nowhere"), std::string::npos);
  const kx::UIVo* vo = UIManager::GetUIVo(7);
  ASSERT_NE(vo, nullptr);
  EXPECT_TRUE(vo->isShow);
  EXPECT_TRUE(maskCanvas->IsEnabled());
  EXPECT_EQ(vo->uiBehaviour, made.behaviour);  // the pooled registry went to the script

  Button* ok = vo->panel->GetTransform()->Find("Ok")->GetGameObject()->GetComponent<Button>();
  ok->Press();
  EXPECT_EQ(env.Load("return table.concat(got, ',')", "got").Call<std::string>(), "ok");

  // A handler that fails is logged where the click is dispatched; the others still run.
  env.DoString(R"(
    ui:RemoveClick(ok.gameObject)
    ui:AddClick(ok.gameObject, function() error("boom") end, ok:GetComponent("Button"))
  )");
  ok->GetOnClick().AddListener([&] { got.push_back("after"); });
  ok->Press();
  EXPECT_GT(log.Count(LogType::Exception, "boom") + log.Count(LogType::Error, "boom"), 0);
  EXPECT_EQ(got, std::vector<std::string>{"after"});

  env.DoString("UIManager.HideUI(7) UIManager.DestroyUI(7)");
  EXPECT_FALSE(vo->panel);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  EXPECT_TRUE(made.behaviour->Registrations().empty());  // the release reset the registry
  EXPECT_EQ(UIManager::PooledBehaviourCount(), 1u);
}

}  // namespace

namespace {

// The usual close button: its click destroys the panel it sits on, registry and all.
TEST_F(LuaUIBehaviourTest, AClickThatClosesItsOwnPanel) {
  kx::lua::LuaEnv env;
  env.DoString(R"(
    closed = 0
    panel, ui = UIManager.CreateUI(4, "ui/panels.bundle", "Func", 2, 0, 0, 10, true)
    UIManager.ShowUI(4)
    local ok = panel.transform:Find("Ok")
    ui:AddClick(ok, function() closed = closed + 1 UIManager.DestroyUI(4) end)
  )");
  Button* ok = UIManager::GetUIVo(4)->panel->GetTransform()->Find("Ok")->GetGameObject()->GetComponent<Button>();
  ok->GetOnClick().AddListener([&] { got.push_back("later listener"); });
  ok->Press();
  EXPECT_EQ(env.GetGlobal<int>("closed"), 1);
  EXPECT_EQ(got, std::vector<std::string>{"later listener"});  // the click went to every listener it began with
  EXPECT_FALSE(UIManager::GetUIVo(4)->panel);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  kxtest::Frame();
  EXPECT_EQ(UIManager::PooledBehaviourCount(), 1u);
}

}  // namespace
