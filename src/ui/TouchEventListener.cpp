/*
 * Turns the engine's pointer events into reports for subscribers and, when asked, hands them on to
 * another object. Each pointer handler reports first and passes on second. `_isHandling` marks a
 * touch in progress: the down sets it, an up, end-drag or cancel clears it, and both the
 * long-press timer in Update and the cancel in Interrupt depend on it.
 */
#include "ui/TouchEventListener.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "ui/PassEvent.h"

namespace kx {

using engine::ExecuteEvents;
using engine::PointerEventData;

// Touch state starts fresh as well, so a copy made during a press has no touch to time or cancel.
TouchEventListener::TouchEventListener(const TouchEventListener& other)
    : engine::EventTrigger(other),
      _isAcceptLongPress(other._isAcceptLongPress),
      _longPressDelay(other._longPressDelay),
      _isPassEvent(other._isPassEvent) {}

TouchEventListener* TouchEventListener::RegisterTouchEvent(engine::GameObject* sender, OnTouchEvent action,
                                                           bool isAcceptLongPress, float longPressDelay,
                                                           bool isPassEvent, const void* identity) {
  if (!engine::Object::IsAlive(sender)) return nullptr;
  auto* listener = sender->GetComponent<TouchEventListener>();
  if (listener == nullptr) {
    listener = sender->AddComponent<TouchEventListener>();
    listener->_sender = sender;
  }
  listener->_action.Add(std::move(action), identity);
  // One listener serves all subscribers of the object, so these settings are shared: if one
  // registers with long press and a second without, the first stops getting long presses too.
  listener->_longPressDelay = longPressDelay;
  listener->_isAcceptLongPress = isAcceptLongPress;
  listener->_isPassEvent = isPassEvent;
  return listener;
}

// The listener stays on the object with its settings, so it can still pass events on with no
// subscribers left.
void TouchEventListener::UnregisterTouchEvent(engine::GameObject* sender, const void* identity) {
  if (!engine::Object::IsAlive(sender)) return;
  if (auto* listener = sender->GetComponent<TouchEventListener>()) listener->_action.Remove(identity);
}

void TouchEventListener::UnregisterAllTouchEvent(engine::GameObject* sender) {
  if (!engine::Object::IsAlive(sender)) return;
  if (auto* listener = sender->GetComponent<TouchEventListener>()) listener->_action.Clear();
}

void TouchEventListener::Report(EventTriggerTypeExt type, float x, float y) { _action.Invoke(_sender.Get(), type, x, y); }

void TouchEventListener::Report(EventTriggerTypeExt type, const PointerEventData& eventData) {
  // The event's own position: a pointer is not always a touch (the mouse), and a touch may be gone.
  Report(type, eventData.position.x, eventData.position.y);
}

template <class T>
void TouchEventListener::Pass(PointerEventData& eventData, ExecuteEvents::EventFunction<T> functor, bool beginsDrag) {
  if (!_isPassEvent) return;
  // Once a begin-drag has found a receiver, every passed event goes straight to it, even when the
  // pointer has moved over something else. If none was found, each later drag event searches
  // again.
  if (engine::GameObject* receiver = _dragPassReceiver.Get()) {
    ExecutePassed<T>(receiver, GetGameObject(), eventData, functor);
    return;
  }
  engine::GameObject* target = PassEvent<T>(eventData, GetGameObject(), GetGameObject(), functor);
  if (beginsDrag) _dragPassReceiver = target;
}

void TouchEventListener::OnPointerDown(PointerEventData& eventData) {
  // Set before the report, so subscribers already see IsHandling as true during the down.
  _isHandling = true;
  _isRespondedLongPress = false;
  if (_isAcceptLongPress) {
    _isMeetLongPress = true;
    _lastDownTime = engine::Time::GetTime();
  }
  Report(EventTriggerTypeExt::PointerDown, eventData);
  Pass<engine::IPointerDownHandler>(eventData, &ExecuteEvents::pointerDownHandler);
}

// Ending the touch here stops the hold timer and keeps a later disable or focus loss from
// reporting a cancel.
void TouchEventListener::OnPointerUp(PointerEventData& eventData) {
  Report(EventTriggerTypeExt::PointerUp, eventData);
  _isHandling = false;
  Pass<engine::IPointerUpHandler>(eventData, &ExecuteEvents::pointerUpHandler);
}

void TouchEventListener::OnPointerClick(PointerEventData& eventData) {
  // A swallowed click is not passed on to the other object either.
  if (_isRespondedLongPress) return;
  Report(EventTriggerTypeExt::PointerClick, eventData);
  Pass<engine::IPointerClickHandler>(eventData, &ExecuteEvents::pointerClickHandler);
}

void TouchEventListener::OnBeginDrag(PointerEventData& eventData) {
  // Movement rules out a long press that has not fired yet; one already reported can still be
  // followed by drag reports.
  _isMeetLongPress = false;
  Report(EventTriggerTypeExt::BeginDrag, eventData);
  Pass<engine::IBeginDragHandler>(eventData, &ExecuteEvents::beginDragHandler, true);
}

void TouchEventListener::OnDrag(PointerEventData& eventData) {
  Report(EventTriggerTypeExt::Drag, eventData);
  Pass<engine::IDragHandler>(eventData, &ExecuteEvents::dragHandler);
}

void TouchEventListener::OnEndDrag(PointerEventData& eventData) {
  Report(EventTriggerTypeExt::EndDrag, eventData);
  _isHandling = false;
  Pass<engine::IEndDragHandler>(eventData, &ExecuteEvents::endDragHandler);
  // Released only after the end-drag is passed, so the receiver that saw the drag begin also sees
  // it end.
  _dragPassReceiver.Reset();
}

// A cancel carries no pointer position, hence the zeros, and is not passed on.
void TouchEventListener::OnCancel(engine::BaseEventData& /*eventData*/) {
  Report(EventTriggerTypeExt::Cancel, 0.0f, 0.0f);
  _isHandling = false;
}

void TouchEventListener::OnLongPress() {
  // Marked before the report, so Update cannot fire a second time for this touch.
  _isRespondedLongPress = true;
  Report(EventTriggerTypeExt::LongPress, 0.0f, 0.0f);
}

void TouchEventListener::Update() {
  if (!_isHandling || !_isAcceptLongPress || !_isMeetLongPress || _isRespondedLongPress) return;
  // Fires while the pointer is still down, on the first frame strictly past the delay: a press at
  // 10.0 with a delay of 0.5 reports just after 10.5.
  if (engine::Time::GetTime() - _lastDownTime > _longPressDelay) OnLongPress();
}

void TouchEventListener::Interrupt() {
  if (!_isHandling) return;
  // Cleared first: a subscriber that switches the object off must not get a second cancel.
  _isHandling = false;
  Report(EventTriggerTypeExt::Cancel, 0.0f, 0.0f);
}

void TouchEventListener::OnDisable() {
  // Runs while the subscribers are still attached, so they learn that the touch ended.
  Interrupt();
  engine::EventTrigger::OnDisable();
}

void TouchEventListener::OnApplicationFocus(bool focused) {
  if (!focused) Interrupt();
}

// No fields are registered, so the settings come from RegisterTouchEvent or from a copied
// listener.
void TouchEventListener::Register() { engine::ComponentRegistry::Register<TouchEventListener>(); }

}  // namespace kx
