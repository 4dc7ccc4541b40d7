// Rect masks and the clippables registered with them: the clip rectangle handed out in the canvas
// phase (once after registering, again only when it changes, overlapped with the masks above),
// the nearest mask found, and masks switched off or on making the clippables below look again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiEventTestSupport.h"
#include "engine/core/Engine.h"
#include "engine/render/Screen.h"
#include "engine/ui/IClippable.h"
#include "engine/ui/RectMask2D.h"
#include "support/TestSupport.h"

namespace {

using engine::Canvas;
using engine::GameObject;
using engine::Rect;
using engine::RectMask2D;
using kxtest::MakeBox;
using kxtest::MakeRaycastCanvas;

// Registers with the mask it finds and records what it is handed.
class RecordingClippable : public engine::ScriptComponent, public engine::IClippable {
  KX_COMPONENT(RecordingClippable)

  engine::RectTransform* GetRectTransform() override { return engine::RectTransform::Require(GetGameObject()); }
  void RecalculateClipping() override {
    ++recalculations;
    RectMask2D* found = RectMask2D::GetRectMaskForClippable(*this);
    if (mask.Get() != nullptr && mask.Get() != found) mask->RemoveClippable(this);
    if (found != nullptr) found->AddClippable(this);
    mask = found;
  }
  void Cull(const Rect&, bool) override { ++culls; }
  void SetClipRect(const Rect& rect, bool valid) override { told.push_back({rect, valid}); }

  struct Told {
    Rect rect;
    bool valid;
  };
  std::vector<Told> told;
  int recalculations = 0;
  int culls = 0;
  engine::Ref<RectMask2D> mask;
};

class RectMaskClippableTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
    canvas = MakeRaycastCanvas("canvas");
    outer = MakeBox("outer", canvas->GetTransform(), 100, 100, 200, 200)->GetGameObject();
    inner = MakeBox("inner", outer->GetTransform(), 50, 150, 200, 100)->GetGameObject();
    effect = MakeBox("effect", inner->GetTransform(), 0, 0, 10, 10)->GetGameObject();
    outerMask = outer->AddComponent<RectMask2D>();
    innerMask = inner->AddComponent<RectMask2D>();
  }
  void TearDown() override {
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }
  // Screen rectangles in the overlay canvas's space: its origin is the screen's centre.
  static Rect Screen(float x, float y, float w, float h) {
    return {x - engine::Screen::GetWidth() / 2.0f, y - engine::Screen::GetHeight() / 2.0f, w, h};
  }
  static void Frame() { engine::Engine::RunFrame(1.0f / 30); }

  Canvas* canvas = nullptr;
  GameObject* outer = nullptr;
  GameObject* inner = nullptr;
  GameObject* effect = nullptr;
  RectMask2D* outerMask = nullptr;
  RectMask2D* innerMask = nullptr;
};

TEST_F(RectMaskClippableTest, NearestMaskHandsItsOverlapOnceThenOnlyOnChange) {
  auto* clippable = effect->AddComponent<RecordingClippable>();
  clippable->RecalculateClipping();
  ASSERT_EQ(clippable->mask.Get(), innerMask);
  Frame();
  // The inner mask (150..350 x 250..350) cut by the outer one (100..300 x 100..300).
  ASSERT_EQ(clippable->told.size(), 1u);
  EXPECT_EQ(clippable->told[0].rect, Screen(150, 250, 150, 50));
  EXPECT_TRUE(clippable->told[0].valid);
  EXPECT_EQ(clippable->culls, 1);
  Frame();
  EXPECT_EQ(clippable->told.size(), 1u);  // unchanged: not told again

  inner->GetComponent<engine::RectTransform>()->SetAnchoredPosition({200, 150});
  Frame();
  ASSERT_EQ(clippable->told.size(), 2u);
  EXPECT_FALSE(clippable->told[1].valid);  // moved wholly outside the outer mask
  EXPECT_EQ(innerMask->GetClippables().size(), 1u);
}

TEST_F(RectMaskClippableTest, SwitchingMasksMakesClippablesBelowLookAgain) {
  auto* clippable = effect->AddComponent<RecordingClippable>();
  clippable->RecalculateClipping();
  Frame();
  const int before = clippable->recalculations;

  innerMask->SetEnabled(false);
  // Told to stop, then it finds the outer mask, which clips it to its own rectangle.
  ASSERT_GE(clippable->told.size(), 2u);
  EXPECT_FALSE(clippable->told.back().valid);
  EXPECT_GT(clippable->recalculations, before);
  EXPECT_EQ(clippable->mask.Get(), outerMask);
  EXPECT_TRUE(innerMask->GetClippables().empty());
  Frame();
  EXPECT_EQ(clippable->told.back().rect, Screen(100, 100, 200, 200));
  EXPECT_TRUE(clippable->told.back().valid);

  innerMask->SetEnabled(true);
  EXPECT_EQ(clippable->mask.Get(), innerMask);
  EXPECT_FALSE(clippable->told.back().valid);  // the outer mask let it go
  Frame();
  EXPECT_EQ(clippable->told.back().rect, Screen(150, 250, 150, 50));

  // A destroyed clippable is dropped from its mask's list.
  engine::Object::DestroyImmediate(clippable);
  Frame();
  EXPECT_TRUE(innerMask->GetClippables().empty());
}

}  // namespace
