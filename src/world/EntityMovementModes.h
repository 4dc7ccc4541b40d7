#pragma once
// The four movement modes. Run walks a path found on the grid map at the speed that makes the
// whole path take the given time, carrying leftover time over each waypoint; the three timed modes
// move from a start point towards a destination by a curve of the elapsed fraction.

#include <vector>

#include "engine/math/Vector3.h"
#include "world/EntityMovementBase.h"

namespace kx {

class EntityRunMovement : public EntityMovementBase {
 public:
  static constexpr float REACH_TRHESHOLD = 0.001f;

  void MoveTo(const engine::Vector3&) override {}
  void MovePaths(std::vector<engine::Vector3>& paths, int count) override;
  void StopMove() override;
  void SetMoveTime(int time) override { m_moveTime = static_cast<float>(time); }
  void Update() override;
  void OnEnter() override { m_reachDest = true; }
  void OnExit() override { StopMove(); }
  virtual float GetMoveSpeed() { return m_speed; }
  virtual void OnReachTarget() { StopMove(); }

  bool IsIdle() const { return m_reachDest; }
  int PathIndex() const { return m_pathIndex; }
  float ReimburseTime() const { return reimburseTime; }

 private:
  engine::Vector3 m_destination;
  bool m_reachDest = true;
  int m_pathIndex = 0;
  std::vector<engine::Vector3>* m_paths = nullptr;  // the controller's buffer, walked in place
  float m_moveTime = 0.0f;                          // milliseconds
  float m_speed = 1.0f;                             // units per second
  float reimburseTime = 0.0f;                       // seconds
};

// The shared shape of Rush, PullBack and PullWalk: a curve value of f = elapsed / duration.
class EntityTimedMovement : public EntityMovementBase {
 public:
  void MovePaths(std::vector<engine::Vector3>&, int) override {}
  void StopMove() override;
  // A time of 0 stops the mode.
  void SetMoveTime(int time) override;
  void Update() override;
  void OnEnter() override { canSetMoveDest = true; }
  void OnExit() override { StopMove(); }

  bool IsIdle() const { return canSetMoveDest; }
  float TotalTime() const { return m_totalTime; }

 protected:
  virtual float Curve(float f) const = 0;
  // After the point is taken; Rush moves its start there.
  virtual void AfterStep(const engine::Vector3&) {}
  // The start of a move from the owner's position.
  void Begin(const engine::Vector3& dest);

  engine::Vector3 m_pos;
  engine::Vector3 m_destination;
  bool canSetMoveDest = true;
  float m_moveTime = 0.0f;     // milliseconds elapsed
  float m_totalTime = 100.0f;  // milliseconds
};

class EntityRushMovement : public EntityTimedMovement {
 public:
  void MoveTo(const engine::Vector3& dest) override;

 protected:
  float Curve(float f) const override { return f * f * f; }
  void AfterStep(const engine::Vector3& point) override { m_pos = point; }
};

class EntityPullBackMovement : public EntityTimedMovement {
 public:
  void MoveTo(const engine::Vector3& dest) override;

 protected:
  float Curve(float f) const override { return f * f * f; }
};

class EntityPullWalkMovement : public EntityTimedMovement {
 public:
  void MoveTo(const engine::Vector3& dest) override;

 protected:
  float Curve(float f) const override { return f; }
};

}  // namespace kx
