#pragma once
// The model preview's own pointer receiver: pointer down and up on its object become one callback
// with (the object, "down" or "up", the pointer position). Apart from the panel framework's listener
// of the same short name, so it is registered as "ImageEntityEvent.EventTriggerListener".

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventTrigger.h"

namespace kx::ImageEntityEvent {

class EventTriggerListener : public engine::EventTrigger {
 public:
  static constexpr std::string_view StaticClassName = "ImageEntityEvent.EventTriggerListener";
  std::string_view GetClassName() const override { return StaticClassName; }
  std::unique_ptr<engine::Component> CloneComponent() const override { return CloneAs<EventTriggerListener>(*this); }

  using VoidDelegate = std::function<void(engine::GameObject*, const std::string&, const engine::Vector2&)>;

  EventTriggerListener() = default;
  // A copy calls nothing: the callback belongs to whoever set it.
  EventTriggerListener(const EventTriggerListener& other) : engine::EventTrigger(other) {}

  // The object's listener, added when it has none.
  static EventTriggerListener* Get(engine::GameObject* go);

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;

  VoidDelegate onClick;

 private:
  void Report(const char* type, const engine::PointerEventData& eventData);
};

}  // namespace kx::ImageEntityEvent
