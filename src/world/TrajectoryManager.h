#pragma once
// Hands out trajectory objects to the scripts from a pool, starts their flights, steps every live
// one once a frame and recycles the ones the scripts mark expired. The state is class-wide; the
// instance is the manager on its scene object, whose frame step walks.

#include <list>
#include <memory>
#include <vector>

#include "config/TrajectoryCfgLoader.h"
#include "core/ManagerTemplate.h"
#include "world/TrajectoryObject.h"

namespace kx {

class TrajectoryManager : public ManagerTemplate<TrajectoryManager> {
  KX_COMPONENT(TrajectoryManager)

 public:
  using Callback = TrajectoryObject::ReachCallback;

  // A flight of go from its world position to the point; none (logged) when the trajectory id has
  // no row. The flight time is the caller's: UpdateTotleTime after Play.
  static std::shared_ptr<TrajectoryObject> Play(int ownerID, int ID, engine::GameObject* go, int trajectoryID, float x,
                                                float y, float z);
  static std::shared_ptr<TrajectoryObject> Play(int ownerID, int ID, engine::GameObject* go, int trajectoryID,
                                                const engine::Vector3& to);
  // Homing on a transform that may move.
  static std::shared_ptr<TrajectoryObject> Play(int ownerID, int ID, engine::GameObject* target, int trajectoryID,
                                                engine::Transform* to);

  static void SetOnTrajectoryComplete(Callback callback) { OnTrajectoryComplete = std::move(callback); }
  static int GetPoolSize() { return TRAJECTORY_POOL_SIZE; }
  static void SetPoolSize(int size) { TRAJECTORY_POOL_SIZE = size; }
  static inline int TRAJECTORY_POOL_SIZE = 50;

  // The table the flights read; taken from the configuration manager when the manager is made.
  static TrajectoryCfgLoader* GetConfigLoader() { return trajectoryConfigLoader; }
  static void SetConfigLoader(TrajectoryCfgLoader* loader) { trajectoryConfigLoader = loader; }

  // One walk: as many nodes as the live list held at its start, each successor taken first.
  static void UpdateTrajectories();
  // Every object forgotten (tests and a full reset); the pool size stays.
  static void Clear();

  static const std::vector<std::shared_ptr<TrajectoryObject>>& Pool() { return pool; }
  static const std::list<std::shared_ptr<TrajectoryObject>>& ActiveTrajectories() { return activeTrajectories; }

  void Update() override { UpdateTrajectories(); }

 protected:
  void InitManager() override;

 private:
  static std::shared_ptr<TrajectoryObject> Fetch(int trajectoryID, engine::GameObject* go);
  static void Recycle(const std::shared_ptr<TrajectoryObject>& trajectory);

  static inline TrajectoryCfgLoader* trajectoryConfigLoader = nullptr;
  static inline std::vector<std::shared_ptr<TrajectoryObject>> pool;
  static inline std::list<std::shared_ptr<TrajectoryObject>> activeTrajectories;
  static inline Callback OnTrajectoryComplete;
  static inline bool s_walking = false;
};

}  // namespace kx
