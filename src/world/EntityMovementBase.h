#pragma once
// One movement mode of an entity. The controller makes each mode once and keeps it for the
// entity's life; at most one mode is current.

#include <vector>

#include "engine/math/Vector3.h"

namespace kx {

class EntityMovementController;
class EntityObject;

enum class MovementMode : int { Invalid = -1, Run = 0, Rush = 1, PullBack = 2, PullWalk = 3, Max = 4 };

class EntityMovementBase {
 public:
  virtual ~EntityMovementBase() = default;

  virtual void Init(EntityMovementController* controller);
  virtual bool CheckStopMove() { return true; }
  virtual void MoveTo(const engine::Vector3& dest) = 0;
  virtual void MovePaths(std::vector<engine::Vector3>& paths, int count) = 0;
  virtual void StopMove() = 0;
  // Milliseconds.
  virtual void SetMoveTime(int time) = 0;
  virtual void Update() = 0;
  virtual void OnEnter() = 0;
  virtual void OnExit() = 0;

  bool enabled = false;

 protected:
  EntityMovementController* controller = nullptr;
  EntityObject* owner = nullptr;
};

}  // namespace kx
