/*
 * Get finds or adds the listener on an object, and its owner then sets onClick. Both pointer
 * overrides go through Report, which hands that single callback the listener's own object and the
 * event's position.
 */
#include "ui/ImageEntityEventTriggerListener.h"

#include "core/Exceptions.h"
#include "engine/ui/PointerEventData.h"

namespace kx::ImageEntityEvent {

EventTriggerListener* EventTriggerListener::Get(engine::GameObject* go) {
  if (!engine::Object::IsAlive(go)) throw ArgumentNullException("EventTriggerListener.Get needs an object", "go");
  auto* listener = go->GetComponent<EventTriggerListener>();
  if (listener == nullptr) listener = go->AddComponent<EventTriggerListener>();
  return listener;
}

void EventTriggerListener::Report(const char* type, const engine::PointerEventData& eventData) {
  // Calling an empty std::function would throw, so events arriving before a callback is set are
  // dropped.
  if (!onClick) return;
  const VoidDelegate handler = onClick;  // the call may replace it
  handler(GetGameObject(), type, eventData.position);
}

void EventTriggerListener::OnPointerDown(engine::PointerEventData& eventData) { Report("down", eventData); }

void EventTriggerListener::OnPointerUp(engine::PointerEventData& eventData) { Report("up", eventData); }

}  // namespace kx::ImageEntityEvent
