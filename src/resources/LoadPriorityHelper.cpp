#include "resources/LoadPriorityHelper.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "resources/PriorityAssetBase.h"

namespace kx {

std::vector<engine::Ref<LoadPriorityHelper>> LoadPriorityHelper::WeakList;

namespace {

constexpr std::size_t kFirstSweep = 64;
// WeakList's size at which dead entries are swept next: twice what the last sweep left, so the
// sweeps cost a constant per helper.
std::size_t s_sweepAt = kFirstSweep;

}  // namespace

void LoadPriorityHelper::ClearWaiting() {
  WeakList.clear();
  s_sweepAt = kFirstSweep;
}

void LoadPriorityHelper::RestoreWaiting(PriorityAssetBase& asset) {
  // One pass over what waits now, taken out of the list, keeping the waiting helpers in their
  // order (a long list costs one walk, not an erase per entry). Helpers that start waiting during
  // a RestoreAsset go to the list itself and end up behind the ones kept here.
  std::vector<engine::Ref<LoadPriorityHelper>> waiting;
  waiting.swap(WeakList);
  std::size_t kept = 0;
  std::size_t i = 0;
  struct Merge {
    std::vector<engine::Ref<LoadPriorityHelper>>& waiting;
    const std::size_t& kept;
    const std::size_t& i;
    // Also on a throw: the entries not walked yet stay.
    ~Merge() {
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(kept),
                    waiting.begin() + static_cast<std::ptrdiff_t>(i));
      for (engine::Ref<LoadPriorityHelper>& helper : WeakList) waiting.push_back(std::move(helper));
      WeakList.swap(waiting);
    }
  } merge{waiting, kept, i};
  for (; i < waiting.size(); ++i) {
    LoadPriorityHelper* helper = waiting[i].Get();
    if (helper == nullptr) continue;
    if (helper->componentId == asset.GetName()) {
      waiting[i] = nullptr;  // before the call: a throw leaves the entry dead, not restored twice
      asset.RestoreAsset(helper->component.Get());
      continue;
    }
    if (kept != i) waiting[kept] = std::move(waiting[i]);
    ++kept;
  }
}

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
  if (WeakList.size() >= s_sweepAt) {
    std::erase_if(WeakList, [](const engine::Ref<LoadPriorityHelper>& helper) { return helper.Get() == nullptr; });
    s_sweepAt = std::max(kFirstSweep, 2 * WeakList.size());
  }
  WeakList.emplace_back(this);
}

}  // namespace kx
