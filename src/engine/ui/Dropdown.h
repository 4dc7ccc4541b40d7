#pragma once
// A drop-down list: a selectable holding option texts and the index of the chosen one. Headless,
// the list it would open is not drawn; the choice changes through SetValue (the list's items, a
// script, a test), which clamps it to the options and raises onValueChanged with the new index
// when it changed.

#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Dropdown : public Selectable {
  KX_COMPONENT(Dropdown)

  using DropdownEvent = BasicUIEvent<int>;

  Dropdown() = default;
  // A copy starts without listeners: callbacks belong to whoever added them.
  Dropdown(const Dropdown& other) : Selectable(other), m_options(other.m_options), m_value(other.m_value) {}

  const std::vector<std::string>& GetOptions() const { return m_options; }
  // The value is clamped to the new options, without a change event.
  void SetOptions(std::vector<std::string> options);
  int GetValue() const { return m_value; }
  void SetValue(int value);
  // Sets the value without raising the change event.
  void SetValueWithoutNotify(int value);
  DropdownEvent& GetOnValueChanged() { return m_onValueChanged; }

 private:
  int Clamp(int value) const;

  std::vector<std::string> m_options;
  int m_value = 0;
  DropdownEvent m_onValueChanged;
};

}  // namespace engine
