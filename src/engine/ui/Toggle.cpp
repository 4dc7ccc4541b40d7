/*
 * Switches toggles, keeps their groups consistent and clamps scroll bar values. Each change of a
 * toggle's state goes through Toggle::Set, which stores the flag, lets the group turn the others
 * off, then updates the check mark and runs the listeners. The group turns the others off through
 * their own Set, so these calls nest. Toggles register when enabled and unregister when disabled.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {

Toggle::Toggle() = default;
// Copying the group reference does not register the copy; OnEnable does.
Toggle::Toggle(const Toggle& other)
    : Selectable(other), m_isOn(other.m_isOn), m_group(other.m_group), m_graphic(other.m_graphic) {}
Toggle::~Toggle() = default;

void Toggle::SetGroup(ToggleGroup* group) {
  if (ToggleGroup* old = m_group.Get(); old != nullptr && old != group) old->UnregisterToggle(this);
  m_group = group;
  // An inactive toggle registers later, in OnEnable. One that joins while on turns the others off.
  if (group != nullptr && IsActiveAndEnabled()) {
    group->RegisterToggle(this);
    if (m_isOn) group->NotifyToggleOn(this);
  }
}

void Toggle::SetGraphic(Graphic* graphic) {
  m_graphic = graphic;
  ShowCheckMark();
}

void Toggle::Set(bool on, bool sendCallback) {
  if (m_isOn == on) return;
  // Stored before the group is told: as A turns on, B is set off and asks AnyTogglesOn, which must
  // already find A, or B would turn itself back on.
  m_isOn = on;
  ToggleGroup* group = m_group.Get();
  if (group != nullptr && group->IsActiveAndEnabled() && IsActiveAndEnabled()) {
    // A group keeps one toggle on unless it allows none.
    if (m_isOn || (!group->AnyTogglesOn() && !group->GetAllowSwitchOff())) {
      m_isOn = true;
      group->NotifyToggleOn(this, sendCallback);
    }
  }
  ShowCheckMark();
  if (sendCallback) m_onValueChanged.Invoke(m_isOn);
}

void Toggle::ShowCheckMark() {
  if (Graphic* mark = m_graphic.Get()) {
    Color c = mark->GetColor();
    // Just the alpha changes, so the mark keeps its colour.
    c.a = m_isOn ? 1.0f : 0.0f;
    mark->SetColor(c);
  }
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerEventData::InputButton::Left || !IsUsable()) return;
  SetIsOn(!m_isOn);
}

void Toggle::OnSubmit(BaseEventData& /*eventData*/) {
  if (IsUsable()) SetIsOn(!m_isOn);
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* group = m_group.Get()) group->RegisterToggle(this);
  ShowCheckMark();
}

void Toggle::OnDisable() {
  if (ToggleGroup* group = m_group.Get()) group->UnregisterToggle(this);
  Selectable::OnDisable();
}

void Toggle::RemapReferences(const ObjectRemap& remap) {
  Selectable::RemapReferences(remap);
  remap.Apply(m_group);
  remap.Apply(m_graphic);
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  if (toggle == nullptr) return;
  // SetGroup and OnEnable can both register the same toggle; it is listed once.
  for (const Ref<Toggle>& t : m_toggles) {
    if (t.Get() == toggle) return;
  }
  m_toggles.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  // Also clears out references to toggles that no longer exist.
  std::erase_if(m_toggles, [toggle](const Ref<Toggle>& t) { return t.Get() == toggle || t.Get() == nullptr; });
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool sendCallback) {
  // Walks a separate list, because listeners may register or unregister toggles and so change
  // m_toggles during the loop.
  for (Toggle* other : GetToggles()) {
    if (other == toggle) continue;
    if (sendCallback) {
      other->SetIsOn(false);
    } else {
      other->SetIsOnWithoutNotify(false);
    }
  }
}

bool ToggleGroup::AnyTogglesOn() const {
  for (Toggle* t : GetToggles()) {
    if (t->IsOn()) return true;
  }
  return false;
}

std::vector<Toggle*> ToggleGroup::GetToggles() const {
  std::vector<Toggle*> live;
  for (const Ref<Toggle>& t : m_toggles) {
    if (Toggle* toggle = t.Get()) live.push_back(toggle);
  }
  return live;
}

namespace {
// clamp would let not a number through, as its comparisons are all false.
float Unit(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void Scrollbar::SetValue(float value) {
  const float v = Unit(value);
  // Compared after clamping: setting 1.5 on a bar already at 1 raises no event.
  if (v == m_value) return;
  m_value = v;
  m_onValueChanged.Invoke(m_value);
}

void Scrollbar::SetSize(float size) { m_size = Unit(size); }

}  // namespace engine
