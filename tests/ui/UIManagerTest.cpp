// The panel framework: creation and placement by type, records, show, hide and destroy, the order
// task, the shared mask, re-creation of an id, the cut-out frame and the two entrance tweens.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/core/Exceptions.h"
#include "engine/render/Screen.h"
#include "engine/ui/Selectable.h"

namespace {

using engine::GameObject;
using engine::LogType;
using kx::UIManager;
using paneltest::kBundle;

class UIManagerTest : public paneltest::PanelTest {
 protected:
  static int Sibling(GameObject* go) { return go->GetTransform()->GetSiblingIndex(); }
  static GameObject* Parent(GameObject* go) { return go->GetTransform()->GetParent()->GetGameObject(); }
  // Live children of a canvas with the name.
  static int Copies(GameObject* canvas, const std::string& name) {
    int n = 0;
    for (engine::Transform* t : canvas->GetTransform()->GetChildren()) {
      if (engine::Object::IsAlive(t->GetGameObject()) && t->GetGameObject()->GetName() == name) ++n;
    }
    return n;
  }
};

TEST_F(UIManagerTest, CreatePlacesTheCopyByTypeAndRecordsIt) {
  auto b = Create(1, "Battle", 1, 4);
  auto f = Create(2, "Func", 2, 30, true);
  auto t = Create(3, "FuncB", 3, 40);
  auto h = Create(4, "Hidden", 7, 50);

  EXPECT_EQ(Parent(b.panel), battle);
  EXPECT_EQ(b.panel->GetComponent<engine::Canvas>(), nullptr);  // battle panels get no canvas
  EXPECT_EQ(Parent(f.panel), function);
  EXPECT_EQ(Parent(t.panel), top);
  EXPECT_EQ(Parent(h.panel), function);  // any other type is a function panel
  for (GameObject* go : {f.panel, t.panel, h.panel}) {
    auto* canvas = go->GetComponent<engine::Canvas>();
    EXPECT_TRUE(canvas->GetOverrideSorting());
  }
  EXPECT_EQ(f.panel->GetComponent<engine::Canvas>()->GetSortingOrder(), 30);
  EXPECT_EQ(t.panel->GetComponent<engine::Canvas>()->GetSortingOrder(), 40);
  EXPECT_EQ(f.panel->GetName(), "Func");
  EXPECT_TRUE(f.panel->IsActiveInHierarchy());
  EXPECT_FALSE(h.panel->IsActiveSelf());  // as saved in the template
  EXPECT_TRUE(kx::ResourceManager::PreservedBundles().contains(kBundle));

  const kx::UIVo* vo = UIManager::GetUIVo(2);
  ASSERT_NE(vo, nullptr);
  EXPECT_EQ(vo->uiID, 2);
  EXPECT_EQ(vo->abname, kBundle);
  EXPECT_EQ(vo->panelname, "Func");
  EXPECT_EQ(vo->panelType, 2);
  EXPECT_EQ(vo->openAnimation, 11);
  EXPECT_EQ(vo->closeAnimation, 12);
  EXPECT_EQ(vo->order, 30);
  EXPECT_TRUE(vo->isMask);
  EXPECT_FALSE(vo->isShow);
  EXPECT_EQ(vo->panel.Get(), f.panel);
  EXPECT_EQ(vo->uiBehaviour, f.behaviour);
  EXPECT_NE(f.behaviour, b.behaviour);
  // Created but not shown: the mask stays off.
  EXPECT_FALSE(maskCanvas->IsEnabled());
}

TEST_F(UIManagerTest, MissingTemplateRaisesBeforeAnythingIsRegistered) {
  for (const char* name : {"Nowhere", "notes"}) {  // absent, and an asset that is not an object
    kx::ResourceManager::Clear(true);
    EXPECT_THROW(Create(9, name, 2, 1), engine::ArgumentException) << name;
    EXPECT_EQ(UIManager::GetUIVo(9), nullptr);
    EXPECT_TRUE(kx::ResourceManager::PreservedBundles().contains(kBundle)) << name;
  }
  // A non-battle panel needs a canvas of its own; nothing is left in the scene when it has none.
  EXPECT_THROW(Create(9, "Battle", 2, 1), engine::ArgumentException);
  EXPECT_EQ(UIManager::GetUIVo(9), nullptr);
  EXPECT_EQ(Copies(function, "Battle"), 0);
}

TEST_F(UIManagerTest, ShowHideAndDestroyChangeOnlyWhatTheyShould) {
  auto f = Create(2, "Hidden", 2, 10);
  UIManager::ShowUI(2);
  EXPECT_TRUE(f.panel->IsActiveSelf());
  EXPECT_TRUE(UIManager::GetUIVo(2)->isShow);
  UIManager::HideUI(2);
  EXPECT_FALSE(f.panel->IsActiveSelf());
  EXPECT_FALSE(UIManager::GetUIVo(2)->isShow);
  // Unknown ids change nothing and say nothing.
  log.Clear();
  for (int id : {0, 99}) {
    UIManager::ShowUI(id);
    UIManager::HideUI(id);
    UIManager::DestroyUI(id);
  }
  EXPECT_TRUE(log.Entries().empty());

  UIManager::ShowUI(2);
  UIManager::DestroyUI(2);
  EXPECT_FALSE(engine::Object::IsAlive(f.panel));
  const kx::UIVo* vo = UIManager::GetUIVo(2);
  ASSERT_NE(vo, nullptr);  // the record outlives the copy
  EXPECT_FALSE(vo->isShow);
  EXPECT_FALSE(vo->panel);
  EXPECT_EQ(vo->uiBehaviour, nullptr);
  EXPECT_EQ(vo->panelType, 2);
  EXPECT_EQ(vo->order, 10);
  // A gone panel can be neither shown nor destroyed again.
  UIManager::ShowUI(2);
  EXPECT_FALSE(vo->isShow);
  UIManager::DestroyUI(2);
  EXPECT_EQ(UIManager::PooledBehaviourCount(), 1u);
}

TEST_F(UIManagerTest, ReleasedRegistriesArePooledResetAndReusedFirstInFirstOut) {
  auto a = Create(1, "Func", 2, 1);
  auto b = Create(2, "Func", 2, 2);
  engine::Button* ok = a.panel->GetTransform()->Find("Ok")->GetGameObject()->GetComponent<engine::Button>();
  int clicks = 0;
  a.behaviour->AddClick(ok, [&] { ++clicks; });
  GameObject* outside = Child(root, "Outside");
  auto* outsideButton = outside->AddComponent<engine::Button>();
  a.behaviour->AddClick(outsideButton, [&] { ++clicks; });

  UIManager::DestroyUI(1);
  UIManager::DestroyUI(2);
  EXPECT_EQ(UIManager::PooledBehaviourCount(), 2u);
  // Reset on release: the registry is empty and the buttons it served lost its listeners.
  EXPECT_TRUE(a.behaviour->Registrations().empty());
  EXPECT_EQ(outsideButton->GetOnClick().GetListenerCount(), 0);

  auto c = Create(3, "Func", 2, 3);
  auto d = Create(1, "Func", 2, 1);
  EXPECT_EQ(c.behaviour, a.behaviour);
  EXPECT_EQ(d.behaviour, b.behaviour);
  EXPECT_EQ(UIManager::PooledBehaviourCount(), 0u);
  auto e = Create(4, "Func", 2, 4);
  EXPECT_NE(e.behaviour, a.behaviour);
  EXPECT_NE(e.behaviour, b.behaviour);
  EXPECT_EQ(clicks, 0);
}

TEST_F(UIManagerTest, RecreatingAnIdReplacesTheLiveCopyAndKeepsTheRecord) {
  auto first = Create(5, "Func", 2, 20, true);
  UIManager::ShowUI(5);
  ASSERT_TRUE(maskCanvas->IsEnabled());

  auto second = Create(5, "Func", 3, 90, false);
  EXPECT_FALSE(engine::Object::IsAlive(first.panel));
  kxtest::Frame();  // the destroyed copy leaves the hierarchy at the end of the frame
  // Placed by the call's type, as a fresh panel would be; the record keeps its own.
  EXPECT_EQ(Copies(function, "Func"), 0);
  EXPECT_EQ(Copies(top, "Func"), 1);
  const kx::UIVo* vo = UIManager::GetUIVo(5);
  EXPECT_EQ(vo->panel.Get(), second.panel);
  EXPECT_EQ(vo->uiBehaviour, second.behaviour);
  EXPECT_EQ(second.behaviour, first.behaviour);  // released, then taken from the pool
  EXPECT_EQ(vo->panelType, 2);
  EXPECT_EQ(vo->order, 20);
  EXPECT_TRUE(vo->isMask);
  // The old copy went as DestroyUI takes one: not shown, and the mask rule ran.
  EXPECT_FALSE(vo->isShow);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  UIManager::ShowUI(5);
  EXPECT_TRUE(vo->isShow);
  EXPECT_TRUE(maskCanvas->IsEnabled());

  // After DestroyUI there is no live copy to replace: the id is simply filled again.
  UIManager::DestroyUI(5);
  auto third = Create(5, "FuncB", 2, 1);
  EXPECT_EQ(UIManager::GetUIVo(5)->panel.Get(), third.panel);
  EXPECT_EQ(UIManager::GetUIVo(5)->panelname, "Func");  // the names are the record's too
}

TEST_F(UIManagerTest, OrderTaskSortsShownBattlePanelsOneFrameAfterTheLastShow) {
  auto a = Create(1, "Battle", 1, 5);
  auto b = Create(2, "Battle", 1, 1);
  auto c = Create(3, "Battle", 1, 3);
  auto hidden = Create(4, "Battle", 1, 2);  // created, never shown: not sorted
  UIManager::ShowUI(1);
  UIManager::ShowUI(2);
  UIManager::ShowUI(3);
  EXPECT_EQ(Sibling(a.panel), 3);  // order - 1 at once (4 copies: clamped to the last place)
  EXPECT_EQ(Sibling(b.panel), 0);
  kxtest::Frame();
  EXPECT_EQ(Sibling(b.panel), 0);
  EXPECT_EQ(Sibling(c.panel), 1);
  EXPECT_EQ(Sibling(a.panel), 2);
  EXPECT_EQ(Sibling(hidden.panel), 3);
  EXPECT_EQ(log.Count(LogType::Info, "设置的order有重复"), 0);

  // A fourth of order 5, created after them: logged and left where its show put it.
  auto d = Create(5, "Battle", 1, 5);
  d.panel->GetTransform()->SetSiblingIndex(0);
  UIManager::ShowUI(5);
  EXPECT_EQ(Sibling(d.panel), 4);
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_EQ(log.Count(LogType::Info, "Battle   设置的order有重复"), 1);
  EXPECT_EQ(Sibling(b.panel), 0);
  EXPECT_EQ(Sibling(c.panel), 1);
  EXPECT_EQ(Sibling(a.panel), 2);
  EXPECT_EQ(Sibling(d.panel), 4);
}

TEST_F(UIManagerTest, ABurstOfShowsSortsOnceAndOrderZeroGoesFirst) {
  auto a = Create(1, "Battle", 1, 2);
  auto b = Create(2, "Battle", 1, 2);  // a duplicate order: each sort pass logs it once
  auto zero = Create(3, "Battle", 1, 0);
  UIManager::ShowUI(1);
  UIManager::ShowUI(2);
  kxtest::Frame();
  EXPECT_EQ(log.Count(LogType::Info, "设置的order有重复"), 1);

  log.Clear();
  UIManager::HideUI(1);
  UIManager::ShowUI(1);
  UIManager::ShowUI(3);
  EXPECT_EQ(Sibling(zero.panel), 0);  // order 0: sibling index 0, not -1 from the end
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_EQ(log.Count(LogType::Info, "设置的order有重复"), 1);  // two shows, one sort

  // A top panel's show places it at order - 1 too (and starts the task, which sorts battle only).
  auto t1 = Create(10, "FuncB", 3, 1);
  auto t2 = Create(11, "FuncB", 3, 2);
  UIManager::ShowUI(11);
  UIManager::ShowUI(10);
  EXPECT_EQ(Sibling(t2.panel), 1);
  EXPECT_EQ(Sibling(t1.panel), 0);
  kxtest::Frame();
  EXPECT_EQ(Sibling(t2.panel), 1);
  (void)a;
  (void)b;
}

TEST_F(UIManagerTest, MaskGoesBeneathTheFrontmostMaskedPanel) {
  struct Panel {
    int id;
    const char* name;
    int type;
    int order;
    bool mask;
  };
  struct Case {
    const char* what;
    std::vector<Panel> shown;
    bool on;
    const char* parent;  // where the mask ends
    int sortingOrder;
    int layer;
  };
  const std::vector<Case> cases = {
      {"a top panel wins over any function panel", {{1, "Func", 2, 80, true}, {2, "FuncB", 3, 4, true}},
       true, "TopCanvas", 3, 8},
      {"of equal function panels the first created", {{1, "Func", 2, 6, true}, {2, "FuncB", 2, 6, true}},
       true, "FunctionCanvas", 5, 5},
      {"the higher order of one type", {{1, "Func", 2, 6, true}, {2, "FuncB", 2, 7, true}},
       true, "FunctionCanvas", 6, 8},
      {"an unmasked panel is passed over", {{1, "Func", 2, 6, true}, {2, "FuncB", 3, 9, false}},
       true, "FunctionCanvas", 5, 5},
      {"battle panels never take it", {{1, "Battle", 1, 9, true}}, false, "FunctionCanvas", 0, 0},
      {"order 0 switches it off", {{1, "Func", 2, 0, true}}, false, "FunctionCanvas", 0, 0},
      {"a top panel of order 0 switches it off", {{1, "Func", 2, 6, true}, {2, "FuncB", 3, 0, true}},
       false, "FunctionCanvas", 0, 0},
  };
  // Records keep their first type, order and mask for good: each case takes ids of its own.
  int base = 0;
  std::vector<int> previous;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int id : previous) UIManager::DestroyUI(id);
    previous.clear();
    mask->GetTransform()->SetParent(function->GetTransform(), false);
    mask->SetLayer(0);
    maskCanvas->SetSortingOrder(0);
    maskCanvas->SetEnabled(false);
    base += 100;
    for (const Panel& p : c.shown) {
      Create(base + p.id, p.name, p.type, p.order, p.mask);
      previous.push_back(base + p.id);
    }
    for (const Panel& p : c.shown) UIManager::ShowUI(base + p.id);
    EXPECT_EQ(maskCanvas->IsEnabled(), c.on);
    EXPECT_EQ(Parent(mask)->GetName(), c.parent);
    if (!c.on) continue;  // switched off, the mask keeps what the last placement gave it
    EXPECT_EQ(maskCanvas->GetSortingOrder(), c.sortingOrder);
    EXPECT_EQ(mask->GetLayer(), c.layer);
  }
}

TEST_F(UIManagerTest, MaskRuleRunsOnChangesOnly) {
  Create(1, "Func", 2, 6, true);
  Create(2, "Battle", 1, 3);
  Create(3, "FuncB", 2, 9, true);  // never shown
  UIManager::ShowUI(1);
  UIManager::ShowUI(2);
  ASSERT_TRUE(maskCanvas->IsEnabled());

  // Showing a shown panel, or hiding a hidden one, leaves the mask alone.
  maskCanvas->SetEnabled(false);
  UIManager::ShowUI(1);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  UIManager::HideUI(3);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  // Destroying a battle panel runs the rule too.
  UIManager::DestroyUI(2);
  EXPECT_TRUE(maskCanvas->IsEnabled());
  // Hiding the only masked panel switches it off; showing it again brings it back.
  UIManager::HideUI(1);
  EXPECT_FALSE(maskCanvas->IsEnabled());
  UIManager::ShowUI(1);
  EXPECT_TRUE(maskCanvas->IsEnabled());
  UIManager::DestroyUI(1);
  EXPECT_FALSE(maskCanvas->IsEnabled());
}

TEST_F(UIManagerTest, ManagerNeedsTheInterfaceRoot) {
  kx::SingletonRegistry::ResetAllForTests();
  engine::Object::DestroyImmediate(root);
  UIManager::Instance();
  EXPECT_GT(log.Count(LogType::Exception, "UIRoot") + log.Count(LogType::Error, "UIRoot"), 0);
  EXPECT_THROW(Create(1, "Func", 2, 1), engine::InvalidOperationException);
  EXPECT_EQ(UIManager::GetUIVo(1), nullptr);
}

TEST_F(UIManagerTest, CutoutFramesTheDirectChildrenOnly) {
  engine::Screen::SetSafeArea(engine::Rect(88, 0, static_cast<float>(engine::Screen::GetWidth()) - 176,
                                           static_cast<float>(engine::Screen::GetHeight())));
  kx::UtilManager::InitCutoutSize();
  ASSERT_EQ(kx::UtilManager::GetCutoutSize(), 88);
  auto p = Create(1, "Framed", 2, 1);
  engine::Transform* t = p.panel->GetTransform();
  auto rect = [&](const char* path) { return dynamic_cast<engine::RectTransform*>(t->Find(path)); };
  EXPECT_EQ(rect("__Cutout")->GetAnchoredPosition(), engine::Vector2(0, 0));
  EXPECT_EQ(rect("__CutoutR")->GetAnchoredPosition(), engine::Vector2(0, 0));
  engine::RectTransform* frame = rect("__Frame");
  EXPECT_EQ(frame->GetAnchorMin(), engine::Vector2(0, 0));
  EXPECT_EQ(frame->GetAnchorMax(), engine::Vector2(1, 1));
  EXPECT_EQ(frame->GetOffsetMin(), engine::Vector2(100, 0));
  EXPECT_EQ(frame->GetOffsetMax(), engine::Vector2(-88, 0));
  EXPECT_EQ(rect("Deep/__Frame")->GetAnchorMax(), engine::Vector2(0.5f, 0.5f));

  engine::Screen::ClearSafeArea();
  kx::UtilManager::InitCutoutSize();
  auto plain = Create(2, "Framed", 2, 1);
  EXPECT_EQ(dynamic_cast<engine::RectTransform*>(plain.panel->GetTransform()->Find("__Cutout"))->GetAnchoredPosition(),
            engine::Vector2(30, 40));
}

TEST_F(UIManagerTest, EnlargeAndLeftToCenterEndWhereThePanelBelongs) {
  auto p = Create(1, "Func", 2, 1);
  engine::Transform* t = p.panel->GetTransform();
  UIManager::Enlarge(p.panel);
  EXPECT_EQ(t->GetLocalScale(), engine::Vector3::Zero());
  float peak = 0.0f;
  for (int i = 0; i < 16; ++i) {  // 0.5 s and a frame
    kxtest::Frame();
    peak = std::max(peak, t->GetLocalScale().x);
  }
  EXPECT_GT(peak, 1.0f);  // out-back overshoots
  EXPECT_EQ(t->GetLocalScale(), engine::Vector3::One());

  engine::GameObject* label = t->Find("Label")->GetGameObject();
  engine::RectTransform::Require(p.panel)->SetSizeDelta({300, 200});
  label->GetTransform()->SetLocalPosition({-20, 7, 1});
  const float width = engine::RectTransform::Require(p.panel)->GetRect().width;
  UIManager::LeftToCenter(label);
  EXPECT_EQ(label->GetTransform()->GetLocalPosition(), engine::Vector3(width, 7, 1));
  for (int i = 0; i < 4; ++i) kxtest::Frame();  // 0.1 s and a frame
  EXPECT_EQ(label->GetTransform()->GetLocalPosition(), engine::Vector3(-20, 7, 1));

  EXPECT_THROW(UIManager::Enlarge(nullptr), engine::ArgumentNullException);
  EXPECT_THROW(UIManager::LeftToCenter(GameObject::Create("loose")), engine::ArgumentException);
}

}  // namespace
