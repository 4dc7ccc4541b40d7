#pragma once
// One effect handed to the scripts: a container object ("EffectObject") into which the scripts put
// a model they loaded, three millisecond timers (prepare, process and life) on the frame time, a
// walk along a horizontal path at a fixed speed, and the wiring of lightning models.
//
// Held through std::shared_ptr, shared by the manager's lists and the script handles, so an object
// dropped by a full pool stays valid memory while a script still holds it. Engine objects are held
// by Ref: a container or model destroyed elsewhere reads as none.

#include <memory>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace kx {

class EffectObject {
 public:
  // Paths from the scripts are (x, z) pairs at this height; the walk keeps the container's own.
  static constexpr float kPathHeight = 8.1f;

  // A new active container at the scene root; `root` is the parent of free containers.
  explicit EffectObject(engine::Transform* root);

  bool GetExpired() const { return m_expired; }
  void SetExpired(bool expired) { m_expired = expired; }
  int GetOwnerID() const { return OwnerID; }
  void SetOwnerID(int id) { OwnerID = id; }
  int GetEffectID() const { return EffectID; }
  void SetEffectID(int id) { EffectID = id; }

  void SetModel(engine::GameObject* model, int angle);
  void SetPosition(float x, float y, float z);
  void SetPosition(const engine::Vector3& point);
  void SetPosition(float x, float z);
  engine::Vector3 GetPosition() const;
  void GetPosition(float& x, float& y, float& z) const;
  void SetAngle(int angle);
  void SetAngle(const engine::Quaternion& rotation);
  void SetScale(float x, float y, float z);
  void SetParentAndXyz(float x, float y, float z);
  void SetParentAndXyz(float x, float y, float z, engine::Transform* parent);
  void SetParentAndXyz(float x, float y, float z, engine::GameObject* parent);
  engine::Transform* GetContainer() const { return m_transform.Get(); }

  void SetLifeTime(int ms);
  void SetProcessTime(int ms);
  void SetPrepareTime(int ms);
  bool IsPrepare();
  bool IsProcess();
  bool IsComplete() const { return m_isComplete; }

  // (x0, z0, x1, z1, ...); an odd last element is ignored. Fewer than one pair completes the
  // effect at once, as there is no point to walk to.
  void MovePath(const std::vector<int>& path, float speed);
  void SetStartAndTarget(engine::Transform* start, engine::Transform* end);
  void SetStartAndTarget(engine::GameObject* start, engine::GameObject* end);

  void Update();
  void Reset();

  // What the frame step reads and clears.
  bool PreparePending() const { return m_isPrepare; }
  void ClearPrepare() { m_isPrepare = false; }
  bool ProcessPending() const { return m_isProcess; }
  void ClearProcess() { m_isProcess = false; }

  // State for tests and tools.
  engine::GameObject* GetContainerObject() const { return m_container.Get(); }
  engine::GameObject* GetModel() const { return m_model.Get(); }
  int LifeClock() const { return m_curtLiftTime; }
  int PrepareClock() const { return m_curtPrepareTime; }
  int LifeLimit() const { return m_liftTime; }
  bool ReachedDestination() const { return m_reachDest; }
  const std::vector<engine::Vector3>& Path() const { return m_paths; }
  float ReimburseTime() const { return reimburseTime; }

 private:
  void WalkPath();
  void PlaceXZ(float x, float z);

  bool m_expired = false;
  int OwnerID = -1;
  int EffectID = -1;
  engine::Ref<engine::Transform> m_root;
  engine::Ref<engine::GameObject> m_container;
  engine::Ref<engine::Transform> m_transform;
  int m_liftTime = -1;
  int m_curtLiftTime = 0;
  bool m_isComplete = false;
  int m_processTime = -1;
  bool m_isProcess = false;
  int m_prepareTime = -1;
  int m_curtPrepareTime = 0;
  bool m_isPrepare = false;
  engine::Ref<engine::GameObject> m_model;
  bool m_reachDest = true;
  std::vector<engine::Vector3> m_paths;
  int m_pathIndex = 0;
  engine::Vector3 m_destination;
  float m_speed = 0.0f;
  float reimburseTime = 0.0f;
};

}  // namespace kx
