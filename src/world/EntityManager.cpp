#include "world/EntityManager.h"

#include <exception>
#include <iterator>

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

std::shared_ptr<EntityObject> EntityManager::Get(int ID) {
  std::shared_ptr<EntityObject> entity;
  if (!pool.empty()) {
    entity = std::move(pool.back());
    pool.pop_back();
  } else {
    EntityManager* manager = Instance();
    engine::Transform* root = manager != nullptr ? manager->GetTransform() : nullptr;
    entity = std::make_shared<EntityObject>(root);
  }
  entity->SetID(ID);
  activeEntitys.push_back(entity);
  return entity;
}

void EntityManager::DeadComplete(const std::shared_ptr<EntityObject>& entityObj) { DeadComplete(entityObj.get()); }

void EntityManager::DeadComplete(EntityObject* entityObj) {
  if (entityObj == nullptr || !DeadActionOverCallBack) return;
  // A copy: the callback may replace itself.
  const DeadCallback callback = DeadActionOverCallBack;
  try {
    callback(entityObj->GetID());
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

void EntityManager::UpdateEntities() {
  // A walk started from inside a walk (a script callback stepping the manager) is refused: the
  // outer walk holds iterators into the list.
  if (s_walking || activeEntitys.empty()) return;
  WalkScope walking(s_walking);
  std::size_t remaining = activeEntitys.size();
  auto node = activeEntitys.begin();
  while (remaining-- > 0 && node != activeEntitys.end()) {
    auto next = std::next(node);
    // The list keeps its own reference while the node is handled.
    const std::shared_ptr<EntityObject> entity = *node;
    if (entity->GetExpired()) {
      activeEntitys.erase(node);
      ProcessExpiredEntity(entity);
    } else {
      try {
        entity->Update();
      } catch (const std::exception& e) {
        engine::Log::Exception(e);
      }
    }
    node = next;
  }
}

void EntityManager::ProcessExpiredEntity(const std::shared_ptr<EntityObject>& entity) {
  try {
    entity->Reset();
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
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
