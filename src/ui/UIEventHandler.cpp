/*
 * A clicked object that fails the engine's alive test gets one log line; a live one has no effect.
 */
#include "ui/UIEventHandler.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"

namespace kx {

void UIEventHandler::OnButtonClick(engine::GameObject* object) {
  if (!engine::Object::IsAlive(object)) engine::Log::Info("UIEventHandler.OnButtonClick: the clicked object is null", this);
}

void UIEventHandler::Register() { engine::ComponentRegistry::Register<UIEventHandler>(); }

}  // namespace kx
