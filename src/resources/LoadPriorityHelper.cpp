#include "resources/LoadPriorityHelper.h"

#include "engine/core/ComponentRegistry.h"
#include "resources/PriorityAssetBase.h"

namespace kx {

std::vector<engine::Ref<LoadPriorityHelper>> LoadPriorityHelper::WeakList;

void LoadPriorityHelper::Register() {
  engine::ComponentRegistry::Register<LoadPriorityHelper>()
      .Field("component", &LoadPriorityHelper::component)
      .Field("priority", &LoadPriorityHelper::priority)
      .Field("componentId", &LoadPriorityHelper::componentId);
}

void LoadPriorityHelper::Awake() {
  if (componentId.empty()) return;
  auto it = PriorityAssetBase::AssetMap.find(componentId);
  if (it != PriorityAssetBase::AssetMap.end()) {
    if (PriorityAssetBase* loaded = it->second.Get()) {
      loaded->RestoreAsset(component.Get());
      return;
    }
  }
  PriorityAssetBase::BeforeLoad(component.Get());
  PriorityAssetBase::RegisterClasses();  // sets the priority tables up on first use
  WeakList.emplace_back(this);
}

}  // namespace kx
