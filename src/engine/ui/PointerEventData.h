#pragma once
// The state of one pointer (a finger or a mouse button) as the input module keeps it from frame to
// frame, handed to every pointer handler: where it is and was pressed, what it entered, pressed and
// drags, the raycast hits under it now and at the press, and the click count.

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/ui/BaseEventData.h"
#include "engine/ui/RaycastResult.h"

namespace engine {

class Camera;

class PointerEventData : public BaseEventData {
 public:
  enum class InputButton { Left = 0, Right = 1, Middle = 2 };
  enum class FramePressState { Pressed = 0, Released = 1, PressedAndReleased = 2, NotChanged = 3 };

  explicit PointerEventData(EventSystem* eventSystem = nullptr);
  ~PointerEventData() override;
  PointerEventData(const PointerEventData&) = default;
  PointerEventData& operator=(const PointerEventData&) = default;

  // The object the pointer is over (the last one sent an enter).
  Ref<GameObject> pointerEnter;
  // The object that received the press, before any click handler was looked for above it.
  Ref<GameObject> rawPointerPress;
  // The object that receives the drag events.
  Ref<GameObject> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  // Every object that got an enter and no exit yet, innermost first.
  std::vector<Ref<GameObject>> hovered;

  bool eligibleForClick = false;
  // Finger ids for touches; -1, -2, -3 for the left, right and middle mouse buttons.
  int pointerId = -1;
  Vector2 position;
  // Movement since the last frame.
  Vector2 delta;
  Vector2 pressPosition;
  // Unscaled time of the last press.
  float clickTime = 0.0f;
  int clickCount = 0;
  Vector2 scrollDelta;
  bool useDragThreshold = true;
  bool dragging = false;
  InputButton button = InputButton::Left;

  // The object that took the press (or the click handler above it). Setting another one keeps the
  // former one as the last press, which the click count compares against.
  GameObject* GetPointerPress() const { return m_pointerPress.Get(); }
  void SetPointerPress(GameObject* gameObject);
  GameObject* GetLastPress() const { return m_lastPress.Get(); }

  // The cameras of the raycasters that found the current and the press hit (null for overlay).
  Camera* GetEnterEventCamera() const;
  Camera* GetPressEventCamera() const;

  bool IsPointerMoving() const { return delta.x * delta.x + delta.y * delta.y > 0.0f; }
  bool IsScrolling() const { return scrollDelta.x * scrollDelta.x + scrollDelta.y * scrollDelta.y > 0.0f; }

 private:
  Ref<GameObject> m_pointerPress;
  Ref<GameObject> m_lastPress;
};

}  // namespace engine
