/*
 * Places, times and moves one effect through a container object that carries its model. Update
 * advances the clocks and then walks the path; it sets flags, which the caller reads to raise its
 * callbacks. A time of -1 means that mark is off, and m_reachDest true means there is no walk.
 * Completion comes from the life time running out or from the path ending. Reset brings the object
 * back to the idle state, ready for its next owner.
 */
#include "world/EffectObject.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "world/HLightning.h"

namespace kx {

using engine::Vector3;

EffectObject::EffectObject(engine::Transform* root) : m_root(root) {
  engine::GameObject* container = engine::GameObject::Create("EffectObject");
  m_container = container;
  m_transform = container->GetTransform();
}

// Turns the container on again after Reset switched it off, even when the model is null; the angle
// turns the container about y, not the model itself.
void EffectObject::SetModel(engine::GameObject* model, int angle) {
  m_model = model;
  engine::Transform* container = m_transform.Get();
  if (container == nullptr) return;
  container->SetLocalEulerAngles({0.0f, static_cast<float>(angle), 0.0f});
  if (model != nullptr) model->GetTransform()->SetParent(container, false);
  container->GetGameObject()->SetActive(true);
  if (model != nullptr && !model->IsActiveSelf()) model->SetActive(true);
}

void EffectObject::SetPosition(float x, float y, float z) { SetPosition(Vector3(x, y, z)); }

void EffectObject::SetPosition(const Vector3& point) {
  if (engine::Transform* t = m_transform.Get()) t->SetPosition(point);
}

void EffectObject::SetPosition(float x, float z) {
  if (engine::Transform* t = m_transform.Get()) t->SetPosition({x, t->GetPosition().y, z});
}

Vector3 EffectObject::GetPosition() const {
  engine::Transform* t = m_transform.Get();
  return t != nullptr ? t->GetPosition() : Vector3::Zero();
}

void EffectObject::GetPosition(float& x, float& y, float& z) const {
  const Vector3 p = GetPosition();
  x = p.x;
  y = p.y;
  z = p.z;
}

void EffectObject::SetAngle(int angle) {
  if (engine::Transform* t = m_transform.Get()) t->SetLocalEulerAngles({0.0f, static_cast<float>(angle), 0.0f});
}

void EffectObject::SetAngle(const engine::Quaternion& rotation) {
  if (engine::Transform* t = m_transform.Get()) t->SetLocalRotation(rotation);
}

void EffectObject::SetScale(float x, float y, float z) {
  if (engine::Transform* t = m_transform.Get()) t->SetLocalScale({x, y, z});
}

void EffectObject::SetParentAndXyz(float x, float y, float z) { SetParentAndXyz(x, y, z, m_root.Get()); }

void EffectObject::SetParentAndXyz(float x, float y, float z, engine::Transform* parent) {
  engine::Transform* t = m_transform.Get();
  if (t == nullptr) return;
  t->SetPosition({x, y, z});
  t->SetParent(parent != nullptr ? parent : m_root.Get(), false);
}

void EffectObject::SetParentAndXyz(float x, float y, float z, engine::GameObject* parent) {
  SetParentAndXyz(x, y, z, parent != nullptr ? parent->GetTransform() : nullptr);
}

// Restarts the clock that the process mark shares. SetLifeTime(1000) followed by
// SetProcessTime(400) marks process on the first step past 400 ms and completion on the first past
// 1000; another SetLifeTime call sets that clock back to zero for both.
void EffectObject::SetLifeTime(int ms) {
  m_liftTime = ms;
  m_curtLiftTime = 0;
}

void EffectObject::SetProcessTime(int ms) { m_processTime = ms; }

void EffectObject::SetPrepareTime(int ms) {
  m_prepareTime = ms;
  m_curtPrepareTime = 0;
}

// Reading takes the mark: a second call before another one falls due gives false.
bool EffectObject::IsPrepare() {
  const bool was = m_isPrepare;
  m_isPrepare = false;
  return was;
}

bool EffectObject::IsProcess() {
  const bool was = m_isProcess;
  m_isProcess = false;
  return was;
}

void EffectObject::MovePath(const std::vector<int>& path, float speed) {
  m_speed = speed;
  m_paths.clear();
  // The numbers are x and z in pairs: 3, 4, 7, 8, 9 gives the points (3, 4) and (7, 8), and the
  // odd last number is ignored.
  for (std::size_t i = 0; i + 1 < path.size(); i += 2) {
    m_paths.emplace_back(static_cast<float>(path[i]), kPathHeight, static_cast<float>(path[i + 1]));
  }
  if (m_paths.empty()) {
    // No point to walk to: the walk is over before it began.
    engine::Log::Warning("MovePath without a point: the effect completes");
    m_reachDest = true;
    m_isComplete = true;
    return;
  }
  m_destination = m_paths.front();
  m_pathIndex = 1;
  m_reachDest = false;
}

void EffectObject::SetStartAndTarget(engine::Transform* start, engine::Transform* end) {
  engine::GameObject* model = m_model.Get();
  if (model == nullptr) {
    engine::Log::Error("line 特效需要先设置资源");
    return;
  }
  auto wire = [start, end](HLightning* lightning) {
    if (lightning == nullptr) return;
    lightning->start = start;
    lightning->target = end;
  };
  engine::Transform* modelTransform = model->GetTransform();
  // With children, only the direct children are wired, and the model's own component is not looked
  // at.
  if (modelTransform->ChildCount() == 0) {
    wire(model->GetComponent<HLightning>());
    return;
  }
  // A copy: wiring touches no hierarchy, but the children list is the transform's own.
  const std::vector<engine::Transform*> children = modelTransform->GetChildren();
  for (engine::Transform* child : children) wire(child->GetGameObject()->GetComponent<HLightning>());
}

void EffectObject::SetStartAndTarget(engine::GameObject* start, engine::GameObject* end) {
  SetStartAndTarget(start != nullptr ? start->GetTransform() : nullptr, end != nullptr ? end->GetTransform() : nullptr);
}

void EffectObject::Update() {
  if (m_expired) return;
  const int ms = static_cast<int>(engine::Time::DeltaTime() * 1000.0f);
  if (m_prepareTime != -1) {
    m_curtPrepareTime += ms;
    if (m_curtPrepareTime > m_prepareTime) {
      m_prepareTime = -1;
      m_isPrepare = true;
    }
  }
  if (m_liftTime != -1 || m_processTime != -1) {
    m_curtLiftTime += ms;
    // Tested before the life time, so a step that passes both sets both marks; completion then
    // returns without a walk.
    if (m_processTime != -1 && m_curtLiftTime > m_processTime) {
      m_processTime = -1;
      m_isProcess = true;
    }
    if (m_liftTime != -1 && m_curtLiftTime > m_liftTime) {
      m_isComplete = true;
      return;
    }
  }
  WalkPath();
}

void EffectObject::PlaceXZ(float x, float z) {
  if (engine::Transform* t = m_transform.Get()) t->SetPosition({x, t->GetPosition().y, z});
}

void EffectObject::WalkPath() {
  if (m_reachDest) return;
  engine::Transform* t = m_transform.Get();
  if (t == nullptr) return;
  const Vector3 p = t->GetPosition();
  Vector3 d = m_destination - p;
  // Height plays no part: distance and direction are taken in x and z, and PlaceXZ keeps the
  // container's y.
  d.y = 0.0f;
  const float length = d.Magnitude();
  const Vector3 direction = d.Normalized();
  const float step = m_speed * (engine::Time::DeltaTime() + reimburseTime);
  float move = step;
  // Time left over at a point is carried into the next step. At speed 5 with a step of 0.1 s the
  // reach is 0.5; with 0.3 to go, 0.2 is left, worth 0.04 s, and the next 0.1 s step can cover 5 *
  // 0.14 = 0.7.
  if (step > length) {
    reimburseTime = (step - length) / m_speed;
    move = length;
  } else {
    reimburseTime = 0.0f;
  }
  const Vector3 q = p + direction * move;
  const float dx = q.x - m_destination.x;
  const float dz = q.z - m_destination.z;
  // Compares the squared distance, so the tolerance is about 0.03 units.
  const bool reached = dx * dx + dz * dz < 0.001f;
  if (!reached) {
    PlaceXZ(q.x, q.z);
  } else if (m_pathIndex < static_cast<int>(m_paths.size())) {
    // m_pathIndex is the point to aim for after this one. With two points it is 1 on the way to
    // the first and 2 on the way to the last, where the test fails and the walk completes.
    PlaceXZ(m_destination.x, m_destination.z);
    m_destination = m_paths[static_cast<std::size_t>(m_pathIndex)];
    ++m_pathIndex;
  } else {
    PlaceXZ(q.x, q.z);
    m_isComplete = true;
    m_reachDest = true;
  }
}

void EffectObject::Reset() {
  if (engine::Transform* t = m_transform.Get()) t->SetParent(m_root.Get(), false);
  OwnerID = -1;
  EffectID = -1;
  m_model.Reset();
  m_expired = false;
  m_isComplete = false;
  m_isPrepare = false;
  m_isProcess = false;
  m_liftTime = -1;
  m_processTime = -1;
  m_prepareTime = -1;
  m_reachDest = true;
  // The clocks, the path, the speed and the left-over time stay: a recycled effect given a
  // process mark without a new life limit counts on from its old life clock.
  if (engine::GameObject* container = m_container.Get()) container->SetActive(false);
}

}  // namespace kx
