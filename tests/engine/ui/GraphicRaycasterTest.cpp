#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectMask2D.h"
#include "support/TestSupport.h"
#include "UiEventTestSupport.h"

namespace {

using engine::Canvas;
using engine::CanvasGroup;
using engine::EventSystem;
using engine::GameObject;
using engine::PointerEventData;
using engine::RaycastResult;
using engine::Vector2;
using kxtest::MakeBox;
using kxtest::MakeRaycastCanvas;

class GraphicRaycasterTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    system = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }
  void TearDown() override {
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }
  // The names of the objects hit at the point, front to back.
  std::vector<std::string> HitsAt(Vector2 point) {
    Canvas::ForceUpdateCanvases();
    PointerEventData data(system);
    data.position = point;
    std::vector<RaycastResult> results;
    system->RaycastAll(data, results);
    std::vector<std::string> names;
    for (const RaycastResult& r : results) names.push_back(r.gameObject->GetName());
    return names;
  }
  EventSystem* system = nullptr;
};

TEST_F(GraphicRaycasterTest, HitsComeByCanvasSortingOrderThenDrawOrder) {
  // Created low order first, so that neither creation nor hierarchy order explains the result.
  Canvas* low = MakeRaycastCanvas("low", 1);
  Canvas* high = MakeRaycastCanvas("high", 5);
  MakeBox("low back", low->GetTransform(), 0, 0, 200, 200);
  MakeBox("low front", low->GetTransform(), 50, 50, 100, 100);
  engine::Image* highBack = MakeBox("high back", high->GetTransform(), 0, 0, 300, 300);
  MakeBox("high child", highBack->GetTransform(), 80, 80, 40, 40);
  MakeBox("high front", high->GetTransform(), 90, 90, 20, 20);

  EXPECT_EQ(HitsAt({100, 100}),
            (std::vector<std::string>{"high front", "high child", "high back", "low front", "low back"}));
  // The edges: lower and left inside, upper and right outside.
  EXPECT_EQ(HitsAt({150, 150}), (std::vector<std::string>{"high back", "low back"}));
  EXPECT_EQ(HitsAt({50, 50}), (std::vector<std::string>{"high back", "low front", "low back"}));

  // Raising the low canvas puts all of its hits in front.
  low->SetSortingOrder(9);
  EXPECT_EQ(HitsAt({100, 100}),
            (std::vector<std::string>{"low front", "low back", "high front", "high child", "high back"}));
}

TEST_F(GraphicRaycasterTest, EqualSortingOrdersFollowTheHierarchyAndNestedCanvasesNeedTheirOwnRaycaster) {
  Canvas* first = MakeRaycastCanvas("first", 0);
  Canvas* second = MakeRaycastCanvas("second", 0);
  MakeBox("in second", second->GetTransform(), 0, 0, 100, 100);
  MakeBox("in first", first->GetTransform(), 0, 0, 100, 100);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"in second", "in first"}));

  // A nested canvas that overrides sorting: in front by its order, hit only through its own
  // raycaster; the graphics of its parent canvas are not affected.
  engine::Image* holder = MakeBox("holder", first->GetTransform(), 0, 0, 100, 100);
  holder->SetRaycastTarget(false);
  auto* nested = holder->GetGameObject()->AddComponent<Canvas>();
  nested->SetOverrideSorting(true);
  nested->SetSortingOrder(3);
  MakeBox("popup", holder->GetTransform(), 0, 0, 50, 50);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"in second", "in first"}));
  holder->GetGameObject()->AddComponent<engine::GraphicRaycaster>();
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"popup", "in second", "in first"}));
}

TEST_F(GraphicRaycasterTest, OnlyActiveEnabledRaycastTargetsThatTheCanvasGroupsLetThrough) {
  Canvas* canvas = MakeRaycastCanvas("canvas");
  engine::Image* panel = MakeBox("panel", canvas->GetTransform(), 0, 0, 400, 400);
  engine::Image* label = MakeBox("label", panel->GetTransform(), 0, 0, 100, 100);
  engine::Image* icon = MakeBox("icon", panel->GetTransform(), 0, 0, 100, 100);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"icon", "label", "panel"}));

  label->SetRaycastTarget(false);
  icon->SetEnabled(false);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"panel"}));
  label->SetRaycastTarget(true);
  icon->SetEnabled(true);

  // A group that does not block raycasts hides everything at and below it...
  auto* group = panel->GetGameObject()->AddComponent<CanvasGroup>();
  group->SetBlocksRaycasts(false);
  EXPECT_TRUE(HitsAt({10, 10}).empty());
  // ...unless a group below ignores its parent groups.
  auto* inner = icon->GetGameObject()->AddComponent<CanvasGroup>();
  inner->SetIgnoreParentGroups(true);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"icon"}));
  group->SetEnabled(false);
  EXPECT_EQ(HitsAt({10, 10}), (std::vector<std::string>{"icon", "label", "panel"}));

  // A raycaster switched off, or an inactive canvas object, hits nothing.
  canvas->GetGameObject()->GetComponent<engine::GraphicRaycaster>()->SetEnabled(false);
  EXPECT_TRUE(HitsAt({10, 10}).empty());
}

TEST_F(GraphicRaycasterTest, OverlayCanvasesComeBeforeCameraCanvases) {
  GameObject* cameraObject = GameObject::Create("camera");
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  Canvas* world = MakeRaycastCanvas("camera canvas", 50);
  world->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
  world->SetWorldCamera(camera);
  world->SetPlaneDistance(10);
  Canvas* overlay = MakeRaycastCanvas("overlay", 0);
  MakeBox("on camera canvas", world->GetTransform(), 0, 0, 1136, 640);
  MakeBox("on overlay", overlay->GetTransform(), 0, 0, 100, 100);
  const std::vector<std::string> hits = HitsAt({10, 10});
  EXPECT_EQ(hits, (std::vector<std::string>{"on overlay", "on camera canvas"}));
}

}  // namespace

namespace {

TEST_F(GraphicRaycasterTest, ARectMaskClipsHitsAndTheCanvasCullsWhatLiesOutside) {
  Canvas* canvas = MakeRaycastCanvas("canvas");
  engine::Image* view = MakeBox("view", canvas->GetTransform(), 100, 100, 100, 100);
  auto* mask = view->GetGameObject()->AddComponent<engine::RectMask2D>();
  engine::Image* row = MakeBox("row", view->GetTransform(), 0, 50, 300, 20);
  engine::Image* below = MakeBox("below", view->GetTransform(), 0, -60, 100, 50);
  engine::Image* edge = MakeBox("edge", view->GetTransform(), 100, 0, 20, 20);
  engine::Image* outside = MakeBox("outside", canvas->GetTransform(), 500, 500, 10, 10);

  EXPECT_EQ(HitsAt({110, 155}), (std::vector<std::string>{"row", "view"}));
  // The row reaches past the mask: not hit there.
  EXPECT_TRUE(HitsAt({250, 155}).empty());

  // The canvas phase: clip rectangles in the root canvas's space, and culling.
  EXPECT_TRUE(row->IsClipped());
  EXPECT_FALSE(row->IsCulled());
  EXPECT_FLOAT_EQ(row->GetClipRect().x, 100.0f - 568.0f);  // the canvas's origin is the screen's centre
  EXPECT_FLOAT_EQ(row->GetClipRect().width, 100.0f);
  EXPECT_TRUE(below->IsCulled());
  EXPECT_TRUE(edge->IsCulled());  // touching the mask's edge only
  EXPECT_FALSE(outside->IsClipped());
  EXPECT_FALSE(outside->IsCulled());

  // Scrolled into view, it is drawn and hit again.
  below->GetRectTransform()->SetAnchoredPosition({0, 0});
  EXPECT_EQ(HitsAt({110, 110}), (std::vector<std::string>{"below", "view"}));
  EXPECT_FALSE(below->IsCulled());

  mask->SetEnabled(false);
  EXPECT_EQ(HitsAt({250, 155}), (std::vector<std::string>{"row"}));
  EXPECT_FALSE(row->IsClipped());
}

}  // namespace
