#pragma once
// The base of the input modules that live on an event system's object. The event system chooses
// one active module a frame (ShouldActivateModule, IsModuleSupported) and runs its Process; the
// base keeps the raycast scratch list and offers the shared steps: the first hit of a raycast, the
// enter/exit walk between two objects under a pointer, axis event data with a dead zone.

#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/ui/AxisEventData.h"
#include "engine/ui/BaseEventData.h"
#include "engine/ui/RaycastResult.h"

namespace engine {

class EventSystem;
class GameObject;
class PointerEventData;

class BaseInputModule : public ScriptComponent {
 public:
  BaseInputModule();
  BaseInputModule(const BaseInputModule& other);
  ~BaseInputModule() override;

  virtual void Process() = 0;
  virtual bool IsModuleSupported() const { return true; }
  // The base: the module is active and enabled.
  virtual bool ShouldActivateModule() { return IsActiveAndEnabled(); }
  virtual void DeactivateModule() {}
  virtual void ActivateModule() {}
  // Every frame before the choice of the active module, whether or not this one is chosen.
  virtual void UpdateModule() {}
  virtual bool IsPointerOverGameObject(int /*pointerId*/) const { return false; }

  // The event system on the module's object; null when there is none.
  EventSystem* GetEventSystem() const;

  void OnEnable() override;
  void OnDisable() override;

  // The first hit with an object; an empty result when there is none.
  static RaycastResult FindFirstRaycast(const std::vector<RaycastResult>& candidates);
  static MoveDirection DetermineMoveDirection(float x, float y, float deadZone = 0.6f) {
    return AxisEventData::DetermineMoveDirection(x, y, deadZone);
  }
  // The nearest object that is both g1 or an ancestor of it and g2 or an ancestor of it.
  static GameObject* FindCommonRoot(GameObject* g1, GameObject* g2);

 protected:
  // Exits from the objects the pointer leaves (innermost first, up to the common root with the new
  // target) and enters into the objects it enters (the new target first, up to that root);
  // a null target exits everything hovered.
  void HandlePointerExitAndEnter(PointerEventData& currentPointerData, GameObject* newEnterTarget);
  // Reused data: used flag cleared, the move vector and its direction set.
  AxisEventData& GetAxisEventData(float x, float y, float moveDeadZone);
  // Reused data with the used flag cleared.
  BaseEventData& GetBaseEventData();

  std::vector<RaycastResult> m_RaycastResultCache;

 private:
  AxisEventData m_axisEventData;
  BaseEventData m_baseEventData;
  bool m_eventDataBound = false;
  void BindEventData();
};

}  // namespace engine
