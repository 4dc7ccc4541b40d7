#pragma once
// One flight of a scripts' object along a trajectory row: a line, a parabola or a Bezier curve from
// the start point to a fixed point or a moving transform, stepped once a frame by the trajectory
// manager until it arrives (the callback is told once) or is stopped. The scripts give it back by
// setting Expired; the manager pools it.
//
// Held through std::shared_ptr: the manager's lists and the script handles share it, so an object
// destroyed by a full pool stays valid memory while a script still holds it. Engine objects are
// held by Ref, so a moving object or a target the scripts destroyed reads as none.

#include <cstdint>
#include <functional>
#include <memory>

#include "config/TrajectoryCfg.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

// Where a flight goes: a fixed point, or a transform followed while it exists.
struct TrajectoryTarget {
  bool hasTransform = false;
  engine::Ref<engine::Transform> transform;
  engine::Vector3 position;

  void Clear();
  void Set(const engine::Vector3& point);
  void Set(engine::Transform* target);
  // Refreshed from the transform while it exists.
  engine::Vector3 GetPosition();
  // True for a point, else whether the transform still exists.
  bool Valid() const;
};

class TrajectoryObject {
 public:
  using ReachCallback = std::function<void(int ownerID, int ID)>;

  void SetMovingObject(engine::GameObject* go);
  void SetConfig(std::shared_ptr<TrajectoryCfg> cfg) { config = std::move(cfg); }
  const std::shared_ptr<TrajectoryCfg>& GetConfig() const { return config; }

  void Start(int ownerID, int ID, const engine::Vector3& from, const engine::Vector3& to, ReachCallback onReachTarget);
  void Start(int ownerID, int ID, const engine::Vector3& from, engine::Transform* to, ReachCallback onReachTarget);
  // The flight time from the start point (x, y, z); not set by Start.
  void UpdateTotleTime(float x, float y, float z);
  // One flight step on the frame's scaled time.
  void Update();
  void Stop();
  // Gives trans the moving object's world position and rotation.
  void AlignTransform(engine::Transform* trans) const;
  void Reset() { m_Expired = false; }
  // Destroys the moving object and forgets it.
  void Destroy();

  float GetTimeRemain() const;
  bool GetExpired() const { return m_Expired; }
  void SetExpired(bool value) { m_Expired = value; }
  bool GetFinished() const { return expired || !updating; }
  engine::Vector3 GetPosition() const;
  engine::Quaternion GetRotation() const;
  engine::Transform* GetTransform() const { return transform.Get(); }
  engine::GameObject* GetMovingObject() const { return movingObject.Get(); }

  int GetID() const { return ID; }
  int GetOwnerID() const { return OwnerID; }
  float GetElapsed() const { return elapsed; }
  float GetTotalTime() const { return totalTime; }
  bool IsUpdating() const { return updating; }
  bool IsFlightOver() const { return expired; }
  const engine::Vector3& GetFrom() const { return from; }
  const engine::Vector3& GetTo() const { return to; }
  bool HasCallback() const { return static_cast<bool>(onReachTargetCallback); }

 private:
  void Begin(int ownerID, int ID, const engine::Vector3& from, ReachCallback onReachTarget);
  void Arrive();
  engine::Vector3 CurvePoint(float r) const;
  void MoveTo(const engine::Vector3& point);

  std::shared_ptr<TrajectoryCfg> config;
  engine::Ref<engine::GameObject> movingObject;
  engine::Ref<engine::Transform> transform;
  engine::Vector3 from;
  TrajectoryTarget target;
  engine::Vector3 to;
  float elapsed = 0.0f;
  float totalTime = 0.0f;
  bool expired = false;
  bool updating = false;
  ReachCallback onReachTargetCallback;
  int ID = 0;
  int OwnerID = 0;
  bool m_Expired = false;
};

}  // namespace kx
