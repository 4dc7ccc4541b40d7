/*
 * The button and transform overloads reduce their argument to its object and end in one AddClick
 * or AddEvent, which records the object through Register before attaching anything. Clicks and
 * events share one map, so an object holds a single registration of either kind until RemoveClick
 * or ClearClick drops it. Removal works from the button stored in the entry, not from a fresh
 * lookup.
 */
#include "ui/LuaUIBehaviour.h"

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "ui/EventTriggerListener.h"

namespace kx {

void LuaUIBehaviour::Register(engine::GameObject* object, engine::Button* button) {
  // Two objects with the same name are separate keys; the name serves only the message.
  if (m_buttonClicks.contains(object->GetInstanceID())) {
    throw ArgumentException(
        fmt::format("An item with the same key has already been added. Key: {0}", object->GetName()), "key");
  }
  m_buttonClicks.emplace(object->GetInstanceID(), Registration{object, button});
}

void LuaUIBehaviour::AddClick(engine::GameObject* object, Action action, engine::Button* button) {
  if (!engine::Object::IsAlive(object)) return;
  // A null or dead button falls back to the one on the object itself.
  if (!engine::Object::IsAlive(button)) button = object->GetComponent<engine::Button>();
  // Checked before registering, so a failed call leaves no entry behind.
  if (button == nullptr) throw ArgumentException(fmt::format("AddClick: {0} has no Button", object->GetName()), "button");
  // Throws on a duplicate before the listener is added, so a second AddClick cannot make the
  // button run two actions.
  Register(object, button);
  button->GetOnClick().AddListener(std::move(action));
}

void LuaUIBehaviour::AddClick(engine::Button* button, Action action) {
  if (!engine::Object::IsAlive(button)) return;
  AddClick(button->GetGameObject(), std::move(action), button);
}

void LuaUIBehaviour::AddClick(engine::Transform* transform, Action action) {
  if (!engine::Object::IsAlive(transform)) return;
  AddClick(transform->GetGameObject(), std::move(action), nullptr);
}

void LuaUIBehaviour::AddEvent(engine::GameObject* object, LuaUIBehaviouraEvent event, engine::Button* button) {
  if (!engine::Object::IsAlive(object)) return;
  // The button is stored as given, without AddClick's lookup; when it is null, RemoveClick has no
  // click listeners to clear.
  Register(object, button);
  EventTriggerListener* listener = EventTriggerListener::Get(object, std::move(event));
  // Get has already given the script's event to the listener. OnEvent is static, so this
  // assignment ties the listener to no particular registry.
  listener->onClick = &LuaUIBehaviour::OnEvent;
}

void LuaUIBehaviour::AddEvent(engine::Button* button, LuaUIBehaviouraEvent event) {
  if (!engine::Object::IsAlive(button)) return;
  AddEvent(button->GetGameObject(), std::move(event), button);
}

void LuaUIBehaviour::AddEvent(engine::Transform* transform, LuaUIBehaviouraEvent event) {
  if (!engine::Object::IsAlive(transform)) return;
  AddEvent(transform->GetGameObject(), std::move(event), nullptr);
}

// Swaps the order on the way: the listener reports object then type, the script's function takes
// type then object. An empty action is ignored.
void LuaUIBehaviour::OnEvent(const LuaUIBehaviouraEvent& action, engine::GameObject* go, const std::string& type,
                             const engine::Vector2& position) {
  if (action) action(type, go, position);
}

void LuaUIBehaviour::RemoveClick(engine::GameObject* object) {
  if (object == nullptr) return;
  auto it = m_buttonClicks.find(object->GetInstanceID());
  if (it == m_buttonClicks.end()) return;
  // The button may be gone or was never stored; the entry is erased all the same.
  if (engine::Button* button = it->second.button.Get()) button->GetOnClick().RemoveAllListeners();
  m_buttonClicks.erase(it);
}

void LuaUIBehaviour::RemoveClick(engine::Transform* transform) {
  if (transform != nullptr) RemoveClick(transform->GetGameObject());
}

void LuaUIBehaviour::RemoveClick(engine::Button* button) {
  if (button != nullptr) RemoveClick(button->GetGameObject());
}

bool LuaUIBehaviour::HasEvent(engine::GameObject* object) const {
  // True for objects registered through AddClick as well as AddEvent.
  return object != nullptr && m_buttonClicks.contains(object->GetInstanceID());
}

void LuaUIBehaviour::ClearClick() {
  for (auto& [id, entry] : m_buttonClicks) {
    // Clears clicks only; the listeners AddEvent set up stay on their objects.
    if (engine::Button* button = entry.button.Get()) button->GetOnClick().RemoveAllListeners();
  }
  m_buttonClicks.clear();
}

}  // namespace kx
