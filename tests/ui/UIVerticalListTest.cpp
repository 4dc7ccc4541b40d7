#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "ScrollTestSupport.h"
#include "engine/core/Engine.h"
#include "script/binding/LuaEnv.h"
#include "ui/EventTriggerListener_Components.h"
#include "ui/UIVerticalList.h"

namespace {

using engine::TouchPhase;
using engine::Vector2;
using kx::UIVerticalList;

// A view 300 high and 200 wide whose top-left corner is at (100, 400) on the screen, over a list
// of items 60 high (row pitch 62: 7 copies cover the view plus two rows).
class UIVerticalListTest : public scrolltest::ScrollTest {
 protected:
  void SetUp() override {
    ScrollTest::SetUp();
    list = View<UIVerticalList>(viewObject, 100, 100, 200, 300, 0);
    content = list->GetContent();
    engine::RectTransform* item = Rect("row", nullptr, 0, 0, itemWidth, 60, {0, 1}, true);
    item->SetAnchorMin({0, 1});
    item->SetAnchorMax({0, 1});
    item->SetParent(nullptr);  // a template outside the canvas
    prefab = item->GetGameObject();
  }

  // Init, the template, the fill recorder, a count applied and the pool built.
  void Start(int count, int columns = 1, int rowsPerFrame = 1) {
    list->m_itemCol = columns;
    list->Init(rowsPerFrame);
    list->SetItemPrefab(prefab);
    list->SetUpdateFunc([this](const UIVerticalList::Item& item) { filled.push_back(item->GetDataIndex()); });
    list->UpdateDataCount(count, -1, 0);
    for (int i = 0; i < 40 && !list->IsInitComplete(); ++i) kxtest::Frame();
    ASSERT_TRUE(list->IsInitComplete());
    filled.clear();
  }

  // Moves the content to offset y, as a fling or a script would, and lets the list catch up.
  void ScrollTo(float y) {
    engine::Vector3 p = content->GetLocalPosition();
    p.y = y;
    content->SetLocalPosition(p);
    kxtest::Frame();
  }

  // The pool covers the view: every row from the one at the view's top to the one at its bottom
  // is shown by a copy at its place, and copies hold consecutive rows.
  void ExpectPoolCoversView() const {
    const float offset = content->GetLocalPosition().y;
    std::set<int> shown;
    for (const auto& item : list->GetItems()) {
      if (!item->GetGameObject()->IsActiveSelf()) continue;
      EXPECT_FLOAT_EQ(item->GetYPos(), -62.0f * static_cast<float>(item->GetDataIndex() / list->m_itemCol));
      shown.insert(item->GetDataIndex());
    }
    const int first = static_cast<int>(offset / 62.0f);
    const int last = std::min(static_cast<int>((offset + 300.0f) / 62.0f), list->GetDataCount() - 1);
    for (int row = first; row <= last; ++row) EXPECT_TRUE(shown.count(row * list->m_itemCol)) << "row " << row << " at " << offset;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(*shown.rbegin() - *shown.begin() + 1, static_cast<int>(shown.size()));
  }

  void Tap(Vector2 at) {
    TouchFrame(at, TouchPhase::Began);
    TouchFrame(at, TouchPhase::Ended);
    NoTouchFrame();
  }

  float itemWidth = 200;
  engine::GameObject* viewObject = nullptr;
  UIVerticalList* list = nullptr;
  engine::RectTransform* content = nullptr;
  engine::GameObject* prefab = nullptr;
  std::vector<int> filled;
};

TEST_F(UIVerticalListTest, ThePoolIsBuiltOverFramesAndFilledAsItGoes) {
  list->Init(3);
  list->SetItemPrefab(prefab);
  list->SetUpdateFunc([this](const UIVerticalList::Item& item) { filled.push_back(item->GetDataIndex()); });
  EXPECT_EQ(list->GetPoolSize(), 7);
  list->UpdateDataCount(300, -1, 0);
  int frames = 0;
  while (!list->IsInitComplete() && frames < 10) {
    kxtest::Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 3);  // 3 rows a frame: 3 + 3 + 1
  EXPECT_EQ(filled, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(content->ChildCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(content->GetChild(i)->GetGameObject()->GetName(), std::to_string(i));
    EXPECT_FLOAT_EQ(content->GetChild(i)->GetLocalPosition().y, -62.0f * static_cast<float>(i));
  }
  EXPECT_FLOAT_EQ(content->GetSizeDelta().y, 300 * 62 - 2);
  // Far more data changes nothing in the pool.
  list->UpdateDataCount(100000, -1, 0);
  kxtest::Frame();
  EXPECT_EQ(content->ChildCount(), 7);
  EXPECT_EQ(list->GetItems().size(), 7u);
}

TEST_F(UIVerticalListTest, DraggingThroughHundredsOfRowsRecyclesTheSamePool) {
  Start(300);
  std::set<const kx::UIListItem*> pool;
  for (const auto& item : list->GetItems()) pool.insert(item.get());
  // Up through 200 rows with a finger, 40 at a time, checking every frame.
  TouchFrame({200, 250}, TouchPhase::Began);
  TouchFrame({200, 260}, TouchPhase::Moved);
  int fills = 0;
  for (int step = 1; step <= 310; ++step) {
    filled.clear();
    TouchFrame({200, 260.0f + 40.0f * static_cast<float>(step)}, TouchPhase::Moved);
    ASSERT_NEAR(content->GetLocalPosition().y, 40.0f * static_cast<float>(step), 1e-2f);
    ExpectPoolCoversView();
    // A move of 40 brings in at most one row: only its copy is filled.
    EXPECT_LE(filled.size(), 1u);
    fills += static_cast<int>(filled.size());
  }
  // A row is recycled once its top is more than 2H above the view's top: 60 + 62 x 198 < 12400 - 60.
  EXPECT_EQ(list->GetRow(), 199);
  EXPECT_EQ(fills, list->GetRow());
  // And back down to the top.
  for (int step = 309; step >= -1; --step) {
    TouchFrame({200, 260.0f + 40.0f * static_cast<float>(step)}, TouchPhase::Moved);
    ExpectPoolCoversView();
  }
  TouchFrame({200, 220}, TouchPhase::Ended);
  EXPECT_EQ(list->GetRow(), 0);
  std::vector<int> indexes;
  for (const auto& item : list->GetItems()) {
    EXPECT_TRUE(pool.count(item.get()));
    indexes.push_back(item->GetDataIndex());
  }
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(content->ChildCount(), 7);
}

TEST_F(UIVerticalListTest, AGridRecyclesWholeRows) {
  itemWidth = 90;  // column pitch 92: two columns
  prefab->GetComponent<engine::RectTransform>()->SetSizeDelta({90, 60});
  Start(101, 2);
  EXPECT_EQ(list->GetPoolSize(), 14);
  for (float y = 0; y <= 51 * 62 - 302; y += 31) {
    ScrollTo(y);
    ExpectPoolCoversView();
  }
  for (const auto& item : list->GetItems()) {
    EXPECT_FLOAT_EQ(item->GetXPos(), 92.0f * static_cast<float>(item->GetDataIndex() % 2));
  }
  // The last row holds data 100 alone: its neighbour copy is hidden.
  const auto last = std::find_if(list->GetItems().begin(), list->GetItems().end(),
                                 [](const auto& item) { return item->GetDataIndex() == 101; });
  ASSERT_NE(last, list->GetItems().end());
  EXPECT_FALSE((*last)->GetGameObject()->IsActiveSelf());
}

TEST_F(UIVerticalListTest, TheBottomActionFiresOncePerVisitToTheEnd) {
  int bottoms = 0;
  list->SetBottomFunc([&bottoms] { ++bottoms; });
  list->SetMovementType(engine::ScrollRectMovementType::Unrestricted);  // to pull past the end
  Start(20);  // content 1238 high: the end at offset 938
  ScrollTo(500);
  EXPECT_EQ(bottoms, 0);
  ScrollTo(938);
  EXPECT_EQ(bottoms, 1);
  ScrollTo(960);  // further on at the end
  ScrollTo(990);
  EXPECT_EQ(bottoms, 1);
  ScrollTo(930);  // any move back down, then up again
  ScrollTo(938);
  EXPECT_EQ(bottoms, 2);
  list->UpdateDataCount(20, -1, 938);  // new data: the end may fire again
  kxtest::Frame();
  ScrollTo(900);
  ScrollTo(938);
  EXPECT_EQ(bottoms, 3);
}

TEST_F(UIVerticalListTest, PageReportsGiveTheTopDataIndexWhenItChanges) {
  std::vector<int> pages;
  list->SetPageFunc([&pages](int top) { pages.push_back(top); });
  Start(100);
  for (float y : {10.0f, 59.0f, 60.0f, 200.0f, 200.5f, 260.0f}) ScrollTo(y);
  // floor((y + 2) / 62): 0, 0 (once), 1, 3, 4
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(list->GetContentTopItemIndex(), 4);
  ScrollTo(0);
  EXPECT_EQ(pages.back(), 0);
}

TEST_F(UIVerticalListTest, TheTopItemIndexCountsColumnsLeftToRight) {
  struct Case {
    int columns;
    float y;
    int top;
  };
  // floor((y + 2) / 62 x columns)
  const Case cases[] = {{1, 0, 0}, {1, 59, 0}, {1, 60, 1}, {1, 122, 2}, {2, 0, 0},
                        {2, 28, 0}, {2, 29, 1}, {2, 60, 2}, {3, 60, 3}, {3, 100, 4}};
  for (const Case& c : cases) {
    list->m_itemCol = c.columns;
    list->SetItemPrefab(prefab);
    engine::Vector3 p = content->GetLocalPosition();
    p.y = c.y;
    content->SetLocalPosition(p);
    EXPECT_EQ(list->GetContentTopItemIndex(), c.top) << c.columns << " columns at " << c.y;
  }
}

TEST_F(UIVerticalListTest, DataCountUpdatesApplyOnTheNextFrameAndOnlyTheLast) {
  Start(100);
  list->UpdateDataCount(3, -1, 0);
  list->UpdateDataCount(5, -1, -1);
  EXPECT_EQ(list->GetDataCount(), 100);
  kxtest::Frame();
  EXPECT_EQ(list->GetDataCount(), 5);
  int active = 0;
  for (const auto& item : list->GetItems()) active += item->GetGameObject()->IsActiveSelf() ? 1 : 0;
  EXPECT_EQ(active, 5);
  EXPECT_FLOAT_EQ(content->GetSizeDelta().y, 5 * 62 - 2);
  // A re-layout fills every copy, the hidden ones with their data index past the end.
  EXPECT_EQ(filled, (std::vector<int>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(list->GetRow(), 0);

  // A disabled list ignores the call; disabling drops a pending one.
  list->UpdateDataCount(50, -1, 0);
  list->SetEnabled(false);
  kxtest::Frame();
  list->SetEnabled(true);
  list->UpdateDataCount(60, -1, 0);
  list->SetEnabled(false);
  list->SetEnabled(true);
  kxtest::Frame();
  EXPECT_EQ(list->GetDataCount(), 5);

  // No data: no late work at all, not even the scroll view's own.
  int moves = 0;
  list->GetOnValueChanged().AddListener([&moves](Vector2) { ++moves; });
  list->UpdateDataCount(0, -1, 0);
  kxtest::Frame();
  ScrollTo(40);
  EXPECT_EQ(moves, 0);
}

TEST_F(UIVerticalListTest, SelectingAnIndexScrollsAsTheScriptsExpect) {
  Start(300);
  engine::RectTransform* mark = Rect("mark", nullptr, 0, 0, 200, 60, {0, 1});
  list->SetSelectedEffect(mark);
  // 1-based, the row placed a view height up: data 100 at 62 x 100 - 300.
  list->SetSelectedIndex(101);
  EXPECT_EQ(list->GetSelectedIndex(), 100);
  EXPECT_EQ(list->GetConetntPosY(), 5900);
  EXPECT_FLOAT_EQ(content->GetLocalPosition().y, 5900);
  EXPECT_EQ(list->GetRow(), 95);
  ExpectPoolCoversView();
  ASSERT_NE(list->GetSelectedItem(), nullptr);
  EXPECT_EQ(list->GetSelectedItem()->GetDataIndex(), 100);
  list->SetSelectPos();
  EXPECT_FLOAT_EQ(mark->GetLocalPosition().y, -6200);
  list->SetSelectPos(17.0f);
  EXPECT_FLOAT_EQ(mark->GetLocalPosition().y, 17);
  // The first entry goes to the top; one past the end selects the count itself and stops at the
  // last offset.
  list->SetSelectedIndex(1);
  EXPECT_EQ(list->GetConetntPosY(), 0);
  list->SetSelectedIndex(100000);
  EXPECT_EQ(list->GetSelectedIndex(), 300);
  EXPECT_EQ(list->GetConetntPosY(), 300 * 62 - 2 - 300);
  // Far from every pooled copy: no item, and the highlight stays.
  list->SetSelectedIndex(1);
  list->SetSelectedIndex(201);
  EXPECT_EQ(list->GetConetntPosY(), 62 * 200 - 300);
  list->SetConetntPosY(0);
  EXPECT_EQ(list->GetSelectedItem(), nullptr);
  list->SetSelectPos();
  EXPECT_FLOAT_EQ(mark->GetLocalPosition().y, 17);
}

TEST_F(UIVerticalListTest, ContentOffsetsStayInsideTheContent) {
  struct Case {
    int count;
    int columns;
    int asked;
    int offset;
  };
  const Case cases[] = {
      {100, 1, -50, 0}, {100, 1, 1000, 1000}, {100, 1, 99999, 100 * 62 - 2 - 300},
      {9, 2, 50, 5 * 62 - 2 - 300},  // five rows of two
      {3, 1, 50, 0},                 // shorter than the view: the top
  };
  for (const Case& c : cases) {
    filled.clear();
    list->m_itemCol = c.columns;
    list->Init(8);
    list->SetItemPrefab(prefab);
    list->UpdateDataCount(c.count, -1, c.asked);
    kxtest::Frame();
    kxtest::Frame();
    ASSERT_TRUE(list->IsInitComplete());
    list->SetConetntPosY(c.asked);
    EXPECT_EQ(list->GetConetntPosY(), c.offset) << c.count << " items, " << c.columns << " columns, asked " << c.asked;
    EXPECT_FLOAT_EQ(content->GetLocalPosition().y, static_cast<float>(c.offset));
  }
}

TEST_F(UIVerticalListTest, TapsSelectTheCellUnderTheFinger) {
  std::vector<std::pair<int, Vector2>> taps;
  int empty = 0;
  Start(3);
  engine::RectTransform* mark = Rect("mark", nullptr, 0, 0, 200, 60, {0, 1});
  list->SetSelectedEffect(mark);
  EXPECT_EQ(mark->GetParent(), content);
  list->OpenClick([&taps](const UIVerticalList::Item& item, Vector2 at) { taps.emplace_back(item->GetDataIndex(), at); });
  list->OpenClick([](const UIVerticalList::Item&, Vector2) { FAIL() << "a second OpenClick replaced the first"; });
  list->OpenEmptyClick([&empty] { ++empty; });

  // Row 1 spans 62 to 122 below the view's top at 400.
  Tap({150, 300});
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, 1);
  EXPECT_FLOAT_EQ(taps[0].second.x, 50);
  EXPECT_FLOAT_EQ(taps[0].second.y, -100);
  EXPECT_EQ(list->GetSelectedIndex(), 1);
  EXPECT_FLOAT_EQ(mark->GetLocalPosition().y, -62);

  // Below the last row (row 3 has a hidden copy): the empty tap.
  Tap({150, 190});
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(taps.size(), 1u);
  // A finger that moved between down and up taps nothing.
  TouchFrame({150, 300}, TouchPhase::Began);
  TouchFrame({150, 305}, TouchPhase::Moved);
  TouchFrame({150, 305}, TouchPhase::Ended);
  EXPECT_EQ(taps.size(), 1u);
  EXPECT_EQ(empty, 1);

  // A drag hides the highlight.
  Drag({200, 300}, 40);
  EXPECT_FALSE(mark->GetGameObject()->IsActiveSelf());
}

TEST_F(UIVerticalListTest, TapsInAGridFindTheColumn) {
  itemWidth = 90;
  prefab->GetComponent<engine::RectTransform>()->SetSizeDelta({90, 60});
  std::vector<int> taps;
  Start(20, 2);
  list->OpenClick([&taps](const UIVerticalList::Item& item, Vector2) { taps.push_back(item->GetDataIndex()); });
  Tap({100 + 100, 400 - 70});  // column 1 of row 1
  Tap({100 + 10, 400 - 10});   // column 0 of row 0
  Tap({100 + 190, 400 - 10});  // right of both columns: nothing
  EXPECT_EQ(taps, (std::vector<int>{3, 0}));
}

TEST_F(UIVerticalListTest, ScriptsFillTapAndDestroyTheList) {
  kx::lua::LuaEnv env;
  env.SetGlobal("go", viewObject);
  env.SetGlobal("row", prefab);
  env.DoString(R"(
    shown = {}
    list = go:GetComponent('UIVerticalList')
    list:Init(7)
    list:SetItemPrefab(row)
    list:SetUpdateFunc(function(item) shown[item:GetDataIndex()] = item:GetYPos() end)
    list:OpenClick(function(item, p) tapped = item:GetDataIndex() clickX = item:GetClickPos(p).x end)
    list:UpdateDataCount(40, -1, 0)
  )");
  kxtest::Frame();
  kxtest::Frame();
  env.DoString("y6 = shown[6] row0 = list:GetRow()");
  EXPECT_EQ(env.GetGlobal<float>("y6"), -372.0f);
  Tap({120, 330});
  EXPECT_EQ(env.GetGlobal<int>("tapped"), 1);
  EXPECT_EQ(env.GetGlobal<float>("clickX"), 20.0f);

  auto* listener = viewObject->GetComponent<kx::EventTriggerListener_Components>();
  ASSERT_NE(listener, nullptr);
  engine::Object::DestroyImmediate(list);
  EXPECT_FALSE(listener->onClick);
  kxtest::Frame();
  EXPECT_EQ(content->ChildCount(), 0);
}

}  // namespace
