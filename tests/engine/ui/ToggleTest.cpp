// The engine's toggles in a group: clicks flip them, one on turns the others off, the last one on
// stays on unless the group allows none, and only enabled toggles take part; the scroll bar's
// bounds.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::PointerEventData;
using engine::Toggle;

class EngineToggleTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    group = GameObject::Create("group")->AddComponent<engine::ToggleGroup>();
    for (int i = 0; i < 3; ++i) {
      GameObject* go = GameObject::Create("t" + std::to_string(i));
      go->GetTransform()->SetParent(group->GetTransform());
      Toggle* t = go->AddComponent<Toggle>();
      t->SetGroup(group);
      t->GetOnValueChanged().AddListener([this, i](bool on) { changes.push_back(std::to_string(i) + (on ? "+" : "-")); });
      toggles.push_back(t);
    }
  }
  static void Click(Toggle* t, PointerEventData::InputButton button = PointerEventData::InputButton::Left) {
    PointerEventData data;
    data.button = button;
    t->OnPointerClick(data);
  }
  std::vector<bool> States() const {
    std::vector<bool> on;
    for (const Toggle* t : toggles) on.push_back(t->IsOn());
    return on;
  }

  engine::ToggleGroup* group = nullptr;
  std::vector<Toggle*> toggles;
  std::vector<std::string> changes;
};

TEST_F(EngineToggleTest, AGroupKeepsExactlyOneOn) {
  Click(toggles[1]);
  EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
  Click(toggles[2]);
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(changes, (std::vector<std::string>{"1+", "1-", "2+"}));

  // The last one on is switched back on (and reports it); a right click does nothing.
  changes.clear();
  Click(toggles[2]);
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(changes, (std::vector<std::string>{"2+"}));
  Click(toggles[0], PointerEventData::InputButton::Right);
  EXPECT_FALSE(toggles[0]->IsOn());

  // Without notice nothing is reported; a group that allows none lets the last one go.
  changes.clear();
  toggles[0]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(States(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(changes.empty());
  group->SetAllowSwitchOff(true);
  Click(toggles[0]);
  EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));
}

TEST_F(EngineToggleTest, OnlyEnabledTogglesTakePartAndTheCheckMarkFollows) {
  auto* mark = GameObject::Create("mark")->AddComponent<engine::Image>();
  toggles[0]->SetGraphic(mark);
  EXPECT_EQ(mark->GetColor().a, 0.0f);
  toggles[1]->GetGameObject()->SetActive(false);
  toggles[1]->SetIsOn(true);  // outside the group while inactive
  toggles[0]->SetIsOn(true);
  EXPECT_EQ(mark->GetColor().a, 1.0f);
  EXPECT_TRUE(toggles[1]->IsOn());
  EXPECT_EQ(group->GetToggles().size(), 2u);
  // Back in the group; a destroyed toggle leaves it.
  toggles[1]->GetGameObject()->SetActive(true);
  toggles[2]->SetIsOn(true);
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(mark->GetColor().a, 0.0f);
  engine::Object::DestroyImmediate(toggles[2]->GetGameObject());
  EXPECT_EQ(group->GetToggles().size(), 2u);
  EXPECT_FALSE(group->AnyTogglesOn());
}

TEST_F(EngineToggleTest, ScrollBarValueAndSizeStayWithinZeroAndOne) {
  const struct {
    float in;
    float out;
  } cases[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::nanf(""), 0.0f}, {INFINITY, 1.0f}};
  auto* bar = GameObject::Create("bar")->AddComponent<engine::Scrollbar>();
  for (const auto& c : cases) {
    bar->SetSize(c.in);
    EXPECT_EQ(bar->GetSize(), c.out) << c.in;
    bar->SetValue(c.in);
    EXPECT_EQ(bar->GetValue(), c.out) << c.in;
  }
}

}  // namespace
