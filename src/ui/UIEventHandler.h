#pragma once
// A small component a template can point a click at: it only says so in the log when the clicked
// object it is handed is missing.

#include "engine/core/GameObject.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

class UIEventHandler : public engine::ScriptComponent {
  KX_COMPONENT(UIEventHandler)

  void OnButtonClick(engine::GameObject* object);

  static void Register();
};

}  // namespace kx
