/*
 * Keeps one PointerEventData per mouse button or finger in m_PointerData and refreshes it from the
 * input, so the last position, the press and the drag state carry over between frames.
 * GetMousePointerEventData and GetTouchPointerEventData fill in position, delta and raycast hit;
 * ProcessMove and ProcessDrag read those fields, so the data has to be fetched first. Callers hold
 * references into the map while they work, which is why ClearSelection puts off erasing entries
 * while a ProcessingScope is open.
 */
#include "engine/ui/PointerInputModule.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

namespace engine {

using FramePressState = PointerEventData::FramePressState;
using InputButton = PointerEventData::InputButton;

// PressedAndReleased counts here and in ReleasedThisFrame, so a click that starts and ends within
// one frame is seen as both a press and a release.
bool PointerInputModule::MouseButtonEventData::PressedThisFrame() const {
  return buttonState == FramePressState::Pressed || buttonState == FramePressState::PressedAndReleased;
}

bool PointerInputModule::MouseButtonEventData::ReleasedThisFrame() const {
  return buttonState == FramePressState::Released || buttonState == FramePressState::PressedAndReleased;
}

bool PointerInputModule::MouseState::AnyPressesThisFrame() const {
  for (const auto& b : buttons) {
    if (b.PressedThisFrame()) return true;
  }
  return false;
}

bool PointerInputModule::MouseState::AnyReleasesThisFrame() const {
  for (const auto& b : buttons) {
    if (b.ReleasedThisFrame()) return true;
  }
  return false;
}

PointerInputModule::PointerInputModule() = default;
// Pointers belong to the live input: a copy starts with none.
PointerInputModule::PointerInputModule(const PointerInputModule& other) : BaseInputModule(other) {}
PointerInputModule::~PointerInputModule() = default;

// The result points into the map. Adding other ids leaves it valid, since std::map does not move
// its elements, but erasing this entry makes it dangle.
PointerEventData* PointerInputModule::GetPointerData(int id, bool create, bool* created) {
  auto it = m_PointerData.find(id);
  if (it != m_PointerData.end()) {
    if (created != nullptr) *created = false;
    return &it->second;
  }
  if (created != nullptr) *created = create;
  if (!create) return nullptr;
  PointerEventData& data = m_PointerData.emplace(id, PointerEventData(GetEventSystem())).first->second;
  data.pointerId = id;
  return &data;
}

// Erases by id, so references obtained earlier for this pointer must not be used afterwards.
void PointerInputModule::RemovePointerData(const PointerEventData& data) { m_PointerData.erase(data.pointerId); }

PointerEventData* PointerInputModule::GetLastPointerEventData(int id) { return GetPointerData(id, false); }

bool PointerInputModule::IsPointerOverGameObject(int pointerId) const {
  auto it = m_PointerData.find(pointerId);
  return it != m_PointerData.end() && it->second.pointerEnter.Get() != nullptr;
}

PointerEventData& PointerInputModule::GetTouchPointerEventData(const Touch& input, bool& pressed, bool& released) {
  bool created = false;
  PointerEventData& data = *GetPointerData(input.fingerId, true, &created);
  data.Reset();
  // A finger seen for the first time is a press whatever its phase. If that first phase is already
  // Ended, pressed and released are both true in the same frame.
  pressed = created || input.phase == TouchPhase::Began;
  released = input.phase == TouchPhase::Canceled || input.phase == TouchPhase::Ended;
  if (created) data.position = input.position;
  // Taken before the position is overwritten: from (100, 50) to (104, 50) the delta is (4, 0). A
  // press gets zero, so the gap from the finger's previous spot is not read as movement.
  data.delta = pressed ? Vector2() : input.position - data.position;
  data.position = input.position;
  data.button = InputButton::Left;
  if (input.phase == TouchPhase::Canceled) {
    data.pointerCurrentRaycast = RaycastResult{};
  } else {
    // The cache is a member reused by every raycast here and is emptied after each use, so one
    // pointer's hits are not left for the next.
    if (EventSystem* system = GetEventSystem()) system->RaycastAll(data, m_RaycastResultCache);
    data.pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    m_RaycastResultCache.clear();
  }
  return data;
}

FramePressState PointerInputModule::StateForMouseButton(int buttonId) {
  const bool pressed = Input::GetMouseButtonDown(buttonId);
  const bool released = Input::GetMouseButtonUp(buttonId);
  // Tested before the single cases; otherwise a press and release in one frame would be reported
  // as Pressed and the release lost.
  if (pressed && released) return FramePressState::PressedAndReleased;
  if (pressed) return FramePressState::Pressed;
  if (released) return FramePressState::Released;
  return FramePressState::NotChanged;
}

// Copies only what the buttons share. The press, drag and click fields stay out, so each button
// keeps its own press and drag.
void PointerInputModule::CopyFromTo(const PointerEventData& from, PointerEventData& to) {
  to.position = from.position;
  to.delta = from.delta;
  to.scrollDelta = from.scrollDelta;
  to.pointerCurrentRaycast = from.pointerCurrentRaycast;
  to.pointerEnter = from.pointerEnter;
}

PointerInputModule::MouseState& PointerInputModule::GetMousePointerEventData(int /*id*/) {
  bool created = false;
  PointerEventData& left = *GetPointerData(kMouseLeftId, true, &created);
  left.Reset();
  const Vector2 position = Input::GetMousePosition();
  // On the first frame this makes the delta zero instead of a jump from the default position.
  if (created) left.position = position;
  left.delta = position - left.position;
  left.position = position;
  left.scrollDelta = Input::GetMouseScrollDelta();
  left.button = InputButton::Left;
  // One raycast with the left button's data serves all three buttons; the other two receive the
  // hit through CopyFromTo.
  if (EventSystem* system = GetEventSystem()) system->RaycastAll(left, m_RaycastResultCache);
  left.pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
  m_RaycastResultCache.clear();

  // Copied after the left one is complete: the map may not move its elements, but the copies read
  // the left one's final state.
  PointerEventData& right = *GetPointerData(kMouseRightId, true);
  right.Reset();
  CopyFromTo(left, right);
  right.button = InputButton::Right;
  PointerEventData& middle = *GetPointerData(kMouseMiddleId, true);
  middle.Reset();
  CopyFromTo(left, middle);
  middle.button = InputButton::Middle;

  // m_MouseState stores plain pointers to the map entries, so it is good only until those entries
  // are erased. It is rewritten in full on each call.
  m_MouseState.GetButtonState(InputButton::Left) = {StateForMouseButton(0), &left};
  m_MouseState.GetButtonState(InputButton::Right) = {StateForMouseButton(1), &right};
  m_MouseState.GetButtonState(InputButton::Middle) = {StateForMouseButton(2), &middle};
  return m_MouseState;
}

void PointerInputModule::ProcessMove(PointerEventData& pointerEvent) {
  HandlePointerExitAndEnter(pointerEvent, pointerEvent.pointerCurrentRaycast.gameObject.Get());
}

bool PointerInputModule::ShouldStartDrag(const Vector2& pressPos, const Vector2& currentPos, float threshold,
                                         bool useDragThreshold) {
  if (!useDragThreshold) return true;
  const Vector2 d = pressPos - currentPos;
  // Squared lengths are compared, which avoids a square root. With a threshold of 10, a move of
  // (6, 8) gives 100 >= 100 and starts the drag.
  return d.x * d.x + d.y * d.y >= threshold * threshold;
}

void PointerInputModule::ProcessDrag(PointerEventData& pointerEvent) {
  if (!pointerEvent.IsPointerMoving() || pointerEvent.pointerDrag.Get() == nullptr) return;
  const EventSystem* system = GetEventSystem();
  // Without an event system the threshold is 0, so any movement starts the drag.
  const float threshold = system != nullptr ? static_cast<float>(system->GetPixelDragThreshold()) : 0.0f;
  if (!pointerEvent.dragging &&
      ShouldStartDrag(pointerEvent.pressPosition, pointerEvent.position, threshold, pointerEvent.useDragThreshold)) {
    // The flag is set after the call, so a begin-drag handler still sees dragging as false. Once
    // set, it keeps this block from running again in later frames.
    ExecuteEvents::Execute<IBeginDragHandler>(pointerEvent.pointerDrag.Get(), pointerEvent, ExecuteEvents::beginDragHandler);
    pointerEvent.dragging = true;
  }
  if (!pointerEvent.dragging) return;
  if (pointerEvent.GetPointerPress() != pointerEvent.pointerDrag.Get()) {
    // The pointer-up goes out before the press is cleared, because its target is read from
    // GetPointerPress.
    ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent.GetPointerPress(), pointerEvent, ExecuteEvents::pointerUpHandler);
    pointerEvent.eligibleForClick = false;
    pointerEvent.SetPointerPress(nullptr);
    pointerEvent.rawPointerPress.Reset();
  }
  ExecuteEvents::Execute<IDragHandler>(pointerEvent.pointerDrag.Get(), pointerEvent, ExecuteEvents::dragHandler);
}

void PointerInputModule::ClearSelection() {
  if (m_processing) {
    // The caller up the stack may still hold references to these entries, so they only get their
    // exits here and the erasing is left to ProcessingScope.
    for (auto& [id, data] : m_PointerData) HandlePointerExitAndEnter(data, nullptr);
    m_clearPending = true;
  } else {
    // Exit handlers may come back into the module: the pointers are taken out first.
    std::map<int, PointerEventData> pointers = std::move(m_PointerData);
    // A moved-from map is valid but its contents are unspecified; clearing it guarantees that
    // handlers coming back in find no pointers.
    m_PointerData.clear();
    for (auto& [id, data] : pointers) HandlePointerExitAndEnter(data, nullptr);
  }
  if (EventSystem* system = GetEventSystem()) system->SetSelectedGameObject(nullptr, &GetBaseEventData());
}

// m_outer is initialised before the body sets the flag, so only the outermost scope gets true. A
// nested scope changes nothing when it ends.
PointerInputModule::ProcessingScope::ProcessingScope(PointerInputModule& module)
    : m_module(module), m_outer(!module.m_processing) {
  module.m_processing = true;
}

PointerInputModule::ProcessingScope::~ProcessingScope() {
  if (!m_outer) return;
  m_module.m_processing = false;
  if (m_module.m_clearPending) {
    // Carries out the clear that ClearSelection deferred, now that the outermost scope is done
    // with the pointers.
    m_module.m_clearPending = false;
    m_module.m_PointerData.clear();
  }
}

void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData& pointerEvent) {
  EventSystem* system = GetEventSystem();
  if (system == nullptr) return;
  GameObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
  // This only ever deselects; selecting the new object is not done here. Pressing within the
  // object that is already selected leaves the selection as it is.
  if (selectHandler != system->GetCurrentSelectedGameObject()) system->SetSelectedGameObject(nullptr, &pointerEvent);
}

}  // namespace engine
