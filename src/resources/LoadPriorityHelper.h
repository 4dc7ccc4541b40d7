#pragma once
// Placed on a UI object whose image shows a sprite carried by a priority asset. On creation (when
// its object first becomes active, e.g. when a template is instantiated) it fills the image at once
// when that priority asset is loaded; otherwise it shows the placeholder and waits in WeakList until
// the priority asset is created. Registered with the component registry with its three fields.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/Ref.h"

namespace kx {

class PriorityAssetBase;

enum class LoadPriority : std::int32_t { Priority1 = 0, Priority2 = 1, Priority3 = 2 };

class LoadPriorityHelper : public engine::ScriptComponent {
  KX_COMPONENT(LoadPriorityHelper)

 public:
  // Registers the class and its fields "component", "priority" and "componentId".
  static void Register();

  // The UI image to fill.
  engine::Ref<engine::Component> component;
  // The kind of priority asset that holds the sprite; the run time does not read it.
  LoadPriority priority = LoadPriority::Priority1;
  // The name of the priority asset that holds the sprite.
  std::string componentId;

  // Helpers whose priority asset has not arrived yet. Dead entries are dropped by the next walk,
  // and by a sweep once the list has doubled since the last one, so helpers made and destroyed
  // while no priority asset comes (a bundle loaded without its priority passes) cannot pile up.
  static std::vector<engine::Ref<LoadPriorityHelper>> WeakList;
  // Empties WeakList and starts the sweeps afresh.
  static void ClearWaiting();
  // On the creation of a priority asset: every waiting helper that names it gets its image filled
  // and stops waiting; dead entries go; the others keep waiting in their order.
  static void RestoreWaiting(PriorityAssetBase& asset);

 protected:
  void Awake() override;
};

}  // namespace kx
