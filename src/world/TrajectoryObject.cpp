/*
 * Runs a single flight from launch to landing. Both Start overloads fill the target and then share
 * Begin, which fixes the start and end points; UpdateTotleTime has to follow, because it measures
 * to that fixed end. Update then advances the clock, takes a point from CurvePoint and hands it to
 * MoveTo, until Arrive closes the flight. Two flags stay apart: expired says the flight itself is
 * over, while m_Expired is the mark set from outside through SetExpired.
 */
#include "world/TrajectoryObject.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "world/TrajectoryUtil.h"

namespace kx {

using engine::Vector3;

namespace {

// The row's type when its parameters are there; a row built by hand without them is invalid.
TrajectoryTypes EffectiveType(const TrajectoryCfg* cfg) {
  // A null row counts as invalid too, so callers can pass config.get() and dereference the
  // parameters in the matching case without checking again.
  if (cfg == nullptr) return TrajectoryTypes::Invalid;
  switch (cfg->trajectoryType) {
    case TrajectoryTypes::Line:
      return cfg->trajectoryLineParameters ? TrajectoryTypes::Line : TrajectoryTypes::Invalid;
    case TrajectoryTypes::Parabola:
      return cfg->trajectoryParabolaParameters ? TrajectoryTypes::Parabola : TrajectoryTypes::Invalid;
    case TrajectoryTypes::Bezier:
      return cfg->trajectoryBezierParameters ? TrajectoryTypes::Bezier : TrajectoryTypes::Invalid;
    default:
      return TrajectoryTypes::Invalid;
  }
}

// Enum values print by name in log lines.
const char* TypeName(TrajectoryTypes type) {
  switch (type) {
    case TrajectoryTypes::Line:
      return "Line";
    case TrajectoryTypes::Parabola:
      return "Parabola";
    case TrajectoryTypes::Bezier:
      return "Bezier";
    default:
      return "Invalid";
  }
}

}  // namespace

void TrajectoryTarget::Clear() {
  hasTransform = false;
  transform.Reset();
  position = Vector3::Zero();
}

void TrajectoryTarget::Set(const Vector3& point) {
  hasTransform = false;
  transform.Reset();
  position = point;
}

void TrajectoryTarget::Set(engine::Transform* target) {
  hasTransform = true;
  transform = target;
  // A null target leaves position as it was and makes Valid false, so such a flight halts at its
  // first Update.
  if (target != nullptr) position = target->GetPosition();
}

// Each successful read is kept in position, so once the transform is gone callers still get its
// last known place.
Vector3 TrajectoryTarget::GetPosition() {
  if (hasTransform) {
    if (engine::Transform* t = transform.Get()) position = t->GetPosition();
  }
  return position;
}

bool TrajectoryTarget::Valid() const { return !hasTransform || transform.Get() != nullptr; }

void TrajectoryObject::SetMovingObject(engine::GameObject* go) {
  movingObject = go;
  transform = go != nullptr ? go->GetTransform() : nullptr;
}

// The target must be filled before this runs, since the end point is read from it here. totalTime
// is left alone: a reused object carries the previous flight's time until UpdateTotleTime is
// called.
void TrajectoryObject::Begin(int ownerID, int id, const Vector3& start, ReachCallback onReachTarget) {
  OwnerID = ownerID;
  ID = id;
  from = start;
  to = target.GetPosition();
  onReachTargetCallback = std::move(onReachTarget);
  expired = false;
  updating = true;
  elapsed = 0.0f;
  if (engine::GameObject* go = movingObject.Get()) {
    go->SetActive(true);
    go->GetTransform()->SetPosition(from);
  }
}

void TrajectoryObject::Start(int ownerID, int id, const Vector3& start, const Vector3& point,
                             ReachCallback onReachTarget) {
  target.Clear();
  target.Set(point);
  Begin(ownerID, id, start, std::move(onReachTarget));
}

void TrajectoryObject::Start(int ownerID, int id, const Vector3& start, engine::Transform* toTransform,
                             ReachCallback onReachTarget) {
  target.Clear();
  target.Set(toTransform);
  Begin(ownerID, id, start, std::move(onReachTarget));
}

void TrajectoryObject::UpdateTotleTime(float x, float y, float z) {
  const Vector3 s(x, y, z);
  switch (EffectiveType(config.get())) {
    case TrajectoryTypes::Line:
      totalTime = (to - s).Magnitude() / config->trajectoryLineParameters->Speed;
      return;
    case TrajectoryTypes::Bezier:
      totalTime = (to - s).Magnitude() / config->trajectoryBezierParameters->Speed;
      return;
    case TrajectoryTypes::Parabola: {
      // Only ground distance counts: an offset of (3, 10, 4) at Speed 5 takes 5 / 5 = 1 second,
      // whatever the height.
      const Vector3 flat(to.x - s.x, 0.0f, to.z - s.z);
      totalTime = flat.Magnitude() / config->trajectoryParabolaParameters->Speed;
      return;
    }
    default:
      // Logs the type the row states, not the effective one, so a row of type Line that lacks its
      // parameters still prints as Line.
      engine::Log::Error(fmt::format("Invalid trajectory type {0} of {1}",
                                     TypeName(config ? config->trajectoryType : TrajectoryTypes::Invalid),
                                     config ? config->ID : 0));
      totalTime = 1.0f;
  }
}

Vector3 TrajectoryObject::CurvePoint(float r) const {
  switch (EffectiveType(config.get())) {
    case TrajectoryTypes::Line:
      return Vector3::Lerp(from, to, r);
    case TrajectoryTypes::Parabola:
      return TrajectoryUtil::GetParabolaPoint(from, to, config->trajectoryParabolaParameters->VAcceleration, elapsed,
                                              totalTime);
    case TrajectoryTypes::Bezier: {
      const TrajectoryBezierParams& b = *config->trajectoryBezierParameters;
      return TrajectoryUtil::GetBezierPoint(b.p0, b.p1, b.p2, b.p3, r, from, to);
    }
    default:
      return Vector3::Zero();
  }
}

void TrajectoryObject::MoveTo(const Vector3& point) {
  engine::Transform* t = transform.Get();
  if (t == nullptr) return;
  const Vector3 old = t->GetPosition();
  t->SetPosition(point);
  // A step that goes nowhere gives no direction to look along, so the last rotation is kept.
  if (!TrajectoryUtil::Same(point, old)) t->SetRotation(engine::Quaternion::LookRotation(point - old, Vector3::Up()));
}

// Ends the flight even when the callback throws a std::exception, which is logged and goes no
// further. The callback runs before the state below changes, so GetFinished is still false inside
// it.
void TrajectoryObject::Arrive() {
  if (onReachTargetCallback) {
    // Forgotten before the call, so a callback that plays or steps again cannot be told twice.
    const ReachCallback callback = std::move(onReachTargetCallback);
    onReachTargetCallback = nullptr;
    try {
      callback(OwnerID, ID);
    } catch (const std::exception& e) {
      engine::Log::Exception(e);
    }
  }
  elapsed = totalTime;
  updating = false;
  // Lands on the target's latest position, which for a moving transform can differ from the end
  // point fixed at the start.
  if (engine::Transform* t = transform.Get()) t->SetPosition(target.GetPosition());
  expired = true;
}

void TrajectoryObject::Update() {
  if (expired || !updating) return;
  // Losing the followed transform halts the object where it is: GetFinished turns true, but
  // expired stays false and the callback is not told.
  if (!target.Valid()) {
    updating = false;
    return;
  }
  elapsed += engine::Time::DeltaTime();
  if (elapsed >= totalTime) {
    Arrive();
    return;
  }
  // A zero totalTime has already arrived above, so this never divides by zero.
  const float r = elapsed / totalTime;
  Vector3 point = CurvePoint(r);
  // The curve still heads for the original end point; the cubic weight pulls it towards the moving
  // target late in the flight. At r = 0.5 the pull is 0.125, at r = 0.9 it is 0.729.
  if (target.hasTransform) point = Vector3::LerpUnclamped(point, target.GetPosition(), r * r * r);
  MoveTo(point);
}

// Ends the flight without telling the callback and hides the moving object; Begin shows it again.
// m_Expired is not touched.
void TrajectoryObject::Stop() {
  expired = true;
  if (engine::GameObject* go = movingObject.Get()) go->SetActive(false);
  onReachTargetCallback = nullptr;
}

void TrajectoryObject::AlignTransform(engine::Transform* trans) const {
  engine::Transform* t = transform.Get();
  if (trans == nullptr || t == nullptr) return;
  trans->SetPositionAndRotation(t->GetPosition(), t->GetRotation());
}

void TrajectoryObject::Destroy() {
  m_Expired = false;
  if (engine::GameObject* go = movingObject.Get()) engine::Object::Destroy(go);
  movingObject.Reset();
  transform.Reset();
}

// Clamped because elapsed can overshoot totalTime while the arrival callback runs.
float TrajectoryObject::GetTimeRemain() const { return std::max(0.0f, totalTime - elapsed); }

Vector3 TrajectoryObject::GetPosition() const {
  engine::Transform* t = transform.Get();
  return t != nullptr ? t->GetPosition() : Vector3::Zero();
}

engine::Quaternion TrajectoryObject::GetRotation() const {
  engine::Transform* t = transform.Get();
  return t != nullptr ? t->GetRotation() : engine::Quaternion::Identity();
}

}  // namespace kx
