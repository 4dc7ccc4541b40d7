#pragma once
// An interface element the player can use: an interactable switch and a transition that shows its
// state on a target graphic (a colour tint through the graphic's canvas colour, or a sprite swap on
// a target image; both instant headless). Without a target graphic when it wakes, it takes the
// first graphic on its object. The event system drives the state through the handlers: enter and
// exit (highlighted while inside), down and up of the left button (pressed while held; a press
// also selects it), select and deselect (selected while it is the event system's selection).
// Canvas groups above it that forbid interaction make it non-interactable.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/Sprite.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/UIEvent.h"

namespace engine {

enum class SelectableTransition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
  Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
  Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
  Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;
};

struct SpriteState {
  Ref<Sprite> highlightedSprite;
  Ref<Sprite> pressedSprite;
  Ref<Sprite> selectedSprite;
  Ref<Sprite> disabledSprite;
};

class Selectable : public ScriptComponent,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
  KX_COMPONENT(Selectable)

  Selectable();
  Selectable(const Selectable& other);
  ~Selectable() override;

  // Its own flag, and every canvas group above it allows interaction.
  bool IsInteractable() const;
  // Its own flag. Changing it shows the new state at once.
  bool GetInteractable() const { return m_interactable; }
  void SetInteractable(bool value);
  Graphic* GetTargetGraphic() const { return m_targetGraphic.Get(); }
  void SetTargetGraphic(Graphic* graphic);
  // The target graphic when it is an image.
  class Image* GetImage() const;
  SelectableTransition GetTransition() const { return m_transition; }
  void SetTransition(SelectableTransition transition);
  const ColorBlock& GetColors() const { return m_colors; }
  void SetColors(const ColorBlock& colors);
  const SpriteState& GetSpriteState() const { return m_spriteState; }
  void SetSpriteState(const SpriteState& state);

  // Interactable and active and enabled.
  bool IsUsable() const { return IsInteractable() && IsActiveAndEnabled(); }
  SelectionState GetCurrentSelectionState() const;

  void OnPointerEnter(PointerEventData& eventData) override;
  void OnPointerExit(PointerEventData& eventData) override;
  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnSelect(BaseEventData& eventData) override;
  void OnDeselect(BaseEventData& eventData) override;
  // The state flags, for widgets that draw more than the transition.
  bool IsPointerInside() const { return m_pointerInside; }
  bool IsPointerDown() const { return m_pointerDown; }
  bool HasSelection() const { return m_hasSelection; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const ObjectRemap& remap) override;

 protected:
  // Shows a state on the target graphic.
  virtual void DoStateTransition(SelectionState state, bool instant);
  void UpdateState(bool instant) { DoStateTransition(GetCurrentSelectionState(), instant); }

 private:
  bool m_interactable = true;
  Ref<Graphic> m_targetGraphic;
  SelectableTransition m_transition = SelectableTransition::ColorTint;
  ColorBlock m_colors;
  SpriteState m_spriteState;
  Ref<Sprite> m_normalSprite;  // the target image's sprite before a swap
  bool m_pointerInside = false;
  bool m_pointerDown = false;
  bool m_hasSelection = false;
};

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  KX_COMPONENT(Button)

  Button();
  // A copy starts with no listeners: callbacks belong to whoever added them.
  Button(const Button& other);
  ~Button() override;

  UIEvent& GetOnClick() { return m_onClick; }
  // The click: runs the listeners when the button is usable.
  void Press();
  // A click of the left button presses it.
  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;

 private:
  UIEvent m_onClick;
};

}  // namespace engine
