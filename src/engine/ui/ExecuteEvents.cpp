/*
 * Backs the header's dispatch templates with checked casts of the event data, the step to a parent
 * object and the test that a component may receive events.
 */
#include "engine/ui/ExecuteEvents.h"

#include "engine/core/Exceptions.h"
#include "engine/core/Transform.h"

namespace engine {

PointerEventData& ExecuteEvents::AsPointer(BaseEventData& data) {
  auto* pointer = dynamic_cast<PointerEventData*>(&data);
  // When a handler kind run by Execute throws this, Execute catches and logs it, and the event
  // still counts as handled.
  if (pointer == nullptr) throw InvalidOperationException("Invalid type: BaseEventData passed to event expecting PointerEventData");
  return *pointer;
}

AxisEventData& ExecuteEvents::AsAxis(BaseEventData& data) {
  auto* axis = dynamic_cast<AxisEventData*>(&data);
  if (axis == nullptr) throw InvalidOperationException("Invalid type: BaseEventData passed to event expecting AxisEventData");
  return *axis;
}

GameObject* ExecuteEvents::ParentOf(const GameObject* gameObject) {
  if (gameObject == nullptr || gameObject->IsDestroyed()) return nullptr;
  Transform* parent = gameObject->GetTransform()->GetParent();
  return parent != nullptr ? parent->GetGameObject() : nullptr;
}

// The null and destroyed checks come first, so IsActiveAndEnabled is asked only of a live
// component.
bool ExecuteEvents::ShouldSendTo(const Component* component) {
  return component != nullptr && !component->IsDestroyed() && component->IsActiveAndEnabled();
}

}  // namespace engine
