#pragma once
// A button with a long press: holding it longer than m_delay calls the long-press action once per
// hold; releasing it calls the up action (also when the component is switched off while held, not
// when the pointer leaves). The click the engine sends on a release over the button still comes.

#include <functional>

#include "ui/UIButton.h"

namespace kx {

class UIButtonPress : public UIButton {
  KX_COMPONENT(UIButtonPress)

  using Action = std::function<void()>;

  UIButtonPress() = default;
  // A copy has no actions: they belong to whoever set them.
  UIButtonPress(const UIButtonPress& other) : UIButton(other), m_longPress(other.m_longPress), m_delay(other.m_delay) {}

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerExit(engine::PointerEventData& eventData) override;
  void Update() override;
  void OnDisable() override;

  // Also switches the long press on.
  void SetOnLongPressAction(Action action);
  void SetOnUpAction(Action action) { m_onUpAction = std::move(action); }
  bool IsDown() const { return m_isDown; }

  static void Register();

  bool m_longPress = true;
  Action m_onLongPressAction;
  bool m_isLoginPress = false;
  Action m_onUpAction;
  float m_delay = 0.5f;
  bool m_isDown = false;
  double m_lastIsDownTime = 0.0;
};

}  // namespace kx
