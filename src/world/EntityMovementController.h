#pragma once
// The movement modes of one entity, of which at most one is current. The entity hands it move
// requests in its frame step and steps it every frame. Run asks the level's map for its path
// (MapManager::CalculatePath) unless another path finder was installed.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Vector3.h"
#include "world/EntityMovementBase.h"

namespace kx {

class EntityObject;

class EntityMovementController {
 public:
  // Writes the path from (srcX, srcZ) to (dstX, dstZ) into `path` and the node count into `count`
  // (0: no path). The buffer is cleared first. An empty one puts the level's map back.
  using PathFinder = std::function<void(float srcX, float srcZ, float dstX, float dstZ,
                                        std::vector<engine::Vector3>& path, int& count)>;
  static void SetPathFinder(PathFinder finder) { s_pathFinder = std::move(finder); }
  static const PathFinder& GetPathFinder() { return s_pathFinder; }

  explicit EntityMovementController(EntityObject* owner);
  ~EntityMovementController();
  EntityMovementController(const EntityMovementController&) = delete;
  EntityMovementController& operator=(const EntityMovementController&) = delete;

  void EnableMode(MovementMode mode);
  void DisableMode(MovementMode mode);
  // False (nothing changed) for the current mode or while a switch is under way; false (no mode
  // current) for a value without a mode.
  bool SetMode(MovementMode mode);
  void ResetToDefaultMode();
  void SetMoveTime(int time);
  void StopMove();
  void Update();
  void MoveTo(const engine::Vector3& dest);
  void Teleport(const engine::Vector3& position);

  EntityObject* Owner() const { return owner; }
  MovementMode CurrentMode() const { return static_cast<MovementMode>(curMovemntModeIndex); }
  EntityMovementBase* Mode(MovementMode mode) const;
  EntityMovementBase* Current() const { return curMovemntModeIndex >= 0 ? Mode(CurrentMode()) : nullptr; }
  std::vector<engine::Vector3>& PathBuffer() { return m_vectors; }

 private:
  static inline PathFinder s_pathFinder;

  EntityObject* owner;
  std::array<std::unique_ptr<EntityMovementBase>, 4> movementModes;
  int curMovemntModeIndex = -1;
  bool inModeTransition = false;
  std::vector<engine::Vector3> m_vectors;
};

}  // namespace kx
