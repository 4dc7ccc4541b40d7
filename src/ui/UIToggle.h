#pragma once
// The screens' on/off widget: a selectable with its own on state, a check graphic whose alpha
// follows the state (faded over 0.1 s of real time, or at once), optional sprites and texts for the
// two looks, the button's press animation and click sound (on switching on only), and a disabled
// state whose clicks go to onDisableClick and change nothing. In a group, the group keeps one
// toggle on and may veto a click (after its sound).

#include <cstdint>
#include <memory>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "native/tween/Easing.h"
#include "native/tween/Tween.h"

namespace kx {

class UIToggleGroup;

class UIToggle : public engine::Selectable, public engine::IPointerClickHandler, public engine::ISubmitHandler {
  KX_COMPONENT(UIToggle)

  enum class ToggleTransition { None = 0, Fade = 1 };
  using ToggleEvent = engine::BasicUIEvent<bool>;

  UIToggle();
  // A copy has no listeners and belongs to no group until it is enabled in the copied hierarchy.
  UIToggle(const UIToggle& other);
  ~UIToggle() override;

  bool GetIsOn() const { return m_IsOn; }
  // With the value-change callbacks.
  void SetIsOn(bool value) { Set(value, true); }
  void Set(bool value) { Set(value, true); }
  void Set(bool value, bool sendCallback);

  UIToggleGroup* GetGroup() const { return m_Group.Get(); }
  // Moves the toggle to the group (or out of any) and shows its look at once.
  void SetGroup(UIToggleGroup* group);
  void SetToggleGroup(UIToggleGroup* newGroup, bool setMemberValue);

  ToggleTransition GetToggleTransition() const { return toggleTransition; }
  void SetToggleTransition(ToggleTransition value) { toggleTransition = value; }
  engine::Graphic* GetGraphic() const { return graphic.Get(); }
  void SetGraphic(engine::Graphic* value) { graphic = value; }
  bool GetDisable() const { return disable; }
  void SetDisable(bool value) { disable = value; }
  std::int32_t GetCustomClickID() const { return m_customClickID; }
  void SetCustomClickID(std::int32_t value) { m_customClickID = value; }
  bool GetScaleAnimation() const { return m_scaleAnimation; }
  void SetScaleAnimation(bool value) { m_scaleAnimation = value; }
  float GetClickScale() const { return m_clickScale; }
  void SetClickScale(float value) { m_clickScale = value; }

  // Shows the look of the state: sprites, texts, and the check graphic's alpha.
  void PlayEffect(bool instant);
  void InternalToggle();
  void PlayClickSound();

  // The canvas element's hooks; nothing to do.
  void Rebuild(int /*executing*/) {}
  void LayoutComplete() {}
  void GraphicUpdateComplete() {}

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerExit(engine::PointerEventData& eventData) override;
  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnSubmit(engine::BaseEventData& eventData) override;
  // After an animation changed the check graphic's alpha: the state follows it back.
  void OnDidApplyAnimationProperties();

  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void RemapReferences(const engine::ObjectRemap& remap) override;

  static void Register();

  // Template fields.
  engine::Ref<engine::Sprite> m_selectedSprite;
  engine::Ref<engine::Sprite> m_unSelectedSprite;
  engine::Ref<engine::Text> m_selectedText;
  engine::Ref<engine::Text> m_unSelectedText;
  ToggleTransition toggleTransition = ToggleTransition::Fade;
  engine::Ref<engine::Graphic> graphic;
  bool disable = false;
  std::int32_t m_customClickID = 0;
  engine::Vector3 m_defaultScale{1.0f, 1.0f, 1.0f};
  bool m_scaleAnimation = true;
  float m_clickScale = 0.95f;
  native::tween::Ease m_easeType = native::tween::Ease::Linear;
  engine::Ref<UIToggleGroup> m_Group;
  engine::UIEvent onDisableClick;
  ToggleEvent onValueChanged;
  bool m_IsOn = false;

 private:
  bool Accepts(const engine::PointerEventData& eventData) const;
  void FadeCheck(float alpha, bool instant);

  native::tween::TweenPtr m_fade;
};

}  // namespace kx
