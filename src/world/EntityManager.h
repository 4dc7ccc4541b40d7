#pragma once
// Hands out entities to the scripts from a pool, steps every live entity once a frame, recycles
// the ones the scripts mark expired, and tells the scripts when a death animation has ended. The
// state is class-wide; the instance is the manager on its scene object, whose frame step walks.

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "world/EntityObject.h"

namespace kx {

class EntityManager : public ManagerTemplate<EntityManager> {
  KX_COMPONENT(EntityManager)

 public:
  using DeadCallback = std::function<void(int)>;

  // The last pooled entity, or a new one built under the manager's object; its ID set, appended
  // to the live list (first stepped in the next walk when handed out during one).
  static std::shared_ptr<EntityObject> Get(int ID);
  // Tells the scripts' callback the entity's ID; a failing callback is logged.
  static void DeadComplete(const std::shared_ptr<EntityObject>& entityObj);
  static void DeadComplete(EntityObject* entityObj);

  static void SetDeadActionOverCallBack(DeadCallback callback) { DeadActionOverCallBack = std::move(callback); }
  static const DeadCallback& GetDeadActionOverCallBack() { return DeadActionOverCallBack; }
  static bool GetShadow() { return ENTITY_SHADOW; }

  // Script-settable: the pool's capacity, and whether attaching a model puts the shadow on the
  // shadow layer.
  static inline int ENTITY_POOL_SIZE = 500;
  static inline bool ENTITY_SHADOW = false;

  // One walk: as many nodes as the live list held at its start, each successor taken first.
  static void UpdateEntities();
  // Every entity forgotten (tests and a full reset); the pool size and the shadow switch stay.
  static void Clear();

  static const std::vector<std::shared_ptr<EntityObject>>& Pool() { return pool; }
  static const std::list<std::shared_ptr<EntityObject>>& ActiveEntitys() { return activeEntitys; }

  void Update() override { UpdateEntities(); }

 protected:
  void InitManager() override {}

 private:
  static void ProcessExpiredEntity(const std::shared_ptr<EntityObject>& entity);

  static inline DeadCallback DeadActionOverCallBack;
  static inline std::vector<std::shared_ptr<EntityObject>> pool;
  static inline std::list<std::shared_ptr<EntityObject>> activeEntitys;
  static inline bool s_walking = false;
};

}  // namespace kx
