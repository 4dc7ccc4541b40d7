// The event data classes: base, axis, pointer and raycast hits.

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/ui/AxisEventData.h"
#include "engine/ui/BaseEventData.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RaycastResult.h"

namespace engine {

BaseEventData::BaseEventData(EventSystem* eventSystem) : m_eventSystem(eventSystem) {}
BaseEventData::~BaseEventData() = default;

EventSystem* BaseEventData::GetEventSystem() const { return m_eventSystem.Get(); }

BaseInputModule* BaseEventData::GetCurrentInputModule() const {
  EventSystem* system = GetEventSystem();
  return system != nullptr ? system->GetCurrentInputModule() : nullptr;
}

GameObject* BaseEventData::GetSelectedObject() const {
  EventSystem* system = GetEventSystem();
  return system != nullptr ? system->GetCurrentSelectedGameObject() : nullptr;
}

void BaseEventData::SetSelectedObject(GameObject* gameObject) {
  // Passes this object on as the event data, so the deselect and select handlers receive this
  // instance and not a plain one. Without an event system the call does nothing.
  if (EventSystem* system = GetEventSystem()) system->SetSelectedGameObject(gameObject, this);
}

MoveDirection AxisEventData::DetermineMoveDirection(float x, float y, float deadZone) {
  // Compares squared lengths, which saves a square root. The test is strict, so an input exactly
  // as long as the dead zone still moves.
  if (x * x + y * y < deadZone * deadZone) return MoveDirection::None;
  // Horizontal wins only when strictly larger, so a tie goes to the vertical axis: (0.7, 0.7)
  // gives Up, (0.7, -0.2) gives Right.
  if (std::fabs(x) > std::fabs(y)) return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
  return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

PointerEventData::PointerEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}
PointerEventData::~PointerEventData() = default;

void PointerEventData::SetPointerPress(GameObject* gameObject) {
  // Setting the same object again must not overwrite m_lastPress with it. Setting null after a
  // press on A leaves A as the last press.
  if (m_pointerPress.Get() == gameObject) return;
  m_lastPress = m_pointerPress;
  m_pointerPress = gameObject;
}

Camera* PointerEventData::GetEnterEventCamera() const {
  // Uses the raycaster of the hit now under the pointer, while GetPressEventCamera uses the one
  // recorded for the press; the two can differ during a drag.
  BaseRaycaster* module = pointerCurrentRaycast.module.Get();
  return module != nullptr ? module->GetEventCamera() : nullptr;
}

Camera* PointerEventData::GetPressEventCamera() const {
  BaseRaycaster* module = pointerPressRaycast.module.Get();
  return module != nullptr ? module->GetEventCamera() : nullptr;
}

// A hit needs both its object and the raycaster that found it; a default-made result has neither.
bool RaycastResult::IsValid() const { return gameObject.Get() != nullptr && module.Get() != nullptr; }

}  // namespace engine
