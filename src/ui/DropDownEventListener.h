#pragma once
// The engine's drop-down list with one static helper for the scripts: subscribing to the value
// changes of the drop-down on an object.

#include <functional>

#include "engine/core/GameObject.h"
#include "engine/ui/Dropdown.h"

namespace kx {

class DropDownEventListener : public engine::Dropdown {
  KX_COMPONENT(DropDownEventListener)

  // Adds the action to the value-changed event of the object's drop-down; nothing when it has none.
  static void RegisterValueChangeEvent(engine::GameObject* object, std::function<void(int)> action);

  static void Register();
};

}  // namespace kx
