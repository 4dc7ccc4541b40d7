#pragma once
// The interface event system of a scene: it keeps the selected object, chooses the input module
// that runs each frame among the modules on its object, and gathers pointer hits from every
// raycaster (RaycastAll).
//
// The current event system (the one enabled last and still enabled) runs in the frame's input
// phase: the modules' UpdateModule, then the choice of the active module (the first, in component
// order, that is supported and wants to be active; failing that the first supported one), then,
// unless the active module just changed, its Process. The phase handler is installed while any
// event system is enabled.

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/BaseInputModule.h"
#include "engine/ui/RaycastResult.h"

namespace engine {

class BaseEventData;
class PointerEventData;

class EventSystem : public ScriptComponent {
  KX_COMPONENT(EventSystem)

  EventSystem();
  EventSystem(const EventSystem& other);
  ~EventSystem() override;

  // Null when no event system is enabled.
  static EventSystem* GetCurrent();
  // Makes an enabled event system the current one (null or a disabled one is ignored).
  static void SetCurrent(EventSystem* eventSystem);

  bool GetSendNavigationEvents() const { return m_sendNavigationEvents; }
  void SetSendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
  // Screen pixels a pointer moves from its press before a drag begins. Negative values read as 0.
  int GetPixelDragThreshold() const { return m_dragThreshold; }
  void SetPixelDragThreshold(int pixels) { m_dragThreshold = pixels < 0 ? 0 : pixels; }
  GameObject* GetFirstSelectedGameObject() const { return m_firstSelected.Get(); }
  void SetFirstSelectedGameObject(GameObject* gameObject) { m_firstSelected = gameObject; }
  GameObject* GetCurrentSelectedGameObject() const { return m_currentSelected.Get(); }
  BaseInputModule* GetCurrentInputModule() const { return m_currentInputModule.Get(); }

  // Sends deselect to the former selection and select to the new one, with the given event data
  // (plain event data when null). A selection made from inside a select or deselect handler is
  // refused with an error line; selecting the selected object again sends nothing.
  void SetSelectedGameObject(GameObject* selected, BaseEventData* pointer = nullptr);
  bool IsAlreadySelecting() const { return m_selectionGuard; }

  // Every hit under the pointer from every enabled raycaster, front to back (see the .cpp for the
  // order).
  void RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const;
  // Whether the pointer (a finger id, or -1 for the mouse) is over an interface object, as the
  // active module last saw it.
  bool IsPointerOverGameObject(int pointerId = -1) const;

  // Collects the input modules on the object again (modules call it when enabled or disabled).
  void UpdateModules();
  // One frame of the event system; the input phase calls it on the current one.
  void Tick();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void ChangeEventModule(BaseInputModule* module);

  Ref<GameObject> m_firstSelected;
  Ref<GameObject> m_currentSelected;
  Ref<BaseInputModule> m_currentInputModule;
  std::vector<Ref<BaseInputModule>> m_modules;
  bool m_sendNavigationEvents = true;
  int m_dragThreshold = 10;
  bool m_selectionGuard = false;
  bool m_registered = false;
};

}  // namespace engine
