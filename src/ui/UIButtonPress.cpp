/*
 * Adds hold timing to the button: pointer down stores the start time, Update compares it with the
 * clock, and up, exit or disabling ends the hold. m_isLoginPress marks that the current hold has
 * already fired, which keeps Update from calling the action again every frame.
 */
#include "ui/UIButtonPress.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"

namespace kx {

void UIButtonPress::SetOnLongPressAction(Action action) {
  m_onLongPressAction = std::move(action);
  m_longPress = true;
}

void UIButtonPress::OnPointerDown(engine::PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  HandleDown(eventData, true);
  m_isDown = true;
  m_lastIsDownTime = engine::Time::GetTime();
}

void UIButtonPress::OnPointerUp(engine::PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  HandleUp(eventData, true);
  // Cleared before the action: the script may press again or switch the button off.
  m_isDown = false;
  m_isLoginPress = false;
  // The action is called through a copy, so it may replace m_onUpAction while it runs.
  const Action up = m_onUpAction;
  if (up) up();
}

void UIButtonPress::OnPointerExit(engine::PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  HandleExit(eventData);
  m_isDown = false;
  m_isLoginPress = false;
}

void UIButtonPress::Update() {
  if (!m_longPress || !m_isDown || m_isLoginPress) return;
  // With a delay of 0.5, a press at 10.0 fires on the first frame later than 10.5.
  if (engine::Time::GetTime() - m_lastIsDownTime <= m_delay) return;
  m_isLoginPress = true;
  const Action longPress = m_onLongPressAction;
  if (longPress) longPress();
}

void UIButtonPress::OnDisable() {
  UIButton::OnDisable();
  // Read before the reset below, so the up action runs only when a hold was really cut short.
  const bool wasDown = m_isDown;
  m_isDown = false;
  m_isLoginPress = false;
  const Action up = m_onUpAction;
  if (wasDown && up) up();
}

void UIButtonPress::Register() {
  engine::ComponentRegistry::Register<UIButtonPress>()
      .Inherit("UIButton")
      .Field("m_longPress", &UIButtonPress::m_longPress)
      .Field("m_delay", &UIButtonPress::m_delay);
}

}  // namespace kx
