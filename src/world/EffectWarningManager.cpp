/*
 * Hands out warning markers, steps the live ones and files finished ones for reuse. A marker goes
 * from its shape type's free list to `activeEffects`, by way of `pending` while a walk is using
 * that list, and returns through ProcessExpiredEffect once complete. `updateing` decides which of
 * the two lists takes a newly shown marker.
 */
#include "world/EffectWarningManager.h"

#include "engine/core/Log.h"
#include "world/PooledWalk.h"

namespace kx {

std::shared_ptr<EffectWarningObject> EffectWarningManager::ShowWarning(int shapeType, float x, float y, float z,
                                                                       float rangeX, float rangeZ, float lifetime) {
  std::shared_ptr<EffectWarningObject> marker;
  std::vector<std::shared_ptr<EffectWarningObject>>& free = pool[shapeType];
  const bool pooled = !free.empty();
  if (pooled) {
    marker = std::move(free.back());
    free.pop_back();
  } else {
    EffectWarningManager* manager = Instance();
    marker = std::make_shared<EffectWarningObject>(manager != nullptr ? manager->GetTransform() : nullptr);
  }
  try {
    marker->ShowWarning(shapeType, x, y, z, rangeX, rangeZ, lifetime);
  } catch (...) {
    // Once popped, the marker is in no list, so a failed show has to put it back. The free list is
    // looked up afresh because a template load can call into scripts, which may have changed
    // `pool`.
    if (pooled) pool[shapeType].push_back(marker);
    throw;
  }
  if (updateing) {
    pending.push_back(marker);
  } else {
    activeEffects.push_back(marker);
  }
  return marker;
}

void EffectWarningManager::UpdateWarnings() {
  const bool walked =
      pooled::Walk(activeEffects, updateing, [](auto node, const std::shared_ptr<EffectWarningObject>& marker) {
        pooled::Guarded([&] { marker->Update(); });
        // Tested after the step, so a marker whose lifetime runs out in this Update is recycled in
        // the same walk.
        if (marker->IsComplete()) {
          activeEffects.erase(node);
          ProcessExpiredEffect(marker);
        }
      });
  if (walked) pooled::JoinPendingReversed(activeEffects, pending);
}

void EffectWarningManager::ProcessExpiredEffect(const std::shared_ptr<EffectWarningObject>& marker) {
  marker->Reset();
  std::vector<std::shared_ptr<EffectWarningObject>>& free = pool[marker->GetShapeType()];
  if (static_cast<int>(free.size()) < ENTITY_POOL_SIZE) {
    free.push_back(marker);
  } else {
    engine::Log::Error("ProcessExpiredEffect  more...");
  }
}

void EffectWarningManager::ClearAll() {
  // No script runs inside the walk, so this never meets one; pending markers are live ones too.
  std::vector<std::shared_ptr<EffectWarningObject>> live(activeEffects.begin(), activeEffects.end());
  live.insert(live.end(), pending.begin(), pending.end());
  activeEffects.clear();
  pending.clear();
  for (const auto& marker : live) {
    ProcessExpiredEffect(marker);
    // Needed besides the pool loop below: a marker turned away by a full free list is reachable
    // only here. For the others the second Destory finds no instance and does nothing.
    marker->Destory();
  }
  for (auto& [shape, free] : pool) {
    for (const auto& marker : free) marker->Destory();
  }
  EffectWarningObject::GetWarningObject_Sources()->Clear();
}

void EffectWarningManager::Clear() {
  pool.clear();
  activeEffects.clear();
  pending.clear();
  EffectWarningObject::GetWarningObject_Sources()->Clear();
}

}  // namespace kx
