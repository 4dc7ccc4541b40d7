#include "world/TrajectoryManager.h"

#include <exception>
#include <iterator>

#include <fmt/format.h>

#include "config/ConfigManager.h"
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

engine::Vector3 WorldPosition(engine::GameObject* go) {
  return go != nullptr ? go->GetTransform()->GetPosition() : engine::Vector3::Zero();
}

}  // namespace

void TrajectoryManager::InitManager() { trajectoryConfigLoader = ConfigManager::Get<TrajectoryCfgLoader>(); }

std::shared_ptr<TrajectoryObject> TrajectoryManager::Fetch(int trajectoryID, engine::GameObject* go) {
  std::shared_ptr<TrajectoryCfg> cfg =
      trajectoryConfigLoader != nullptr ? trajectoryConfigLoader->GetConfig(trajectoryID) : nullptr;
  if (!cfg) {
    engine::Log::Error(fmt::format("Failed to find config of trajectory {0}", trajectoryID));
    return nullptr;
  }
  std::shared_ptr<TrajectoryObject> trajectory;
  if (!pool.empty()) {
    trajectory = std::move(pool.back());
    pool.pop_back();
  } else {
    trajectory = std::make_shared<TrajectoryObject>();
  }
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
  // A walk started from inside a walk (an arrival callback stepping the manager) is refused: the
  // outer walk holds iterators into the list.
  if (s_walking || activeTrajectories.empty()) return;
  WalkScope walking(s_walking);
  std::size_t remaining = activeTrajectories.size();
  auto node = activeTrajectories.begin();
  while (remaining-- > 0 && node != activeTrajectories.end()) {
    auto next = std::next(node);
    const std::shared_ptr<TrajectoryObject> trajectory = *node;
    if (trajectory->GetExpired()) {
      activeTrajectories.erase(node);
      Recycle(trajectory);
    } else {
      try {
        trajectory->Update();
      } catch (const std::exception& e) {
        engine::Log::Exception(e);
      }
    }
    node = next;
  }
}

void TrajectoryManager::Recycle(const std::shared_ptr<TrajectoryObject>& trajectory) {
  if (static_cast<int>(pool.size()) >= TRAJECTORY_POOL_SIZE) {
    trajectory->Destroy();
    return;
  }
  trajectory->SetExpired(false);
  pool.push_back(trajectory);
}

void TrajectoryManager::Clear() {
  pool.clear();
  activeTrajectories.clear();
  OnTrajectoryComplete = nullptr;
}

}  // namespace kx
