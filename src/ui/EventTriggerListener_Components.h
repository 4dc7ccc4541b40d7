#pragma once
// Hands the raw pointer down and up on one object to a single handler, with the kind as text
// ("Componet_Down", "Componet_Up") and the event: the list's tap test listens through it. Every
// other event kind keeps the event trigger's own behaviour.

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/PointerEventData.h"

namespace kx {

class EventTriggerListener_Components : public engine::EventTrigger {
  KX_COMPONENT(EventTriggerListener_Components)

  using VoidDelegate = std::function<void(const std::string&, engine::PointerEventData&)>;
  static constexpr const char* COMPONENT_DOWN = "Componet_Down";
  static constexpr const char* COMPONENT_UP = "Componet_Up";

  EventTriggerListener_Components() = default;
  // A copy reports nothing: the handler belongs to whoever set it.
  EventTriggerListener_Components(const EventTriggerListener_Components& other) : engine::EventTrigger(other) {}

  // The object's listener, added when it has none.
  static EventTriggerListener_Components* Get(engine::GameObject* object);

  void OnPointerDown(engine::PointerEventData& eventData) override { Report(COMPONENT_DOWN, eventData); }
  void OnPointerUp(engine::PointerEventData& eventData) override { Report(COMPONENT_UP, eventData); }

  static void Register();

  VoidDelegate onClick;

 private:
  void Report(const char* type, engine::PointerEventData& eventData) {
    if (!onClick) return;
    const VoidDelegate handler = onClick;  // the handler may replace itself
    handler(type, eventData);
  }
};

}  // namespace kx
