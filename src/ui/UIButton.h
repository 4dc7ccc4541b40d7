#pragma once
// The screens' button: the engine's button with a press animation (the local scale eases to
// m_clickScale of its rest scale in 0.05 s on a press and back on release or exit), a click sound
// through the sound manager, a disabled state in which clicks go to m_onDisableClick instead of the
// click event (the button still animates and sounds), a frozen state that ignores pointer input,
// an optional pass-through of down, up and click to the object below, and the tutorial guide's
// button-event hook.
//
// Only the left pointer button counts, and only on an active, interactable button. The rest scale
// is taken at wake-up, so a template that scales the button does it before then.

#include <cstdint>
#include <string>

#include "engine/math/Vector3.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UIEvent.h"
#include "native/tween/Easing.h"
#include "ui/PassEvent.h"

namespace kx {

class UIButton : public engine::Button {
  KX_COMPONENT(UIButton)

  UIButton();
  // A copy starts without listeners, as the engine's button does.
  UIButton(const UIButton& other);
  ~UIButton() override;

  // Hands the name to the tutorial guide's button-event handler when one is set.
  void SendGuideEvent(const std::string& name);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerExit(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnSubmit(engine::BaseEventData& eventData) override;

  // The click of an active, interactable button: the sound, then m_onDisableClick when disabled,
  // else the click event.
  void Press();
  void PlayClickSound();
  // Hands the event to the object below this one (see PassEvent.h).
  template <class T>
  bool PassEvent(engine::PointerEventData& eventData, engine::ExecuteEvents::EventFunction<T> functor);
  void SetGrayObjects(bool /*gray*/) {}

  // Reads true while frozen too.
  bool GetDisable() const { return m_disable; }
  void SetDisable(bool value) { m_disable = value; }
  // Frozen: disabled and not interactable; unfreezing restores both.
  void SetFreeze(bool value);
  bool GetScaleAnimation() const { return m_scaleAnimation; }
  void SetScaleAnimation(bool value) { m_scaleAnimation = value; }
  float GetClickScale() const { return m_clickScale; }
  void SetClickScale(float value) { m_clickScale = value; }
  bool GetIsPassEvent() const { return m_isPassEvent; }
  void SetIsPassEvent(bool value) { m_isPassEvent = value; }
  std::int32_t GetCustomClickID() const { return m_customClickID; }
  void SetCustomClickID(std::int32_t value) { m_customClickID = value; }
  engine::UIEvent& GetOnDisableClick() { return m_onDisableClick; }

  void Awake() override;
  void OnDestroy() override;

  static void Register();

  // Template fields.
  engine::Vector3 m_defaultScale{1.0f, 1.0f, 1.0f};
  bool m_scaleAnimation = true;
  float m_clickScale = 0.95f;
  native::tween::Ease m_easeType = native::tween::Ease::Linear;
  bool m_isPassEvent = false;
  bool m_disable = false;
  engine::UIEvent m_onDisableClick;
  std::int32_t m_customClickID = 0;

 protected:
  // The primary button on an active, interactable button.
  bool Accepts(const engine::PointerEventData& eventData) const;
  void ScaleDown();
  void ScaleBack();
  // The button's down and up handling, with the pass-through only when `pass`.
  void HandleDown(engine::PointerEventData& eventData, bool pass);
  void HandleUp(engine::PointerEventData& eventData, bool pass);
  void HandleExit(engine::PointerEventData& eventData);
  void DoStateTransition(engine::SelectionState state, bool instant) override;
};

template <class T>
bool UIButton::PassEvent(engine::PointerEventData& eventData, engine::ExecuteEvents::EventFunction<T> functor) {
  return kx::PassEvent<T>(eventData, GetGameObject(), GetGameObject(), functor) != nullptr;
}

}  // namespace kx
