/*
 * Moves effect objects from the pool to the live list and back. GetEffectObject takes one out,
 * UpdateEffects steps it and raises the callbacks its timers call for, and ProcessExpiredEffect
 * resets it and returns it. While updateing is set, new objects go to pending, so the live list
 * does not grow under the walk.
 */
#include "world/EffectManager.h"

#include <string>

#include "engine/core/Log.h"
#include "world/PooledWalk.h"

namespace kx {

std::shared_ptr<EffectObject> EffectManager::GetEffectObject(int ownerID, int effectID) {
  std::shared_ptr<EffectObject> effect = pooled::TakeLastOr(pool, [] {
    EffectManager* manager = Instance();
    return std::make_shared<EffectObject>(manager != nullptr ? manager->GetTransform() : nullptr);
  });
  effect->SetOwnerID(ownerID);
  effect->SetEffectID(effectID);
  if (updateing) {
    pending.push_back(effect);
  } else {
    activeEffects.push_back(effect);
  }
  return effect;
}

void EffectManager::Raise(const EffectCallback& callback, int ownerID, int effectID) {
  if (!callback) return;
  // A copy: the callback may replace itself.
  const EffectCallback call = callback;
  pooled::Guarded([&] { call(ownerID, effectID); });
}

void EffectManager::UpdateEffects() {
  const bool walked = pooled::Walk(activeEffects, updateing, [](auto node, const std::shared_ptr<EffectObject>& effect) {
    // An object marked expired is recycled without a step and without a callback.
    if (effect->GetExpired()) {
      activeEffects.erase(node);
      ProcessExpiredEffect(effect);
      return;
    }
    pooled::Guarded([&] { effect->Update(); });
    if (effect->PreparePending()) {
      effect->ClearPrepare();
      Raise(OnEffectPrepare, effect->GetOwnerID(), effect->GetEffectID());
    }
    if (effect->IsComplete()) {
      // Raised before recycling, because Reset sets both ids to -1 and the callback needs the real
      // ones.
      Raise(OnEffectComplete, effect->GetOwnerID(), effect->GetEffectID());
      activeEffects.erase(node);
      ProcessExpiredEffect(effect);
    }
    if (effect->ProcessPending()) {
      effect->ClearProcess();
      Raise(OnEffectProcess, effect->GetOwnerID(), effect->GetEffectID());
    }
  });
  // Always the last of `pending`: objects handed out during one walk join in reverse order.
  if (walked) pooled::JoinPendingReversed(activeEffects, pending);
}

void EffectManager::ProcessExpiredEffect(const std::shared_ptr<EffectObject>& effect) {
  pooled::Guarded([&] { effect->Reset(); });
  // With a limit of 500 an object that finds 499 pooled is kept, and one that finds 500 is let go
  // here after its reset.
  if (static_cast<int>(pool.size()) < ENTITY_POOL_SIZE) {
    pool.push_back(effect);
  } else {
    engine::Log::Warning("ProcessExpiredEffect  more...  " + std::to_string(pool.size()));
  }
}

void EffectManager::Clear() {
  pool.clear();
  activeEffects.clear();
  pending.clear();
  OnEffectComplete = nullptr;
  OnEffectPrepare = nullptr;
  OnEffectProcess = nullptr;
}

}  // namespace kx
