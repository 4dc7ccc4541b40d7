#include "world/EffectManager.h"

#include <exception>
#include <iterator>
#include <string>

#include "engine/core/Log.h"

namespace kx {

namespace {

struct WalkScope {
  explicit WalkScope(bool& flag) : flag(flag) { flag = true; }
  ~WalkScope() { flag = false; }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
  bool& flag;
};

}  // namespace

std::shared_ptr<EffectObject> EffectManager::GetEffectObject(int ownerID, int effectID) {
  std::shared_ptr<EffectObject> effect;
  if (!pool.empty()) {
    effect = std::move(pool.back());
    pool.pop_back();
  } else {
    EffectManager* manager = Instance();
    effect = std::make_shared<EffectObject>(manager != nullptr ? manager->GetTransform() : nullptr);
  }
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
  try {
    call(ownerID, effectID);
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

void EffectManager::UpdateEffects() {
  if (updateing || activeEffects.empty()) return;
  {
    WalkScope walking(updateing);
    std::size_t remaining = activeEffects.size();
    auto node = activeEffects.begin();
    while (remaining-- > 0 && node != activeEffects.end()) {
      auto next = std::next(node);
      // The list's reference may go with the node; the walk keeps its own.
      const std::shared_ptr<EffectObject> effect = *node;
      if (effect->GetExpired()) {
        activeEffects.erase(node);
        ProcessExpiredEffect(effect);
        node = next;
        continue;
      }
      try {
        effect->Update();
      } catch (const std::exception& e) {
        engine::Log::Exception(e);
      }
      if (effect->PreparePending()) {
        effect->ClearPrepare();
        Raise(OnEffectPrepare, effect->GetOwnerID(), effect->GetEffectID());
      }
      if (effect->IsComplete()) {
        Raise(OnEffectComplete, effect->GetOwnerID(), effect->GetEffectID());
        activeEffects.erase(node);
        ProcessExpiredEffect(effect);
      }
      if (effect->ProcessPending()) {
        effect->ClearProcess();
        Raise(OnEffectProcess, effect->GetOwnerID(), effect->GetEffectID());
      }
      node = next;
    }
  }
  // Always the last of `pending`: objects handed out during one walk join in reverse order.
  for (std::size_t count = pending.size(); count > 0 && !pending.empty(); --count) {
    activeEffects.push_back(std::move(pending.back()));
    pending.pop_back();
  }
}

void EffectManager::ProcessExpiredEffect(const std::shared_ptr<EffectObject>& effect) {
  try {
    effect->Reset();
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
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
