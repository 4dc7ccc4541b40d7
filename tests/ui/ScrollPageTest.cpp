#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ScrollTestSupport.h"
#include "engine/ui/PointerEventData.h"
#include "script/binding/LuaEnv.h"
#include "ui/ScrollPage.h"

namespace {

using engine::TouchPhase;
using Report = std::pair<int, int>;

// A view 100 high over three pages of 100: the content hides 200, so a finger moving 20 moves the
// normalised position by 0.1.
class ScrollPageTest : public scrolltest::ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    scroll = View(viewObject, 100, 100, 200, 100, 300);
    for (int i = 0; i < 3; ++i) AddPage();
    page = viewObject->AddComponent<kx::ScrollPage>();
    page->RegisterPageChangeEvent([this](int count, int current) { reports.emplace_back(count, current); });
  }
  engine::GameObject* AddPage() {
    engine::RectTransform* p = Rect("page", scroll->GetContent(), 0, 0, 200, 100);
    return p->GetGameObject();
  }
  // Past the settle delay: the pages are counted and the top one made current.
  void Settle() {
    for (int i = 0; i < 4; ++i) kxtest::Frame();
  }
  float Position() const { return scroll->GetVerticalNormalizedPosition(); }

  engine::GameObject* viewObject = nullptr;
  engine::ScrollRect* scroll = nullptr;
  kx::ScrollPage* page = nullptr;
  std::vector<Report> reports;
};

TEST_F(ScrollPageTest, PagesAreCountedAfterTheDelayAndTheTopPageBecomesCurrent) {
  kxtest::Frame();
  kxtest::Frame();
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(page->GetPages().empty());
  Settle();
  EXPECT_EQ(page->GetPages(), (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(reports, (std::vector<Report>{{3, 2}}));
  EXPECT_EQ(page->GetCurrentPageIndex(), 2);

  // A fourth page, then two hidden: each change of count makes the top page current again.
  AddPage();
  kxtest::Frame();
  page->ScrollToPage(0);
  viewObject->GetTransform()->GetChild(0)->GetChild(0)->GetGameObject()->SetActive(false);
  viewObject->GetTransform()->GetChild(0)->GetChild(1)->GetGameObject()->SetActive(false);
  kxtest::Frame();
  EXPECT_EQ(reports, (std::vector<Report>{{3, 2}, {4, 3}, {4, 0}, {2, 1}}));
  EXPECT_EQ(page->GetPages(), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_EQ(page->GetTargetPosition(), 0.0f);  // the target stays where it was
}

// Releases set straight on the view: the page it starts from (its position the target), where the
// view is let go, and the page it settles on.
struct Release {
  int from;
  float at;
  int settles;
};

TEST_F(ScrollPageTest, AReleaseTurnsThePageOnlyPastTheThreshold) {
  const Release cases[] = {
      {1, 0.8f, 2}, {1, 0.7f, 1}, {2, 0.7f, 1}, {2, 0.8f, 2},  // T = 0.25 of the spacing 0.5
      {0, 0.3f, 1}, {0, 0.2f, 0}, {1, 0.2f, 0}, {1, 0.3f, 1},
      {2, 0.5f, 1}, {0, 0.5f, 1}, {0, 1.0f, 2},                // exactly on a page: that page
      {1, 1.2f, 2}, {1, -0.1f, 0},                             // past either end
      {1, 0.5f, 1},                                            // let go where it was
  };
  Settle();
  engine::PointerEventData data(nullptr);
  for (const Release& c : cases) {
    page->ScrollToPage(c.from);
    scroll->SetVerticalNormalizedPosition(c.at);
    page->OnBeginDrag(data);
    page->OnEndDrag(data);
    EXPECT_EQ(page->GetCurrentPageIndex(), c.settles) << "from " << c.from << " at " << c.at;
    EXPECT_EQ(page->GetTargetPosition(), page->GetPages()[static_cast<std::size_t>(c.settles)]);
  }
}

TEST_F(ScrollPageTest, TheViewGlidesToThePageBySmoothingEachFrame) {
  Settle();
  EXPECT_NEAR(Position(), 1.0f, 1e-4f);
  reports.clear();
  page->ScrollToPage(0);
  EXPECT_EQ(reports, (std::vector<Report>{{3, 0}}));
  float expected = Position();
  for (int frame = 0; frame < 10; ++frame) {
    kxtest::Frame();
    // smooting 4 at 30 frames per second: each frame closes 4/30 of what is left.
    expected -= expected * 4.0f / 30.0f;
    ASSERT_NEAR(Position(), expected, 2e-4f) << "frame " << frame;
  }
  // Requests for the current page or out of range change nothing and report nothing.
  page->ScrollToPage(0);
  page->ScrollToPage(3);
  page->ScrollToPage(-1);
  page->ScrollToPreviousPage();
  EXPECT_EQ(reports.size(), 1u);
  page->ScrollToNextPage();
  EXPECT_EQ(reports.back(), (Report{3, 1}));
  EXPECT_EQ(page->GetTargetPosition(), 0.5f);
}

TEST_F(ScrollPageTest, AFingerDragSettlesOnAPageAndHoldsStillWhileDragging) {
  Settle();
  reports.clear();
  // Up by 60: the content rises and the view reads 0.7, past the threshold from the top page.
  Drag({200, 150}, 60.0f, 20.0f, false);
  EXPECT_TRUE(page->IsDragging());
  EXPECT_NEAR(Position(), 0.7f, 1e-4f);
  kxtest::Frame();
  EXPECT_NEAR(Position(), 0.7f, 1e-4f);  // no glide under the finger
  TouchFrame({200, 220}, TouchPhase::Ended);
  EXPECT_FALSE(page->IsDragging());
  EXPECT_EQ(reports, (std::vector<Report>{{3, 1}}));
  for (int i = 0; i < 90; ++i) kxtest::Frame();
  EXPECT_NEAR(Position(), 0.5f, 1e-3f);

  // Down by 40 from page 1 stays (0.7 is short of 0.75).
  reports.clear();
  Drag({200, 150}, -40.0f);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(page->GetCurrentPageIndex(), 1);
}

TEST_F(ScrollPageTest, WithoutSnappingTheViewStaysWhereTheDragLeftIt) {
  page->locatePage = false;
  Settle();
  Drag({200, 150}, 70.0f);
  EXPECT_EQ(page->GetCurrentPageIndex(), 1);
  for (int i = 0; i < 10; ++i) kxtest::Frame();
  EXPECT_NEAR(Position(), 0.65f, 1e-4f);
  EXPECT_NEAR(page->GetTargetPosition(), 0.65f, 1e-4f);
}

TEST_F(ScrollPageTest, ScrollMovementIsReportedOnlyBeyondAThousandth) {
  page->locatePage = false;
  std::vector<float> moves;
  page->RegisterScrollValueChangeEvent([&moves](float y) { moves.push_back(y); });
  page->ListenScrollValueChange();  // attached once however often asked
  kxtest::Frame();
  ASSERT_EQ(moves.size(), 1u);  // the first value read counts as a move from -1
  scroll->SetVerticalNormalizedPosition(0.5f);
  kxtest::Frame();
  scroll->SetVerticalNormalizedPosition(0.5005f);
  kxtest::Frame();
  scroll->SetVerticalNormalizedPosition(0.5025f);
  kxtest::Frame();
  ASSERT_EQ(moves.size(), 3u) << ::testing::PrintToString(moves);
  EXPECT_NEAR(moves[1], 0.5f, 1e-4f);
  EXPECT_NEAR(moves[2], 0.5025f, 1e-4f);
  EXPECT_EQ(scroll->GetOnValueChanged().GetListenerCount(), 1);
  engine::Object::DestroyImmediate(page);
  EXPECT_EQ(scroll->GetOnValueChanged().GetListenerCount(), 0);
}

TEST_F(ScrollPageTest, ScriptsSubscribeAndUnsubscribeTheirFunctions) {
  kx::lua::LuaEnv env;
  env.SetGlobal("go", viewObject);
  env.DoString(R"(
    pages = {}
    sp = go:GetComponent('ScrollPage')
    local function onPage(count, cur) pages[#pages + 1] = count * 10 + cur end
    local function other(count, cur) pages[#pages + 1] = -cur end
    sp:RegisterPageChangeEvent(onPage)
    sp.OnPageChanged = sp.OnPageChanged + other
    sp.OnPageChanged:Add(onPage)
    sp.OnPageChanged = sp.OnPageChanged - other
    removed = sp.OnPageChanged:Remove(other)
    count = sp.OnPageChanged.Count
    sp.smooting = 8
    sp.turnThreshold = 0.25
    function jump(i) sp:ScrollToPage(i) end
    function clear() sp.OnPageChanged = nil end
  )");
  EXPECT_FALSE(env.GetGlobal<bool>("removed"));
  EXPECT_EQ(env.GetGlobal<int>("count"), 3);  // the C++ subscriber and onPage twice
  EXPECT_EQ(page->smooting, 8.0f);
  EXPECT_EQ(page->turnThreshold, 0.25f);
  Settle();
  env.DoString("jump(0) n = #pages sum = pages[1] + pages[2] + pages[3] + pages[4]");
  EXPECT_EQ(env.GetGlobal<int>("n"), 4);
  EXPECT_EQ(env.GetGlobal<int>("sum"), 32 + 32 + 30 + 30);
  env.DoString("clear() jump(1) n = #pages");
  EXPECT_EQ(env.GetGlobal<int>("n"), 4);
  EXPECT_TRUE(page->OnPageChanged.Empty());
}

}  // namespace
