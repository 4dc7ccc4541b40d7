/*
 * Binds a listener to an object and forwards its pointer presses to one handler. Get finds or adds
 * the component and sets its object and action; the two pointer overrides then go through Report,
 * which drops the event while onClick is empty.
 */
#include "ui/EventTriggerListener.h"

#include "core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/ui/PointerEventData.h"

namespace kx {

EventTriggerListener* EventTriggerListener::Get(engine::GameObject* object, LuaUIBehaviouraEvent action) {
  if (!engine::Object::IsAlive(object)) throw ArgumentNullException("EventTriggerListener.Get needs an object", "go");
  auto* listener = object->GetComponent<EventTriggerListener>();
  if (listener == nullptr) listener = object->AddComponent<EventTriggerListener>();
  // A repeated Get rebinds the same component and leaves onClick as it was, so the caller has to
  // set the handler itself.
  listener->go = object;
  listener->action = std::move(action);
  return listener;
}

void EventTriggerListener::Report(const char* type, const engine::PointerEventData& eventData) {
  if (!onClick) return;
  // Copies: the script called may replace them (AddEvent) or destroy this object.
  const VoidDelegate handler = onClick;
  const LuaUIBehaviouraEvent reported = action;
  handler(reported, go.Get(), type, eventData.position);
}

// The base class's version is not called, so entries configured on the trigger for this event do
// not run.
void EventTriggerListener::OnPointerDown(engine::PointerEventData& eventData) { Report("down", eventData); }

void EventTriggerListener::OnPointerUp(engine::PointerEventData& eventData) { Report("up", eventData); }

void EventTriggerListener::Register() { engine::ComponentRegistry::Register<EventTriggerListener>(); }

}  // namespace kx
