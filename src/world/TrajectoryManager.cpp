/*
 * Runs moving objects along configured trajectories and reuses the trajectory objects. Each Play
 * fetches one, adds it to the active list and starts it; UpdateTrajectories then updates it until
 * its expired flag is seen, and Recycle pools or destroys it. InitManager has to run before the
 * first Play, because without the loader no config is found.
 */
#include "world/TrajectoryManager.h"

#include <fmt/format.h>

#include "config/ConfigManager.h"
#include "engine/core/Log.h"
#include "world/PooledWalk.h"

namespace kx {

namespace {

engine::Vector3 WorldPosition(engine::GameObject* go) {
  // A missing object starts its trajectory at the world origin.
  return go != nullptr ? go->GetTransform()->GetPosition() : engine::Vector3::Zero();
}

}  // namespace

void TrajectoryManager::InitManager() { trajectoryConfigLoader = ConfigManager::Get<TrajectoryCfgLoader>(); }

std::shared_ptr<TrajectoryObject> TrajectoryManager::Fetch(int trajectoryID, engine::GameObject* go) {
  std::shared_ptr<TrajectoryCfg> cfg =
      trajectoryConfigLoader != nullptr ? trajectoryConfigLoader->GetConfig(trajectoryID) : nullptr;
  // The config is checked before the pool is touched, so a bad ID costs no pooled object.
  if (!cfg) {
    engine::Log::Error(fmt::format("Failed to find config of trajectory {0}", trajectoryID));
    return nullptr;
  }
  std::shared_ptr<TrajectoryObject> trajectory = pooled::TakeLastOr(pool, [] { return std::make_shared<TrajectoryObject>(); });
  trajectory->SetMovingObject(go);
  trajectory->SetConfig(std::move(cfg));
  return trajectory;
}

std::shared_ptr<TrajectoryObject> TrajectoryManager::Play(int ownerID, int ID, engine::GameObject* go,
                                                          int trajectoryID, float x, float y, float z) {
  return Play(ownerID, ID, go, trajectoryID, engine::Vector3(x, y, z));
}

std::shared_ptr<TrajectoryObject> TrajectoryManager::Play(int ownerID, int ID, engine::GameObject* go,
                                                          int trajectoryID, const engine::Vector3& to) {
  std::shared_ptr<TrajectoryObject> trajectory = Fetch(trajectoryID, go);
  if (!trajectory) return nullptr;
  activeTrajectories.push_back(trajectory);
  trajectory->Start(ownerID, ID, WorldPosition(go), to, OnTrajectoryComplete);
  return trajectory;
}

std::shared_ptr<TrajectoryObject> TrajectoryManager::Play(int ownerID, int ID, engine::GameObject* target,
                                                          int trajectoryID, engine::Transform* to) {
  std::shared_ptr<TrajectoryObject> trajectory = Fetch(trajectoryID, target);
  if (!trajectory) return nullptr;
  activeTrajectories.push_back(trajectory);
  trajectory->Start(ownerID, ID, WorldPosition(target), to, OnTrajectoryComplete);
  return trajectory;
}

void TrajectoryManager::UpdateTrajectories() {
  pooled::Walk(activeTrajectories, s_walking, [](auto node, const std::shared_ptr<TrajectoryObject>& trajectory) {
    // The flag is tested before the update, so a trajectory that expires during its own update
    // stays listed until a later call removes it.
    if (trajectory->GetExpired()) {
      activeTrajectories.erase(node);
      Recycle(trajectory);
    } else {
      pooled::Guarded([&] { trajectory->Update(); });
    }
  });
}

void TrajectoryManager::Recycle(const std::shared_ptr<TrajectoryObject>& trajectory) {
  if (static_cast<int>(pool.size()) >= TRAJECTORY_POOL_SIZE) {
    trajectory->Destroy();
    return;
  }
  // Fetch does not clear this flag itself; left set, it could get a reused trajectory recycled
  // before its first update.
  trajectory->SetExpired(false);
  pool.push_back(trajectory);
}

// Objects still held by callers of Play live on but get no more updates from here. The completion
// callback goes too and must be set again before the next Play, while the config loader stays.
void TrajectoryManager::Clear() {
  pool.clear();
  activeTrajectories.clear();
  OnTrajectoryComplete = nullptr;
}

}  // namespace kx
