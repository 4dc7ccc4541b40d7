/*
 * Lends entities from one pool and takes them back when they expire. Get moves an entity into
 * `activeEntitys`; UpdateEntities steps it there until its expired flag is set, then
 * ProcessExpiredEntity resets it and pools it if there is room.
 */
#include "world/EntityManager.h"

#include "engine/core/Log.h"
#include "world/PooledWalk.h"

namespace kx {

std::shared_ptr<EntityObject> EntityManager::Get(int ID) {
  std::shared_ptr<EntityObject> entity = pooled::TakeLastOr(pool, [] {
    EntityManager* manager = Instance();
    return std::make_shared<EntityObject>(manager != nullptr ? manager->GetTransform() : nullptr);
  });
  entity->SetID(ID);
  activeEntitys.push_back(entity);
  return entity;
}

void EntityManager::DeadComplete(const std::shared_ptr<EntityObject>& entityObj) { DeadComplete(entityObj.get()); }

void EntityManager::DeadComplete(EntityObject* entityObj) {
  if (entityObj == nullptr || !DeadActionOverCallBack) return;
  // A copy: the callback may replace itself.
  const DeadCallback callback = DeadActionOverCallBack;
  pooled::Guarded([&] { callback(entityObj->GetID()); });
}

void EntityManager::UpdateEntities() {
  pooled::Walk(activeEntitys, s_walking, [](auto node, const std::shared_ptr<EntityObject>& entity) {
    // Read before the step, so an entity that expires during its own Update is recycled in the
    // next walk.
    if (entity->GetExpired()) {
      activeEntitys.erase(node);
      ProcessExpiredEntity(entity);
    } else {
      pooled::Guarded([&] { entity->Update(); });
    }
  });
}

void EntityManager::ProcessExpiredEntity(const std::shared_ptr<EntityObject>& entity) {
  // Guarded so that a failing Reset does not keep the entity out of the pool.
  pooled::Guarded([&] { entity->Reset(); });
  if (static_cast<int>(pool.size()) < ENTITY_POOL_SIZE) {
    pool.push_back(entity);
  } else {
    engine::Log::Error("ProcessExpiredEntity  more...");
  }
}

void EntityManager::Clear() {
  pool.clear();
  activeEntitys.clear();
  DeadActionOverCallBack = nullptr;
}

}  // namespace kx
