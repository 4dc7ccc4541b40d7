/*
 * Turns mouse, touch, axis and button input into events on UI objects. UpdateModule samples the
 * mouse, ShouldActivateModule looks for a sign of input, and Process sends the events: first the
 * selected object's update, then navigation, then touch or mouse. Both pointer kinds share Press
 * and Release, which keep the press, click and drag state in the pointer's event data between
 * frames. Handlers run in the middle of these steps, so the code tests IsClearPending after them
 * and stops before using more pointer state.
 */
#include "ui/CustomInputModule.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

namespace kx {

using engine::ExecuteEvents;
using engine::GameObject;
using engine::Input;
using engine::Mathf;
using engine::PointerEventData;
using engine::Vector2;

namespace {

// Two presses on one target closer than this are one multiple click.
constexpr float kDoubleClickSeconds = 0.3f;

float Now() { return static_cast<float>(engine::Time::UnscaledTime()); }

float SqrMagnitude(const Vector2& v) { return v.x * v.x + v.y * v.y; }

}  // namespace

CustomInputModule::CustomInputModule() = default;

// Copies the base and the seven settings that Register lists; the class's other members start with
// their initial values. A new setting has to be added in both places.
CustomInputModule::CustomInputModule(const CustomInputModule& other)
    : PointerInputModule(other),
      m_HorizontalAxis(other.m_HorizontalAxis),
      m_VerticalAxis(other.m_VerticalAxis),
      m_SubmitButton(other.m_SubmitButton),
      m_CancelButton(other.m_CancelButton),
      m_InputActionsPerSecond(other.m_InputActionsPerSecond),
      m_RepeatDelay(other.m_RepeatDelay),
      m_ForceModuleActive(other.m_ForceModuleActive) {}

CustomInputModule::~CustomInputModule() = default;

void CustomInputModule::Register() {
  engine::ComponentRegistry::Register<CustomInputModule>()
      .Field("m_HorizontalAxis", &CustomInputModule::m_HorizontalAxis)
      .Field("m_VerticalAxis", &CustomInputModule::m_VerticalAxis)
      .Field("m_SubmitButton", &CustomInputModule::m_SubmitButton)
      .Field("m_CancelButton", &CustomInputModule::m_CancelButton)
      .Field("m_InputActionsPerSecond", &CustomInputModule::m_InputActionsPerSecond)
      .Field("m_RepeatDelay", &CustomInputModule::m_RepeatDelay)
      .Field("m_ForceModuleActive", &CustomInputModule::m_ForceModuleActive);
}

// The old position has to be saved before the new one is read, since ShouldActivateModule takes
// their difference as mouse movement.
void CustomInputModule::UpdateModule() {
  // No focus test: input goes on being read under a system overlay.
  m_LastMousePosition = m_MousePosition;
  m_MousePosition = Input::GetMousePosition();
}

bool CustomInputModule::IsModuleSupported() const {
  return m_ForceModuleActive || Input::GetMousePresent() || Input::GetTouchSupported();
}

bool CustomInputModule::ShouldActivateModule() {
  if (!PointerInputModule::ShouldActivateModule()) return false;
  bool activate = m_ForceModuleActive;
  activate = activate || Input::GetButtonDown(m_SubmitButton);
  activate = activate || Input::GetButtonDown(m_CancelButton);
  activate = activate || !Mathf::Approximately(Input::GetAxisRaw(m_HorizontalAxis), 0.0f);
  activate = activate || !Mathf::Approximately(Input::GetAxisRaw(m_VerticalAxis), 0.0f);
  // There is no threshold: a move of one pixel is enough. The squared length serves as well as the
  // length when compared with 0.
  activate = activate || SqrMagnitude(m_MousePosition - m_LastMousePosition) > 0.0f;
  activate = activate || Input::GetMouseButtonDown(0);
  activate = activate || Input::GetTouchCount() > 0;
  return activate;
}

void CustomInputModule::ActivateModule() {
  PointerInputModule::ActivateModule();
  // Both positions get the same value, so movement from before the activation is not counted.
  m_MousePosition = Input::GetMousePosition();
  m_LastMousePosition = m_MousePosition;
  engine::EventSystem* system = GetEventSystem();
  if (system == nullptr) return;
  GameObject* toSelect = system->GetCurrentSelectedGameObject();
  if (toSelect == nullptr) toSelect = system->GetFirstSelectedGameObject();
  system->SetSelectedGameObject(toSelect, &GetBaseEventData());
}

void CustomInputModule::DeactivateModule() {
  PointerInputModule::DeactivateModule();
  ClearSelection();
}

void CustomInputModule::Process() {
  const ProcessingScope scope(*this);
  // A selected object that uses the update event keeps the navigation events from being sent in
  // this frame. Switching navigation off in the event system stops move, submit and cancel, but
  // not the update event or the pointers.
  bool usedEvent = SendUpdateEventToSelectedObject();
  const engine::EventSystem* system = GetEventSystem();
  if (system != nullptr && system->GetSendNavigationEvents()) {
    if (!usedEvent) usedEvent = SendMoveEventToSelectedObject();
    if (!usedEvent) SendSubmitEventToSelectedObject();
  }
  if (IsClearPending()) return;
  // While there are touches the mouse is left out, so one contact is not handled a second time as
  // a simulated mouse click.
  if (!ProcessTouchEvents() && Input::GetMousePresent()) ProcessMouseEvent(0);
}

bool CustomInputModule::SendUpdateEventToSelectedObject() {
  const engine::EventSystem* system = GetEventSystem();
  GameObject* selected = system != nullptr ? system->GetCurrentSelectedGameObject() : nullptr;
  if (selected == nullptr) return false;
  engine::BaseEventData& data = GetBaseEventData();
  ExecuteEvents::Execute<engine::IUpdateSelectedHandler>(selected, data, ExecuteEvents::updateSelectedHandler);
  return data.IsUsed();
}

// In the frame a direction button goes down, its axis snaps to full strength: -0.3 becomes -1. An
// axis at exactly 0 has no sign to follow and stays 0.
Vector2 CustomInputModule::GetRawMoveVector() const {
  Vector2 move(Input::GetAxisRaw(m_HorizontalAxis), Input::GetAxisRaw(m_VerticalAxis));
  if (Input::GetButtonDown(m_HorizontalAxis)) {
    if (move.x < 0.0f) move.x = -1.0f;
    if (move.x > 0.0f) move.x = 1.0f;
  }
  if (Input::GetButtonDown(m_VerticalAxis)) {
    if (move.y < 0.0f) move.y = -1.0f;
    if (move.y > 0.0f) move.y = 1.0f;
  }
  return move;
}

// Sends a move at once on a button press and repeats it while the direction is held. With a delay
// of 0.5 s and 10 actions per second, a press at time 0 moves then, again just after 0.5 s, and
// from there about every 0.1 s.
bool CustomInputModule::SendMoveEventToSelectedObject() {
  const float time = Now();
  const Vector2 movement = GetRawMoveVector();
  if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f)) {
    // Letting go restarts the count, so the next hold waits for the long delay again after its
    // first move.
    m_ConsecutiveMoveCount = 0;
    return false;
  }
  bool allow = Input::GetButtonDown(m_HorizontalAxis) || Input::GetButtonDown(m_VerticalAxis);
  // The dot product is positive when the directions are less than 90 degrees apart: (1, 0) and (1,
  // 1) give 1, while (1, 0) and (0, 1) give 0 and count as a change.
  const bool similarDir = movement.x * m_LastMoveVector.x + movement.y * m_LastMoveVector.y > 0.0f;
  if (!allow) {
    if (similarDir && m_ConsecutiveMoveCount == 1) {
      allow = time > m_PrevActionTime + m_RepeatDelay;
    } else {
      allow = time > m_PrevActionTime + 1.0f / m_InputActionsPerSecond;
    }
  }
  if (!allow) return false;

  engine::AxisEventData& axis = GetAxisEventData(movement.x, movement.y, 0.6f);
  if (axis.moveDir == engine::MoveDirection::None) {
    m_ConsecutiveMoveCount = 0;
    return axis.IsUsed();
  }
  const engine::EventSystem* system = GetEventSystem();
  ExecuteEvents::Execute<engine::IMoveHandler>(system != nullptr ? system->GetCurrentSelectedGameObject() : nullptr,
                                               axis, ExecuteEvents::moveHandler);
  // A change of direction begins a new series. The count becomes 1 below, which selects
  // m_RepeatDelay for the next repeat.
  if (!similarDir) m_ConsecutiveMoveCount = 0;
  ++m_ConsecutiveMoveCount;
  m_PrevActionTime = time;
  m_LastMoveVector = movement;
  return axis.IsUsed();
}

bool CustomInputModule::SendSubmitEventToSelectedObject() {
  const engine::EventSystem* system = GetEventSystem();
  GameObject* selected = system != nullptr ? system->GetCurrentSelectedGameObject() : nullptr;
  if (selected == nullptr) return false;
  engine::BaseEventData& data = GetBaseEventData();
  if (Input::GetButtonDown(m_SubmitButton)) {
    ExecuteEvents::Execute<engine::ISubmitHandler>(selected, data, ExecuteEvents::submitHandler);
  }
  // Not an else: submit and cancel pressed in the same frame are both sent, on the same event
  // data.
  if (Input::GetButtonDown(m_CancelButton)) {
    ExecuteEvents::Execute<engine::ICancelHandler>(selected, data, ExecuteEvents::cancelHandler);
  }
  return data.IsUsed();
}

// Pointer data lives only while a finger is down, so the click history is kept in
// m_ReleasedTouches by finger id and given back at the next touch. The result is true even if the
// touches were all indirect and skipped.
bool CustomInputModule::ProcessTouchEvents() {
  const int count = Input::GetTouchCount();
  for (int i = 0; i < count; ++i) {
    const engine::Touch touch = Input::GetTouch(i);
    if (touch.type == engine::TouchType::Indirect) continue;
    // Has to be asked before GetTouchPointerEventData, which creates the data for a new finger.
    const bool known = GetPointerData(touch.fingerId, false) != nullptr;
    bool pressed = false;
    bool released = false;
    PointerEventData& pointer = GetTouchPointerEventData(touch, pressed, released);
    if (!known) {
      // The finger's earlier tap, for the click count.
      auto it = m_ReleasedTouches.find(touch.fingerId);
      if (it != m_ReleasedTouches.end()) {
        // Setting the old target and then null makes it the last press, which Press compares with
        // its new target.
        pointer.SetPointerPress(it->second.lastPress.Get());
        pointer.SetPointerPress(nullptr);
        pointer.clickTime = it->second.clickTime;
        pointer.clickCount = it->second.clickCount;
        m_ReleasedTouches.erase(it);
      }
    }
    ProcessTouchPress(pointer, pressed, released);
    if (!released) {
      ProcessMove(pointer);
      ProcessDrag(pointer);
    } else {
      // Must be saved before the pointer data is removed. A later lift of the same finger id
      // overwrites the entry.
      m_ReleasedTouches[touch.fingerId] = {pointer.GetLastPress(), pointer.clickTime, pointer.clickCount};
      RemovePointerData(pointer);
    }
    if (IsClearPending()) break;
  }
  return count > 0;
}

// Starts a press for touch and mouse alike. Touch passes enterOnPress because a finger has no
// hover before contact; the mouse gets its enters from ProcessMove.
void CustomInputModule::Press(PointerEventData& pointerEvent, GameObject* currentOverGo, bool enterOnPress) {
  pointerEvent.eligibleForClick = true;
  pointerEvent.delta = Vector2();
  pointerEvent.dragging = false;
  pointerEvent.useDragThreshold = true;
  pointerEvent.pressPosition = pointerEvent.position;
  pointerEvent.pointerPressRaycast = pointerEvent.pointerCurrentRaycast;
  DeselectIfSelectionChanged(currentOverGo, pointerEvent);
  if (enterOnPress && pointerEvent.pointerEnter.Get() != currentOverGo) {
    HandlePointerExitAndEnter(pointerEvent, currentOverGo);
    pointerEvent.pointerEnter = currentOverGo;
  }

  GameObject* newPressed =
      ExecuteEvents::ExecuteHierarchy<engine::IPointerDownHandler>(currentOverGo, pointerEvent, ExecuteEvents::pointerDownHandler);
  if (IsClearPending()) return;
  // With no pointer-down handler up the hierarchy, the click handler becomes the press target, so
  // an object that handles only clicks can still be clicked.
  if (newPressed == nullptr) newPressed = ExecuteEvents::GetEventHandler<engine::IPointerClickHandler>(currentOverGo);

  const float time = Now();
  // Compares with the previous press, so this must come before SetPointerPress changes it. Presses
  // on one target at 1.0, 1.2 and 1.6 s count 1, 2 and 1: the gaps are 0.2 and 0.4 s, each
  // measured from the press before.
  if (newPressed == pointerEvent.GetLastPress()) {
    const float diff = time - pointerEvent.clickTime;
    pointerEvent.clickCount = diff < kDoubleClickSeconds ? pointerEvent.clickCount + 1 : 1;
    pointerEvent.clickTime = time;
  } else {
    pointerEvent.clickCount = 1;
  }
  pointerEvent.SetPointerPress(newPressed);
  pointerEvent.rawPointerPress = currentOverGo;
  pointerEvent.clickTime = time;

  // Looked up apart from the press target, so a button inside a scrolling list can be pressed
  // while the list takes the drag.
  pointerEvent.pointerDrag = ExecuteEvents::GetEventHandler<engine::IDragHandler>(currentOverGo);
  if (GameObject* drag = pointerEvent.pointerDrag.Get()) {
    ExecuteEvents::Execute<engine::IInitializePotentialDragHandler>(drag, pointerEvent, ExecuteEvents::initializePotentialDrag);
  }
}

// Ends a press in a fixed order: pointer up, then click or drop, then end of drag. The drag state
// is cleared last because the drop and end-drag steps still test it.
void CustomInputModule::Release(PointerEventData& pointerEvent, GameObject* currentOverGo) {
  ExecuteEvents::Execute<engine::IPointerUpHandler>(pointerEvent.GetPointerPress(), pointerEvent, ExecuteEvents::pointerUpHandler);
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<engine::IPointerClickHandler>(currentOverGo);
  GameObject* pressTarget = pointerEvent.GetPointerPress();
  // A click needs the press target to be the click handler now under the pointer, so releasing
  // over another handler gives none. Nor does a child that took the pointer-down event while its
  // parent handles the click.
  if (pressTarget != nullptr && pressTarget == clickHandler && pointerEvent.eligibleForClick) {
    const engine::Ref<GameObject> clicked = pressTarget;
    ExecuteEvents::Execute<engine::IPointerClickHandler>(pressTarget, pointerEvent, ExecuteEvents::pointerClickHandler);
    // After the clicked object's own handler, which may have destroyed it (then null is raised).
    m_OnClick.Invoke(clicked.Get());
  } else if (pointerEvent.pointerDrag.Get() != nullptr && pointerEvent.dragging) {
    ExecuteEvents::ExecuteHierarchy<engine::IDropHandler>(currentOverGo, pointerEvent, ExecuteEvents::dropHandler);
  }
  pointerEvent.eligibleForClick = false;
  pointerEvent.SetPointerPress(nullptr);
  pointerEvent.rawPointerPress.Reset();
  // The reference is read again because a click or drop handler may have destroyed the dragged
  // object.
  if (pointerEvent.pointerDrag.Get() != nullptr && pointerEvent.dragging) {
    ExecuteEvents::Execute<engine::IEndDragHandler>(pointerEvent.pointerDrag.Get(), pointerEvent, ExecuteEvents::endDragHandler);
  }
  pointerEvent.dragging = false;
  pointerEvent.pointerDrag.Reset();
}

// The two flags are tested separately, press first, so a tap that begins and ends within one frame
// still gets its whole sequence.
void CustomInputModule::ProcessTouchPress(PointerEventData& pointerEvent, bool pressed, bool released) {
  GameObject* currentOverGo = pointerEvent.pointerCurrentRaycast.gameObject.Get();
  if (pressed) Press(pointerEvent, currentOverGo, true);
  if (released) {
    Release(pointerEvent, currentOverGo);
    // A lifted finger leaves what it was over.
    ExecuteEvents::ExecuteHierarchy<engine::IPointerExitHandler>(pointerEvent.pointerEnter.Get(), pointerEvent,
                                                                 ExecuteEvents::pointerExitHandler);
    pointerEvent.pointerEnter.Reset();
  }
}

void CustomInputModule::ProcessMousePress(MouseButtonEventData& data) {
  PointerEventData& pointerEvent = *data.buttonData;
  GameObject* currentOverGo = pointerEvent.pointerCurrentRaycast.gameObject.Get();
  if (data.PressedThisFrame()) Press(pointerEvent, currentOverGo, false);
  if (data.ReleasedThisFrame()) {
    Release(pointerEvent, currentOverGo);
    if (IsClearPending()) return;
    // Enters and exits may have been held back while the button was down over another object.
    if (currentOverGo != pointerEvent.pointerEnter.Get()) {
      // Going through null first exits everything the pointer was in, then enters the new object
      // afresh.
      HandlePointerExitAndEnter(pointerEvent, nullptr);
      HandlePointerExitAndEnter(pointerEvent, currentOverGo);
    }
  }
}

// The left button's data also carries the hover and the scroll, so ProcessMove runs once per frame
// for the one cursor; right and middle only press and drag. Each press is handled before its drag,
// so that ProcessDrag sees the drag target just set.
void CustomInputModule::ProcessMouseEvent(int id) {
  MouseState& mouse = GetMousePointerEventData(id);
  MouseButtonEventData& left = mouse.GetButtonState(PointerEventData::InputButton::Left);
  // Taken before the press handlers run, so it is the object under the cursor at the start of the
  // step.
  m_CurrentFocusedObject = left.buttonData->pointerCurrentRaycast.gameObject;

  ProcessMousePress(left);
  if (IsClearPending()) return;
  ProcessMove(*left.buttonData);
  ProcessDrag(*left.buttonData);
  MouseButtonEventData& right = mouse.GetButtonState(PointerEventData::InputButton::Right);
  ProcessMousePress(right);
  if (IsClearPending()) return;
  ProcessDrag(*right.buttonData);
  MouseButtonEventData& middle = mouse.GetButtonState(PointerEventData::InputButton::Middle);
  ProcessMousePress(middle);
  if (IsClearPending()) return;
  ProcessDrag(*middle.buttonData);

  if (!Mathf::Approximately(SqrMagnitude(left.buttonData->scrollDelta), 0.0f)) {
    GameObject* scrollHandler =
        ExecuteEvents::GetEventHandler<engine::IScrollHandler>(left.buttonData->pointerCurrentRaycast.gameObject.Get());
    ExecuteEvents::ExecuteHierarchy<engine::IScrollHandler>(scrollHandler, *left.buttonData, ExecuteEvents::scrollHandler);
  }
}

}  // namespace kx
