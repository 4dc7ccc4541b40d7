/*
 * Funnels clicks, submits and direct calls into one state change, in Set, and shows the result. A
 * left click passes the disabled check, the sound, the group's veto and InternalToggle before it
 * reaches Set. Set writes the state, lets the group switch the others off, then updates the look
 * and calls the listeners. Disabling leaves m_Group as it is, so a toggle enabled again returns to
 * its group.
 */
#include "ui/UIToggle.h"

#include <cmath>

#include "audio/SoundKitManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Image.h"
#include "native/tween/DOVirtual.h"
#include "native/tween/TransformTweens.h"
#include "ui/UIToggleGroup.h"

namespace kx {

namespace tw = native::tween;
using engine::PointerEventData;

namespace {
constexpr float kPressSeconds = 0.05f;
constexpr float kFadeSeconds = 0.1f;
}  // namespace

UIToggle::UIToggle() = default;

// m_fade is left out: it belongs to the source, and the copy's destructor would kill it.
UIToggle::UIToggle(const UIToggle& other)
    : engine::Selectable(other),
      m_selectedSprite(other.m_selectedSprite),
      m_unSelectedSprite(other.m_unSelectedSprite),
      m_selectedText(other.m_selectedText),
      m_unSelectedText(other.m_unSelectedText),
      toggleTransition(other.toggleTransition),
      graphic(other.graphic),
      disable(other.disable),
      m_customClickID(other.m_customClickID),
      m_defaultScale(other.m_defaultScale),
      m_scaleAnimation(other.m_scaleAnimation),
      m_clickScale(other.m_clickScale),
      m_easeType(other.m_easeType),
      m_Group(other.m_Group),
      m_IsOn(other.m_IsOn) {}

UIToggle::~UIToggle() {
  if (m_fade) m_fade->Kill();
}

void UIToggle::RemapReferences(const engine::ObjectRemap& remap) {
  engine::Selectable::RemapReferences(remap);
  remap.Apply(m_selectedText);
  remap.Apply(m_unSelectedText);
  remap.Apply(graphic);
  remap.Apply(m_Group);
}

void UIToggle::Set(bool value, bool sendCallback) {
  if (m_IsOn == value) return;
  // Written before the group is told, because AnyTogglesOn reads it. With A on and B clicked, B is
  // already on when the group calls A.Set(false), so A stays off. With A itself clicked, no toggle
  // is on, so A goes back on and its listeners get true.
  m_IsOn = value;
  if (UIToggleGroup* group = m_Group.Get(); group != nullptr && IsActiveAndEnabled()) {
    // A group never loses its last toggle that is on: switching that one off switches it back on.
    if (m_IsOn || !group->AnyTogglesOn()) {
      m_IsOn = true;
      group->NotifyToggleOn(this);
    }
  }
  PlayEffect(toggleTransition == ToggleTransition::None);
  if (sendCallback) onValueChanged.Invoke(m_IsOn);
}

void UIToggle::FadeCheck(float alpha, bool instant) {
  engine::Graphic* check = graphic.Get();
  if (check == nullptr) return;
  // A running fade would go on writing its own alpha, so it is ended first. The new one starts
  // from the alpha reached: cut off at 0.4, it runs from 0.4 to its target in the full 0.1 s.
  if (m_fade) {
    m_fade->Kill();
    m_fade.reset();
  }
  const float from = check->GetCanvasRendererColor().a;
  if (instant || from == alpha) {
    check->CrossFadeAlpha(alpha, 0.0f, true);
    return;
  }
  // The tween can outlive the graphic, so its callback holds a Ref and checks it on each step.
  engine::Ref<engine::Graphic> target(check);
  auto fade = tw::DOVirtual::Float(from, alpha, kFadeSeconds, [target](float a) {
    if (engine::Graphic* g = target.Get()) g->CrossFadeAlpha(a, 0.0f, true);
  });
  // Real time: the check still fades while the game is paused by its time scale.
  fade->SetUpdate(true).SetEase(tw::Ease::Linear).SetTarget(static_cast<const engine::Object*>(check));
  m_fade = fade;
}

void UIToggle::PlayEffect(bool instant) {
  if (engine::Image* image = GetImage()) {
    // A toggle that is on but has no selected sprite shows the unselected one; if that is missing
    // too, the image keeps what it has.
    if (m_IsOn && m_selectedSprite) {
      image->SetSprite(m_selectedSprite.Get());
    } else if (m_unSelectedSprite) {
      image->SetSprite(m_unSelectedSprite.Get());
    }
  }
  if (engine::Text* text = m_selectedText.Get()) text->GetGameObject()->SetActive(m_IsOn);
  if (engine::Text* text = m_unSelectedText.Get()) text->GetGameObject()->SetActive(!m_IsOn);
  FadeCheck(m_IsOn ? 1.0f : 0.0f, instant);
}

void UIToggle::PlayClickSound() {
  if (m_customClickID != 0) SoundKitManager::PlayAudio(m_customClickID, GetGameObject());
}

void UIToggle::InternalToggle() {
  if (!IsActiveAndEnabled() || !IsInteractable()) return;
  Set(!m_IsOn, true);
}

void UIToggle::OnPointerClick(PointerEventData& eventData) {
  // Checked before the button, so a click with any button is reported here.
  if (disable) {
    onDisableClick.Invoke();
    return;
  }
  if (eventData.button != PointerEventData::InputButton::Left) return;
  // Only switching on sounds.
  if (!m_IsOn) PlayClickSound();
  if (UIToggleGroup* group = m_Group.Get(); group != nullptr && !group->OnToggleClickCheck(this)) return;
  InternalToggle();
}

void UIToggle::OnSubmit(engine::BaseEventData& /*eventData*/) { InternalToggle(); }

bool UIToggle::Accepts(const PointerEventData& eventData) const {
  return eventData.button == PointerEventData::InputButton::Left && IsActiveAndEnabled() && IsInteractable();
}

void UIToggle::OnPointerDown(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  if (m_scaleAnimation) {
    // The target comes from m_defaultScale, not from the current scale, so quick presses do not
    // add up: 1 * 0.95 is 0.95 each time.
    tw::DOScale(GetTransform(), m_defaultScale * m_clickScale, kPressSeconds)->SetEase(m_easeType);
  }
  engine::Selectable::OnPointerDown(eventData);
}

void UIToggle::OnPointerUp(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  if (m_scaleAnimation) {
    // Ends the press tween where it stands, so that two tweens do not pull at the scale.
    tw::DOKill(GetTransform(), false);
    tw::DOScale(GetTransform(), m_defaultScale, kPressSeconds)->SetEase(m_easeType);
  }
  engine::Selectable::OnPointerUp(eventData);
}

void UIToggle::OnPointerExit(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  if (m_scaleAnimation) {
    tw::DOKill(GetTransform(), false);
    tw::DOScale(GetTransform(), m_defaultScale, kPressSeconds)->SetEase(m_easeType);
  }
  engine::Selectable::OnPointerExit(eventData);
}

void UIToggle::OnDidApplyAnimationProperties() {
  engine::Graphic* check = graphic.Get();
  if (check == nullptr) return;
  const bool shown = std::fabs(check->GetCanvasRendererColor().a) >= 0.001f;
  if (m_IsOn == shown) return;
  // Set ignores a state it already has, so m_IsOn first takes the opposite one. Example: on, with
  // alpha 0: m_IsOn becomes false, then Set(true) switches it on again, redraws the check and
  // calls the listeners.
  m_IsOn = shown;
  Set(!shown, true);
}

void UIToggle::SetToggleGroup(UIToggleGroup* newGroup, bool setMemberValue) {
  UIToggleGroup* oldGroup = m_Group.Get();
  if (oldGroup != nullptr) oldGroup->UnregisterToggle(this);
  if (setMemberValue) m_Group = newGroup;
  // Registration has to come before NotifyToggleOn, which throws for a toggle outside the list.
  // With setMemberValue false m_Group is unchanged, so a toggle that still counts as active and
  // enabled registers again here.
  if (UIToggleGroup* group = m_Group.Get(); group != nullptr && IsActiveAndEnabled()) group->RegisterToggle(this);
  if (newGroup != nullptr && newGroup != oldGroup && m_IsOn && IsActiveAndEnabled()) newGroup->NotifyToggleOn(this);
}

void UIToggle::SetGroup(UIToggleGroup* group) {
  SetToggleGroup(group, true);
  PlayEffect(true);
}

void UIToggle::OnEnable() {
  engine::Selectable::OnEnable();
  SetToggleGroup(m_Group.Get(), false);
  PlayEffect(true);
}

void UIToggle::Start() {
  // Replaces a copied value: the scale at this moment is the one a release returns to.
  m_defaultScale = GetTransform()->GetLocalScale();
  PlayEffect(true);
}

void UIToggle::OnDisable() {
  SetToggleGroup(nullptr, false);
  engine::Selectable::OnDisable();
}

void UIToggle::Register() {
  auto b = engine::ComponentRegistry::Register<UIToggle>();
  b.Inherit("Selectable")
      .Field("m_selectedSprite", &UIToggle::m_selectedSprite)
      .Field("m_unSelectedSprite", &UIToggle::m_unSelectedSprite)
      .Field("m_selectedText", &UIToggle::m_selectedText)
      .Field("m_unSelectedText", &UIToggle::m_unSelectedText)
      .Field("toggleTransition", &UIToggle::toggleTransition)
      .Field("graphic", &UIToggle::graphic)
      .Field("disable", &UIToggle::disable)
      .Field("m_customClickID", &UIToggle::m_customClickID)
      .Field("m_scaleAnimation", &UIToggle::m_scaleAnimation)
      .Field("m_clickScale", &UIToggle::m_clickScale)
      .Field("m_easeType", &UIToggle::m_easeType)
      .Field("m_Group", &UIToggle::m_Group)
      .Field("m_IsOn", &UIToggle::m_IsOn);
}

}  // namespace kx
