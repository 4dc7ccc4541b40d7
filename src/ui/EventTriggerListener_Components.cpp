/*
 * Finds or adds an object's listener without touching its handler: a repeated Get returns the same
 * component with onClick as it was, and a newly added one stays silent until the caller sets
 * onClick.
 */
#include "ui/EventTriggerListener_Components.h"

#include "core/Exceptions.h"
#include "engine/core/ComponentRegistry.h"

namespace kx {

EventTriggerListener_Components* EventTriggerListener_Components::Get(engine::GameObject* object) {
  if (!engine::Object::IsAlive(object)) {
    throw ArgumentNullException("EventTriggerListener_Components.Get needs an object", "go");
  }
  auto* listener = object->GetComponent<EventTriggerListener_Components>();
  return listener != nullptr ? listener : object->AddComponent<EventTriggerListener_Components>();
}

void EventTriggerListener_Components::Register() {
  engine::ComponentRegistry::Register<EventTriggerListener_Components>();
}

}  // namespace kx
