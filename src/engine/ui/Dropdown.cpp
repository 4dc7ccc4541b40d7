/*
 * Keeps the chosen index within the option list: each setter passes it through Clamp, and only
 * SetValue tells the listeners.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

namespace engine {

int Dropdown::Clamp(int value) const {
  // Without options the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (m_options.empty()) return 0;
  return std::clamp(value, 0, static_cast<int>(m_options.size()) - 1);
}

void Dropdown::SetOptions(std::vector<std::string> options) {
  m_options = std::move(options);
  m_value = Clamp(m_value);
}

void Dropdown::SetValue(int value) {
  const int clamped = Clamp(value);
  // Compared after clamping: with 3 options and value 2, SetValue(9) becomes 2 and raises nothing.
  if (clamped == m_value) return;
  m_value = clamped;
  m_onValueChanged.Invoke(m_value);
}

void Dropdown::SetValueWithoutNotify(int value) { m_value = Clamp(value); }

}  // namespace engine
