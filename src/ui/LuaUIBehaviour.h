#pragma once
// A panel's registry of script handlers: the objects whose button clicks (AddClick) or raw pointer
// down and up (AddEvent) the panel's script listens to. It owns only the registry; the listeners
// live on the buttons and on the objects' EventTriggerListener. UIManager pools released
// registries, so Reset must leave one as good as new.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/ui/Selectable.h"

namespace kx {

// (type "down" or "up", the object reported for, the pointer's screen position).
using LuaUIBehaviouraEvent = std::function<void(const std::string&, engine::GameObject*, const engine::Vector2&)>;

class LuaUIBehaviour {
 public:
  using Action = std::function<void()>;

  struct Registration {
    engine::Ref<engine::GameObject> object;
    engine::Ref<engine::Button> button;  // none for objects registered by AddEvent's transform form
  };

  // Registers object -> button (the object's own button when none is given) and adds the action to
  // the button's clicks. Nothing for a null object; ArgumentException, registering nothing, when the
  // object is registered already or has no button.
  void AddClick(engine::GameObject* object, Action action, engine::Button* button);
  void AddClick(engine::Button* button, Action action);
  void AddClick(engine::Transform* transform, Action action);

  // Registers object -> button (the transform form stores none; a duplicate is an
  // ArgumentException) and points the object's EventTriggerListener at this registry, so that
  // pointer down and up reach `event`. Nothing for a null object. The listener stays on the object
  // after RemoveClick and keeps reporting.
  void AddEvent(engine::GameObject* object, LuaUIBehaviouraEvent event, engine::Button* button);
  void AddEvent(engine::Button* button, LuaUIBehaviouraEvent event);
  void AddEvent(engine::Transform* transform, LuaUIBehaviouraEvent event);

  // Removes every click listener of the registered button and forgets the object; nothing for a
  // null or unregistered one.
  void RemoveClick(engine::GameObject* object);
  void RemoveClick(engine::Transform* transform);
  void RemoveClick(engine::Button* button);

  bool HasEvent(engine::GameObject* object) const;
  // Every registered button loses its click listeners; the registry is emptied.
  void ClearClick();
  void Reset() { ClearClick(); }

  // The bridge AddEvent installs on the listener: hands the pointer event on to the script.
  static void OnEvent(const LuaUIBehaviouraEvent& action, engine::GameObject* go, const std::string& type,
                      const engine::Vector2& position);

  const std::map<int, Registration>& Registrations() const { return m_buttonClicks; }

 private:
  void Register(engine::GameObject* object, engine::Button* button);

  // Keyed by the object's instance id, so a destroyed object's entry is still found and removed.
  std::map<int, Registration> m_buttonClicks;
};

}  // namespace kx
