#pragma once
// Keeps its toggles mutually exclusive: the toggles register themselves while enabled.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"

namespace engine {

class Toggle;

class ToggleGroup : public ScriptComponent {
  KX_COMPONENT(ToggleGroup)

  ToggleGroup() = default;
  // A copy starts empty: its toggles register themselves.
  ToggleGroup(const ToggleGroup& other) : ScriptComponent(other), m_allowSwitchOff(other.m_allowSwitchOff) {}

  bool GetAllowSwitchOff() const { return m_allowSwitchOff; }
  void SetAllowSwitchOff(bool allow) { m_allowSwitchOff = allow; }

  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  // Turns every other toggle of the group off (with their change events when sendCallback).
  void NotifyToggleOn(Toggle* toggle, bool sendCallback = true);
  bool AnyTogglesOn() const;
  // The registered toggles that still exist, in registration order.
  std::vector<Toggle*> GetToggles() const;

 private:
  bool m_allowSwitchOff = false;
  std::vector<Ref<Toggle>> m_toggles;
};

}  // namespace engine
