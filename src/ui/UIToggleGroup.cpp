/*
 * Holds the list of toggles that exclude each other and runs two script callbacks over it.
 * UIToggle drives it: it registers when enabled, asks OnToggleClickCheck before a click counts,
 * and calls NotifyToggleOn once its own state is on. NotifyToggleOn calls back into Set on the
 * others, which consult AnyTogglesOn, so the toggle passed in must already be on.
 */
#include "ui/UIToggleGroup.h"

#include <string>

#include "core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "ui/UIToggle.h"

namespace kx {

namespace {
std::string TextOf(const engine::Component* c) {
  if (c == nullptr) return "null";
  return c->GetGameObject()->GetName() + " (" + std::string(c->GetClassName()) + ")";
}
}  // namespace

void UIToggleGroup::RegisterToggleGroupCallBack(Lua_ToggleGroupChangeValueCallback callback) {
  toggleGroupChangeValueCallback = std::move(callback);
}

void UIToggleGroup::RegisterToggleOnClickCheck(Lua_ToggleOnClickCheck check) { toggleOnClickCheck = std::move(check); }

int UIToggleGroup::IndexOf(const UIToggle* toggle) const {
  if (toggle == nullptr) return -1;
  for (std::size_t i = 0; i < m_Toggles.size(); ++i) {
    if (m_Toggles[i].Get() == toggle) return static_cast<int>(i);
  }
  return -1;
}

UIToggle* UIToggleGroup::GetUIToggle(int index) const {
  // Covers the -1 of ActiveTogglesIndex, so GetSelectedUIToggle gives null when no toggle is on.
  if (index < 0 || index >= static_cast<int>(m_Toggles.size())) return nullptr;
  return m_Toggles[static_cast<std::size_t>(index)].Get();
}

UIToggle* UIToggleGroup::GetSelectedUIToggle() const { return GetUIToggle(ActiveTogglesIndex()); }

void UIToggleGroup::ValidateToggleIsInGroup(UIToggle* toggle) const {
  if (toggle == nullptr || IndexOf(toggle) < 0) {
    throw ArgumentException("UIToggle " + TextOf(toggle) + " is not part of UIToggleGroup " + TextOf(this));
  }
}

void UIToggleGroup::NotifyToggleOn(UIToggle* toggle) {
  ValidateToggleIsInGroup(toggle);
  // A snapshot: the callbacks run scripts, which may move toggles in and out of the group.
  const std::vector<engine::Ref<UIToggle>> toggles = m_Toggles;
  // One pass in list order: with A, B, C and B coming on, A is switched off first, then the
  // callback gets (1, B), then C is switched off. A toggle that is already off returns from Set at
  // once.
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    UIToggle* other = toggles[i].Get();
    if (other == nullptr) continue;
    if (other == toggle) {
      // Copied because the script may replace or clear the stored callback while it runs.
      const Lua_ToggleGroupChangeValueCallback callback = toggleGroupChangeValueCallback;
      if (callback) callback(static_cast<int>(i), toggle);
    } else {
      other->Set(false, true);
    }
  }
}

void UIToggleGroup::UnregisterToggle(UIToggle* toggle) {
  const int index = IndexOf(toggle);
  // Later toggles move down by one, so an index holds only until the list next changes.
  if (index >= 0) m_Toggles.erase(m_Toggles.begin() + index);
}

void UIToggleGroup::RegisterToggle(UIToggle* toggle) {
  // A second registration is ignored, so a toggle has one index.
  if (toggle != nullptr && IndexOf(toggle) < 0) m_Toggles.emplace_back(toggle);
}

bool UIToggleGroup::OnToggleClickCheck(UIToggle* toggle) {
  const int index = IndexOf(toggle);
  const Lua_ToggleOnClickCheck check = toggleOnClickCheck;
  if (!check || index < 0) return true;
  return check(index, toggle);
}

bool UIToggleGroup::AnyTogglesOn() const {
  for (const auto& t : m_Toggles) {
    if (t && t->GetIsOn()) return true;
  }
  return false;
}

std::vector<UIToggle*> UIToggleGroup::ActiveToggles() const {
  std::vector<UIToggle*> on;
  for (const auto& t : m_Toggles) {
    if (t && t->GetIsOn()) on.push_back(t.Get());
  }
  return on;
}

int UIToggleGroup::ActiveTogglesIndex() const {
  for (std::size_t i = 0; i < m_Toggles.size(); ++i) {
    if (m_Toggles[i] && m_Toggles[i]->GetIsOn()) return static_cast<int>(i);
  }
  return -1;
}

void UIToggleGroup::OnDestroy() { toggleGroupChangeValueCallback = nullptr; }

void UIToggleGroup::Register() { engine::ComponentRegistry::Register<UIToggleGroup>(); }

}  // namespace kx
