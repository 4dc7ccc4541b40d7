// The demo's scroll panel, read from the package the build packs: a list of a few hundred rows that
// a finger drags through with the labels following, and a page view that settles on its pages.

#include <gtest/gtest.h>

#include <string>

#include "ScrollTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/ui/Text.h"
#include "support/DemoBundle.h"
#include "ui/ScrollPage.h"
#include "ui/UIVerticalList.h"

namespace {

using engine::TouchPhase;

class DemoScrollPanelTest : public scrolltest::ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    kx::UIVerticalList::Register();
    kx::ScrollPage::Register();
#ifndef KX_DEMO_CONTENT_ZIP
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    bundle = kxtest::OpenDemoBundle(KX_DEMO_CONTENT_ZIP, "ui.bundle");
    ASSERT_NE(bundle, nullptr);
    auto* templ = bundle->LoadAsset<engine::GameObject>("ui/scrolls.template");
    ASSERT_NE(templ, nullptr);
    panel = engine::Object::Instantiate(templ, canvas->GetTransform());
#endif
  }
  void TearDown() override {
    kxtest::CloseDemoBundle(bundle);
    ScrollTest::TearDown();
  }
  engine::AssetBundle* bundle = nullptr;
  engine::GameObject* panel = nullptr;
};

TEST_F(DemoScrollPanelTest, TheListShowsItsRowsWhileDraggedThroughThem) {
  auto* list = panel->GetTransform()->Find("List")->GetGameObject()->GetComponent<kx::UIVerticalList>();
  ASSERT_NE(list, nullptr);
  list->Init(list->m_initCount);
  list->SetUpdateFunc([](const kx::UIVerticalList::Item& item) {
    auto* label = item->GetTransform()->Find("Label")->GetGameObject()->GetComponent<engine::Text>();
    label->SetText("row " + std::to_string(item->GetDataIndex()));
  });
  list->UpdateDataCount(300, -1, 0);
  for (int i = 0; i < 5; ++i) kxtest::Frame();
  ASSERT_TRUE(list->IsInitComplete());
  EXPECT_EQ(list->GetPoolSize(), 7);
  // The list's top-left corner is at (40, 600) on the screen: up through about a hundred rows.
  Drag({200, 400}, 6200.0f, 50.0f);
  EXPECT_EQ(list->GetContent()->ChildCount(), 8);  // the pool and the highlight
  EXPECT_GE(list->GetRow(), 95);
  for (const auto& item : list->GetItems()) {
    auto* label = item->GetTransform()->Find("Label")->GetGameObject()->GetComponent<engine::Text>();
    EXPECT_EQ(label->GetText(), "row " + std::to_string(item->GetDataIndex()));
  }
}

TEST_F(DemoScrollPanelTest, ThePageViewSettlesOnItsPages) {
  auto* page = panel->GetTransform()->Find("Pages")->GetGameObject()->GetComponent<kx::ScrollPage>();
  ASSERT_NE(page, nullptr);
  std::vector<int> pages;
  page->RegisterPageChangeEvent([&pages](int, int current) { pages.push_back(current); });
  for (int i = 0; i < 5; ++i) kxtest::Frame();
  EXPECT_EQ(pages, (std::vector<int>{2}));
  // The page view spans 400 to 600 on the screen; the content hides 400, so 150 up reads 0.625.
  Drag({600, 450}, 150.0f);
  EXPECT_EQ(pages, (std::vector<int>{2, 1}));
  for (int i = 0; i < 90; ++i) kxtest::Frame();
  EXPECT_NEAR(page->GetComponent<engine::ScrollRect>()->GetVerticalNormalizedPosition(), 0.5f, 1e-3f);
}

}  // namespace
