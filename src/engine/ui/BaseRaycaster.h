#pragma once
// A source of pointer hits for the event system. Enabled raycasters are listed here; the event
// system asks each of them in turn (RaycastAll) and sorts the hits together.

#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/ui/RaycastResult.h"

namespace engine {

class Camera;
class PointerEventData;

class BaseRaycaster : public ScriptComponent {
 public:
  BaseRaycaster();
  BaseRaycaster(const BaseRaycaster& other);
  ~BaseRaycaster() override;

  // Appends the hits under the event's position, front to back.
  virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) = 0;
  // The camera the hits are seen through; null for a screen-space overlay.
  virtual Camera* GetEventCamera() const = 0;
  // Hits of a raycaster with a higher priority come first (the event system's sort).
  virtual int GetSortOrderPriority() const;
  virtual int GetRenderOrderPriority() const;

  // Enabled raycasters, in the order they were enabled.
  static const std::vector<BaseRaycaster*>& GetRaycasters();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool m_registered = false;
};

}  // namespace engine
