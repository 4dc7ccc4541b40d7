#pragma once
// An interface element the player can use: an interactable switch and a transition that shows its
// state on a target graphic (a colour tint through the graphic's canvas colour, or a sprite swap on
// a target image; both instant headless). Without a target graphic when it wakes, it takes the
// first graphic on its object. Pointer input drives the state through the On* members, which the
// event system calls.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Color.h"
#include "engine/ui/Graphic.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/Sprite.h"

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

class Selectable : public ScriptComponent {
  KX_COMPONENT(Selectable)

  Selectable();
  Selectable(const Selectable& other);
  ~Selectable() override;

  bool IsInteractable() const { return m_interactable; }
  // Changing it shows the new state at once.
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

  virtual void OnPointerEnter();
  virtual void OnPointerExit();
  virtual void OnPointerDown();
  virtual void OnPointerUp();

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
};

// A list of callbacks run in the order they were added.
class UIEvent {
 public:
  using Callback = std::function<void()>;
  // The returned id removes the listener again.
  std::uint64_t AddListener(Callback callback);
  void RemoveListener(std::uint64_t id);
  void RemoveAllListeners() { m_listeners.clear(); }
  int GetListenerCount() const { return static_cast<int>(m_listeners.size()); }
  // Every listener present when the call starts, in order; one that throws is logged and the
  // others still run.
  void Invoke() const;

 private:
  std::vector<std::pair<std::uint64_t, Callback>> m_listeners;
  std::uint64_t m_nextId = 1;
};

class Button : public Selectable {
  KX_COMPONENT(Button)

  Button();
  // A copy starts with no listeners: callbacks belong to whoever added them.
  Button(const Button& other);
  ~Button() override;

  UIEvent& GetOnClick() { return m_onClick; }
  // The click: runs the listeners when the button is usable.
  void Press();
  virtual void OnPointerClick() { Press(); }
  virtual void OnSubmit() { Press(); }

 private:
  UIEvent m_onClick;
};

}  // namespace engine
