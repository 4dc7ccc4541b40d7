/*
 * Boils an element's interaction flags down to one visual state and shows it on the target
 * graphic. The pointer, selection and enable handlers change a flag, then UpdateState picks a
 * state by priority and DoStateTransition tints the graphic or swaps its sprite. Pointer and
 * selection changes may fade, while changed settings and enabling show at once. Button adds a
 * click event that runs while the button is usable.
 */
#include "engine/ui/Selectable.h"

#include <exception>

#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/core/Log.h"

namespace engine {

Selectable::Selectable() = default;

// The pointer and selection flags and the remembered normal sprite stay at their defaults: they
// describe the source's current interaction, not its settings.
Selectable::Selectable(const Selectable& other)
    : ScriptComponent(other),
      m_interactable(other.m_interactable),
      m_targetGraphic(other.m_targetGraphic),
      m_transition(other.m_transition),
      m_colors(other.m_colors),
      m_spriteState(other.m_spriteState) {}

Selectable::~Selectable() = default;

void Selectable::RemapReferences(const ObjectRemap& remap) { remap.Apply(m_targetGraphic); }

void Selectable::SetInteractable(bool value) {
  if (value == m_interactable) return;
  m_interactable = value;
  // Without this, switching back on before the button is released would show Pressed again. The
  // inside and selection flags stay, so the element can return to Highlighted or Selected.
  if (!value) m_pointerDown = false;
  UpdateState(true);
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
  m_targetGraphic = graphic;
  // The remembered sprite came from the old graphic; kept, the next swap could put it on the new
  // image.
  m_normalSprite.Reset();
}

Image* Selectable::GetImage() const { return dynamic_cast<Image*>(GetTargetGraphic()); }

void Selectable::SetTransition(SelectableTransition transition) {
  m_transition = transition;
  UpdateState(true);
}

void Selectable::SetColors(const ColorBlock& colors) {
  m_colors = colors;
  UpdateState(true);
}

void Selectable::SetSpriteState(const SpriteState& state) {
  m_spriteState = state;
  UpdateState(true);
}

bool Selectable::IsInteractable() const { return m_interactable && CanvasGroup::AllowsInteraction(GetGameObject()); }

// The order of the tests is the priority. With the pointer inside, a press that also selects has
// all three flags set and reads Pressed; after the release it reads Selected, not Highlighted.
SelectionState Selectable::GetCurrentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (m_pointerDown) return SelectionState::Pressed;
  if (m_hasSelection) return SelectionState::Selected;
  if (m_pointerInside) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::OnPointerEnter(PointerEventData& /*eventData*/) {
  m_pointerInside = true;
  UpdateState(false);
}

void Selectable::OnPointerExit(PointerEventData& /*eventData*/) {
  m_pointerInside = false;
  UpdateState(false);
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != PointerEventData::InputButton::Left || !IsUsable()) return;
  // With no current event system the press still shows, just without a selection.
  if (EventSystem* system = EventSystem::GetCurrent()) system->SetSelectedGameObject(GetGameObject(), &eventData);
  m_pointerDown = true;
  UpdateState(false);
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
  // Usability is not tested here: an element that became unusable while held must still drop the
  // flag, or it would read Pressed once usable again.
  if (eventData.button != PointerEventData::InputButton::Left) return;
  m_pointerDown = false;
  UpdateState(false);
}

void Selectable::OnSelect(BaseEventData& /*eventData*/) {
  m_hasSelection = true;
  UpdateState(false);
}

void Selectable::OnDeselect(BaseEventData& /*eventData*/) {
  m_hasSelection = false;
  UpdateState(false);
}

void Selectable::Awake() {
  if (m_targetGraphic == nullptr) SetTargetGraphic(GetComponent<Graphic>());
}

void Selectable::OnEnable() { UpdateState(true); }

// Normal is passed directly because UpdateState would give Disabled for an element that is not
// interactable.
void Selectable::OnDisable() {
  m_pointerInside = false;
  m_pointerDown = false;
  m_hasSelection = false;
  DoStateTransition(SelectionState::Normal, true);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
  Graphic* target = GetTargetGraphic();
  if (target == nullptr) return;
  switch (m_transition) {
    case SelectableTransition::ColorTint: {
      Color tint = m_colors.normalColor;
      switch (state) {
        case SelectionState::Highlighted: tint = m_colors.highlightedColor; break;
        case SelectionState::Pressed: tint = m_colors.pressedColor; break;
        case SelectionState::Selected: tint = m_colors.selectedColor; break;
        case SelectionState::Disabled: tint = m_colors.disabledColor; break;
        case SelectionState::Normal: break;
      }
      // With the default colours Pressed gives 0.784 * 1 in red, green and blue, over a fade of
      // 0.1; instant makes the duration 0.
      target->CrossFadeColor(tint * m_colors.colorMultiplier, instant ? 0.0f : m_colors.fadeDuration, true, true);
      break;
    }
    case SelectableTransition::SpriteSwap: {
      Image* image = GetImage();
      if (image == nullptr) break;
      // Taken once, before the first swap, so later states can return to it. SetTargetGraphic
      // clears it, and the next transition takes it afresh.
      if (m_normalSprite == nullptr) m_normalSprite = image->GetSprite();
      Sprite* sprite = nullptr;
      switch (state) {
        case SelectionState::Highlighted: sprite = m_spriteState.highlightedSprite.Get(); break;
        case SelectionState::Pressed: sprite = m_spriteState.pressedSprite.Get(); break;
        case SelectionState::Selected: sprite = m_spriteState.selectedSprite.Get(); break;
        case SelectionState::Disabled: sprite = m_spriteState.disabledSprite.Get(); break;
        case SelectionState::Normal: break;
      }
      // Normal, and a state with no sprite of its own, fall back to the remembered sprite.
      image->SetSprite(sprite != nullptr ? sprite : m_normalSprite.Get());
      break;
    }
    case SelectableTransition::None:
    case SelectableTransition::Animation: break;
  }
}

Button::Button() = default;
Button::Button(const Button& other) : Selectable(other) {}
Button::~Button() = default;

void Button::Press() {
  // Tested here so that clicks, submits and direct calls follow the same rule.
  if (!IsUsable()) return;
  m_onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerEventData::InputButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData& /*eventData*/) { Press(); }

}  // namespace engine
