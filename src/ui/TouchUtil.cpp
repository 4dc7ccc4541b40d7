/*
 * Answers touch and key questions straight from the engine's input state. Only the pinch axis
 * remembers anything: one static distance shared by its callers, so a second call in the same
 * frame finds no change and returns 0.
 */
#include "ui/TouchUtil.h"

#include "engine/ui/EventSystem.h"

namespace kx {

using engine::Input;

bool TouchUtil::IsEsc() { return Input::GetKeyUp(engine::KeyCode::Escape); }

bool TouchUtil::GetkeyUp(engine::KeyCode key) { return Input::GetKeyUp(key); }

float TouchUtil::GetMouseX(int index) { return Input::GetTouch(index).position.x; }

engine::Vector2 TouchUtil::GetPosition(int index) { return Input::GetTouch(index).position; }

bool TouchUtil::IsPointerOverUIObject(int index) {
  engine::EventSystem* system = engine::EventSystem::GetCurrent();
  if (system == nullptr || Input::GetTouchCount() == 0) return false;
  return system->IsPointerOverGameObject(Input::GetTouch(index).fingerId);
}

float TouchUtil::GetZoomAxis() {
  if (Input::GetTouchCount() < 2) return 0.0f;
  const engine::Touch first = Input::GetTouch(0);
  const engine::Touch second = Input::GetTouch(1);
  const float distance = engine::Vector2::Distance(first.position, second.position);
  if (first.phase == engine::TouchPhase::Began || second.phase == engine::TouchPhase::Began) {
    // Starts the measure afresh for this pinch; fingers 200 apart now and 260 at the next call
    // give 0.06.
    m_oldZoomDistance = distance;
    return 0.0f;
  }
  const float axis = (distance - m_oldZoomDistance) * 0.001f;
  m_oldZoomDistance = distance;
  return axis;
}

}  // namespace kx
