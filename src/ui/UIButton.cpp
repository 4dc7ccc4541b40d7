/*
 * Turns pointer events into a scale tween, a sound and one of two click events. Down, up and exit
 * are filtered by Accepts and then run through the Handle methods, which a derived class can call
 * to add its own steps around them. A click goes through Press instead, which makes its own
 * checks. Both tweens start from the rest scale stored in Awake, so Awake has to run before the
 * first press.
 */
#include "ui/UIButton.h"

#include "audio/SoundKitManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Transform.h"
#include "native/tween/TransformTweens.h"
#include "ui/Guide.h"

namespace kx {

namespace tw = native::tween;
using engine::ExecuteEvents;
using engine::PointerEventData;

namespace {
constexpr float kPressSeconds = 0.05f;
}

UIButton::UIButton() = default;

// m_onDisableClick is not in the list, so a copy gets an empty event. A new setting has to be
// added here, or copies fall back to its default.
UIButton::UIButton(const UIButton& other)
    : engine::Button(other),
      m_defaultScale(other.m_defaultScale),
      m_scaleAnimation(other.m_scaleAnimation),
      m_clickScale(other.m_clickScale),
      m_easeType(other.m_easeType),
      m_isPassEvent(other.m_isPassEvent),
      m_disable(other.m_disable),
      m_customClickID(other.m_customClickID) {}

UIButton::~UIButton() = default;

void UIButton::Awake() {
  engine::Button::Awake();
  // Both tweens aim at values derived from this one, so a scale set later is overwritten by the
  // next animated press.
  m_defaultScale = GetTransform()->GetLocalScale();
}

void UIButton::OnDestroy() {
  GetOnClick().RemoveAllListeners();
  engine::Button::OnDestroy();
}

void UIButton::SendGuideEvent(const std::string& name) {
  // A copy: the handler may replace itself.
  const Guide::ActionBtnEvent handler = Guide::_btnEvent;
  if (handler) handler(name);
}

bool UIButton::Accepts(const PointerEventData& eventData) const {
  return eventData.button == PointerEventData::InputButton::Left && IsActiveAndEnabled() && IsInteractable();
}

void UIButton::ScaleDown() {
  if (!m_scaleAnimation) return;
  // The target comes from the rest scale, not the current one, so quick repeated presses don't
  // shrink the button further: a rest scale of 2 with a click scale of 0.95 gives 1.9 each time.
  tw::DOScale(GetTransform(), m_defaultScale * m_clickScale, kPressSeconds)->SetEase(m_easeType);
}

void UIButton::ScaleBack() {
  if (!m_scaleAnimation) return;
  // A short tap can end while the press tween is still running; it is killed first so that two
  // tweens don't pull at the same scale.
  tw::DOKill(GetTransform(), false);
  tw::DOScale(GetTransform(), m_defaultScale, kPressSeconds)->SetEase(m_easeType);
}

void UIButton::HandleDown(PointerEventData& eventData, bool pass) {
  ScaleDown();
  // The button handles the press itself before the object below hears of it.
  engine::Button::OnPointerDown(eventData);
  if (pass && m_isPassEvent) PassEvent<engine::IPointerDownHandler>(eventData, &ExecuteEvents::pointerDownHandler);
}

void UIButton::HandleUp(PointerEventData& eventData, bool pass) {
  ScaleBack();
  engine::Button::OnPointerUp(eventData);
  if (pass && m_isPassEvent) PassEvent<engine::IPointerUpHandler>(eventData, &ExecuteEvents::pointerUpHandler);
}

// Exit has no pass-through, unlike down, up and click.
void UIButton::HandleExit(PointerEventData& eventData) {
  ScaleBack();
  engine::Button::OnPointerExit(eventData);
}

void UIButton::OnPointerDown(PointerEventData& eventData) {
  if (Accepts(eventData)) HandleDown(eventData, true);
}

void UIButton::OnPointerUp(PointerEventData& eventData) {
  if (Accepts(eventData)) HandleUp(eventData, true);
}

void UIButton::OnPointerExit(PointerEventData& eventData) {
  if (Accepts(eventData)) HandleExit(eventData);
}

void UIButton::OnPointerClick(PointerEventData& eventData) {
  // Accepts is not used here, because it would also stop the pass-through of a button that is not
  // interactable.
  if (eventData.button != PointerEventData::InputButton::Left) return;
  Press();
  // A click listener may have destroyed the button.
  if (!IsAlive(this)) return;
  // Also when Press did nothing: a frozen button still lets the click through.
  if (m_isPassEvent) PassEvent<engine::IPointerClickHandler>(eventData, &ExecuteEvents::pointerClickHandler);
}

void UIButton::OnSubmit(engine::BaseEventData& eventData) { engine::Button::OnSubmit(eventData); }

// With only m_disable set the button is still interactable and reaches the disabled event; a
// frozen one returns at the first check, without a sound. Listeners may destroy the button, so no
// member is used after the Invoke calls.
void UIButton::Press() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  PlayClickSound();
  if (m_disable) {
    m_onDisableClick.Invoke();
  } else {
    GetOnClick().Invoke();
  }
}

void UIButton::PlayClickSound() {
  // An ID of 0 means no sound.
  if (m_customClickID != 0) SoundKitManager::PlayAudio(m_customClickID, GetGameObject());
}

// Freezing shares m_disable with SetDisable, so unfreezing also clears a disabled state set there.
void UIButton::SetFreeze(bool value) {
  m_disable = value;
  SetInteractable(!value);
}

void UIButton::DoStateTransition(engine::SelectionState state, bool instant) {
  engine::Button::DoStateTransition(state, instant);
}

void UIButton::Register() {
  engine::ComponentRegistry::Register<UIButton>()
      .Inherit("Button")
      .Field("m_scaleAnimation", &UIButton::m_scaleAnimation)
      .Field("m_clickScale", &UIButton::m_clickScale)
      .Field("m_easeType", &UIButton::m_easeType)
      .Field("m_isPassEvent", &UIButton::m_isPassEvent)
      .Field("m_disable", &UIButton::m_disable)
      .Field("m_customClickID", &UIButton::m_customClickID);
}

}  // namespace kx
