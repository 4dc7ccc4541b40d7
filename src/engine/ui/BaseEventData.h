#pragma once
// What every interface event carries: the event system it came from, whether a handler has used
// it, and the selected object at the time. Pointer and axis events extend it.

#include "engine/core/Ref.h"

namespace engine {

class BaseInputModule;
class EventSystem;
class GameObject;

class BaseEventData {
 public:
  explicit BaseEventData(EventSystem* eventSystem = nullptr);
  virtual ~BaseEventData();
  BaseEventData(const BaseEventData&) = default;
  BaseEventData& operator=(const BaseEventData&) = default;

  // Null when the event system is gone (or the data was made without one).
  EventSystem* GetEventSystem() const;
  // The event system's active module; null without one.
  BaseInputModule* GetCurrentInputModule() const;
  // The event system's selected object (setting it selects through the event system).
  GameObject* GetSelectedObject() const;
  void SetSelectedObject(GameObject* gameObject);

  bool IsUsed() const { return m_used; }
  // A handler marks the event as dealt with; later steps of the module may skip their own work.
  void Use() { m_used = true; }
  // Ready for another dispatch.
  virtual void Reset() { m_used = false; }

 private:
  Ref<EventSystem> m_eventSystem;
  bool m_used = false;
};

}  // namespace engine
