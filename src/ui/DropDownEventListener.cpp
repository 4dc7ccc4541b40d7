/*
 * Looks up the drop-down on a live object and hands the action to its value-changed event; a dead
 * object or one without a drop-down is ignored.
 */
#include "ui/DropDownEventListener.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void DropDownEventListener::RegisterValueChangeEvent(engine::GameObject* object, std::function<void(int)> action) {
  if (!engine::Object::IsAlive(object)) return;
  if (auto* dropdown = object->GetComponent<engine::Dropdown>()) dropdown->GetOnValueChanged().AddListener(std::move(action));
}

void DropDownEventListener::Register() {
  engine::ComponentRegistry::Register<DropDownEventListener>().Inherit("Dropdown");
}

}  // namespace kx
