/*
 * Drives a scroll view by calling its event handlers directly, with hand-filled pointer data, and
 * reads the result from the content's anchored y. The fixture builds a canvas, a view and a taller
 * content, and collects the vertical value of the change reports in a list. Movement that needs
 * time, such as inertia, spring-back and the reports themselves, advances only when a test runs a
 * frame. The content is 1000 high in a 200 view, so y runs from 0 at the top to 800 at the bottom.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/ScrollRect.h"
#include "support/TestSupport.h"
#include "UiEventTestSupport.h"

namespace {

using engine::PointerEventData;
using engine::RectTransform;
using engine::ScrollRect;
using engine::ScrollRectMovementType;
using engine::Vector2;

// A 200 x 200 view at screen (100, 100) with a 200 x 1000 content hanging from its top edge.
class ScrollRectTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    canvas = kxtest::MakeRaycastCanvas("canvas");
    engine::Image* view = kxtest::MakeBox("view", canvas->GetTransform(), 100, 100, 200, 200);
    scroll = view->GetGameObject()->AddComponent<ScrollRect>();
    engine::GameObject* contentObject = engine::GameObject::Create("content");
    // The rect transform has to be in place before parenting and anchoring, because it takes over
    // from the plain transform.
    content = RectTransform::Require(contentObject);
    content->SetParent(view->GetTransform(), false);
    // Anchors and pivot at the top-left make the anchored y equal to the distance scrolled down
    // from the top.
    content->SetAnchorMin({0, 1});
    content->SetAnchorMax({0, 1});
    content->SetPivot({0, 1});
    content->SetSizeDelta({200, 1000});
    content->SetAnchoredPosition({0, 0});
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    scroll->GetOnValueChanged().AddListener([this](Vector2 v) { reported.push_back(v.y); });
  }
  // Undoes SetUp in reverse: the static screen state first, then the base fixture.
  void TearDown() override {
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }
  // A left-button drag from `from` to each of `to` (one drag event per point), then released.
  void Drag(Vector2 from, const std::vector<Vector2>& to, bool release = true) {
    // The handlers run in the order of a real drag: potential drag, begin, moves, end. The frame
    // after each move lets the view see time pass between them, which the release velocity depends
    // on. With `release` false the drag stays open and the caller has to end it.
    PointerEventData data;
    data.position = from;
    scroll->OnInitializePotentialDrag(data);
    scroll->OnBeginDrag(data);
    for (const Vector2& p : to) {
      data.position = p;
      scroll->OnDrag(data);
      kxtest::Frame();
    }
    if (release) scroll->OnEndDrag(data);
  }
  float ContentY() const { return content->GetAnchoredPosition().y; }

  engine::Canvas* canvas = nullptr;
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  std::vector<float> reported;
};

// The normalised value is 1 at the top and 0 at the bottom, so y = (1 - value) * 800; 0.25 gives
// 600.
TEST_F(ScrollRectTest, NormalisedPositionReadsAndMovesTheContentAndChangesAreReported) {
  kxtest::Frame();
  EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 1.0f);
  ASSERT_EQ(reported.size(), 1u);
  kxtest::Frame();
  EXPECT_EQ(reported.size(), 1u);  // nothing moved, nothing reported

  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(ContentY(), 800.0f, 1e-3f);
  scroll->SetVerticalNormalizedPosition(0.25f);
  EXPECT_NEAR(ContentY(), 600.0f, 1e-3f);
  EXPECT_NEAR(scroll->GetVerticalNormalizedPosition(), 0.25f, 1e-5f);
  kxtest::Frame();
  // Two writes between frames make one report, which carries the last value.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NEAR(reported.back(), 0.25f, 1e-5f);

  // A content no larger than the view reads 0 at rest.
  content->SetSizeDelta({200, 150});
  content->SetAnchoredPosition({0, 0});
  EXPECT_FLOAT_EQ(scroll->GetVerticalNormalizedPosition(), 0.0f);
}

TEST_F(ScrollRectTest, DraggingMovesTheContentAlongTheEnabledAxisOnly) {
  // Inertia is off so that the frames after the release would show any unwanted drift.
  scroll->SetInertia(false);
  Drag({150, 150}, {{170, 200}, {190, 250}});
  // The pointer rises from 150 to 250, so the content rises by 100. The 40 pixels sideways are
  // dropped because horizontal scrolling is off.
  EXPECT_NEAR(ContentY(), 100.0f, 1e-3f);
  EXPECT_FLOAT_EQ(content->GetAnchoredPosition().x, 0.0f);
  EXPECT_FALSE(scroll->IsDragging());
  for (int i = 0; i < 10; ++i) kxtest::Frame();
  EXPECT_NEAR(ContentY(), 100.0f, 1e-3f);

  // Another button does not drag.
  PointerEventData right;
  right.button = PointerEventData::InputButton::Right;
  right.position = {150, 150};
  scroll->OnBeginDrag(right);
  right.position = {150, 250};
  scroll->OnDrag(right);
  EXPECT_NEAR(ContentY(), 100.0f, 1e-3f);
}

TEST_F(ScrollRectTest, PastTheEdgeElasticGivesWayAndSpringsBackClampedStops) {
  struct Case {
    ScrollRectMovementType type;
    float minDuringPull;
    float maxDuringPull;
  };
  // Elastic follows the pointer only part of the way, so y lies strictly between -100 and 0;
  // clamped stays at 0 and unrestricted follows the full 100.
  for (const Case& c : {Case{ScrollRectMovementType::Elastic, -99.0f, -1.0f}, Case{ScrollRectMovementType::Clamped, 0.0f, 0.0f},
                        Case{ScrollRectMovementType::Unrestricted, -100.0f, -100.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // The scroll view is shared by the cases, so the position and any leftover velocity are
    // cleared first.
    content->SetAnchoredPosition({0, 0});
    scroll->StopMovement();
    scroll->SetMovementType(c.type);
    scroll->SetInertia(false);
    // Pulled 100 down from the top.
    Drag({150, 250}, {{150, 150}}, false);
    EXPECT_GE(ContentY(), c.minDuringPull - 1e-3f);
    EXPECT_LE(ContentY(), c.maxDuringPull + 1e-3f);
    PointerEventData data;
    scroll->OnEndDrag(data);
    for (int i = 0; i < 60; ++i) kxtest::Frame();
    if (c.type == ScrollRectMovementType::Unrestricted) {
      EXPECT_NEAR(ContentY(), -100.0f, 1e-3f);
    } else {
      EXPECT_NEAR(ContentY(), 0.0f, 0.5f);
    }
  }
}

TEST_F(ScrollRectTest, InertiaCarriesTheReleaseAndSlowsDown) {
  // Starting at y 400 leaves room on both sides, so no edge interferes with the glide.
  scroll->SetVerticalNormalizedPosition(0.5f);
  const float start = ContentY();
  Drag({150, 150}, {{150, 170}, {150, 190}, {150, 210}});
  const float released = ContentY();
  EXPECT_NEAR(released - start, 60.0f, 1e-3f);
  ASSERT_GT(scroll->GetVelocity().y, 0.0f);
  kxtest::Frame();
  const float firstStep = ContentY() - released;
  kxtest::Frame();
  const float secondStep = ContentY() - released - firstStep;
  EXPECT_GT(firstStep, 0.0f);
  EXPECT_LT(secondStep, firstStep);
  // The cap of 300 frames ends the loop even if the velocity never reaches zero; the check after
  // it then fails.
  for (int i = 0; i < 300 && !scroll->GetVelocity().Equals(Vector2()); ++i) kxtest::Frame();
  EXPECT_TRUE(scroll->GetVelocity().Equals(Vector2()));

  // Without inertia the content stops where it was let go.
  scroll->SetInertia(false);
  scroll->SetVerticalNormalizedPosition(0.5f);
  const float before = ContentY();
  Drag({150, 150}, {{150, 170}, {150, 190}});
  const float stop = ContentY();
  EXPECT_NEAR(stop - before, 40.0f, 1e-3f);
  kxtest::Frame();
  EXPECT_FLOAT_EQ(ContentY(), stop);
}

TEST_F(ScrollRectTest, TheWheelScrollsByItsSensitivityAndClampedStopsAtTheEnds) {
  scroll->SetMovementType(ScrollRectMovementType::Clamped);
  scroll->SetVerticalNormalizedPosition(0.5f);
  scroll->SetScrollSensitivity(30.0f);
  const float start = ContentY();
  PointerEventData data;
  data.scrollDelta = {0, -1};  // wheel down: the content moves up
  scroll->OnScroll(data);
  // The step is minus the wheel delta times the sensitivity: 400 + 1 * 30 = 430.
  EXPECT_NEAR(ContentY(), start + 30.0f, 1e-3f);
  data.scrollDelta = {0, 100};
  scroll->OnScroll(data);
  // A delta of 100 asks for a move of -3000, and clamping stops it at the top.
  EXPECT_NEAR(ContentY(), 0.0f, 1e-3f);
}

}  // namespace
