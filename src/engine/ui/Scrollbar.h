#pragma once
// A scroll bar: its value (the handle's place) and size (the handle's length), each in [0, 1].

#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Scrollbar : public Selectable {
  KX_COMPONENT(Scrollbar)

  Scrollbar() = default;
  // A copy starts with no listeners.
  Scrollbar(const Scrollbar& other) : Selectable(other), m_value(other.m_value), m_size(other.m_size) {}

  float GetValue() const { return m_value; }
  // Clamped to [0, 1]; the change event reports a new value. Not a number is taken as 0.
  void SetValue(float value);
  float GetSize() const { return m_size; }
  // Clamped to [0, 1]; not a number is taken as 0.
  void SetSize(float size);
  BasicUIEvent<float>& GetOnValueChanged() { return m_onValueChanged; }

 private:
  float m_value = 0.0f;
  float m_size = 0.2f;
  BasicUIEvent<float> m_onValueChanged;
};

}  // namespace engine
