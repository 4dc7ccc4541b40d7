#pragma once
// Turns pointer down and up on one object into a script call: LuaUIBehaviour.AddEvent puts one on
// the object (Get) and points its onClick at the registry's bridge, which calls the script's
// function with ("down" or "up", the object, the pointer's screen position). Every other event
// kind keeps the event trigger's own behaviour (its configured entries). A later AddEvent, from
// any registry, replaces the handler and the action.

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventTrigger.h"
#include "ui/LuaUIBehaviour.h"

namespace kx {

class EventTriggerListener : public engine::EventTrigger {
  KX_COMPONENT(EventTriggerListener)

  // (action, the object reported for, "down" or "up", the pointer's screen position).
  using VoidDelegate = std::function<void(const LuaUIBehaviouraEvent&, engine::GameObject*, const std::string&,
                                          const engine::Vector2&)>;

  EventTriggerListener() = default;
  // A copy reports nothing: the handler and the object belong to whoever set them.
  EventTriggerListener(const EventTriggerListener& other) : engine::EventTrigger(other) {}

  // The object's listener (added when it has none), now reporting for the object with the action.
  static EventTriggerListener* Get(engine::GameObject* object, LuaUIBehaviouraEvent action);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

  // Registers the class by name for templates and scenes.
  static void Register();

  VoidDelegate onClick;
  engine::Ref<engine::GameObject> go;
  LuaUIBehaviouraEvent action;

 private:
  void Report(const char* type, const engine::PointerEventData& eventData);
};

}  // namespace kx
