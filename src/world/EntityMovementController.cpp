/*
 * Moves an entity by delegating to one current mode, chosen with SetMode after EnableMode has
 * created it. Run follows a found path at the speed that fits the given duration, while the timed
 * modes interpolate from the start point to the destination. The duration has to be set before
 * MoveTo, because Run derives its speed from it and PullWalk its animation speed. Update then
 * advances the current mode once per call.
 */
#include "world/EntityMovementController.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "world/EntityMovementModes.h"
#include "world/MapManager.h"
#include "world/EntityObject.h"

namespace kx {

namespace {

float HorizontalDistance(const engine::Vector3& a, const engine::Vector3& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Clears a flag when the scope ends, also by an exception.
struct FlagScope {
  explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
  ~FlagScope() { flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;
  bool& flag;
};

}  // namespace

void EntityMovementBase::Init(EntityMovementController* c) {
  controller = c;
  owner = c != nullptr ? c->Owner() : nullptr;
}

// Run

void EntityRunMovement::MovePaths(std::vector<engine::Vector3>& paths, int /*count*/) {
  if (paths.empty()) return;
  // No duration was ever given: there is no speed to walk at, so the move is refused rather than
  // made at an infinite or undefined speed.
  if (!(m_moveTime > 0.0f)) {
    engine::Log::Error("EntityRunMovement MovePaths without a move time");
    return;
  }
  owner->PlayMoveAction();
  // Points at the caller's vector instead of copying it, so that vector must outlive the walk; the
  // controller passes its own `m_vectors`. Index 0 is already the destination, so the next
  // waypoint to fetch is 1.
  m_paths = &paths;
  m_destination = paths.front();
  m_pathIndex = 1;
  float length = HorizontalDistance(owner->GetPosition(), paths.front());
  for (std::size_t i = 1; i < paths.size(); ++i) length += HorizontalDistance(paths[i - 1], paths[i]);
  reimburseTime = 0.0f;
  m_reachDest = false;
  // The duration is in milliseconds and the speed in units per second: 6 units in 2000 ms give 3.
  m_speed = length / m_moveTime * 1000.0f;
}

void EntityRunMovement::Update() {
  if (m_reachDest) return;
  const engine::Vector3 position = owner->GetPosition();
  engine::Vector3 direction = m_destination - position;
  direction.y = 0.0f;
  const float distance = direction.Magnitude();
  direction = direction.Normalized();

  const float speed = GetMoveSpeed();
  owner->UpdateAnimatorSpeed(speed);

  float step = (engine::Time::DeltaTime() + reimburseTime) * speed;
  // Overshoot is turned back into time for the next frame, so corners do not slow the walk. At
  // speed 3, with a step of 0.3 and 0.12 left, the remaining 0.18 becomes 0.06 s. The division is
  // reached only with a step above zero, hence a nonzero speed.
  if (step > distance) {
    reimburseTime = (step - distance) / speed;
    step = distance;
  } else {
    reimburseTime = 0.0f;
  }

  owner->SetOrient(direction, false);
  const engine::Vector3 next = position + direction * step;
  const float dx = m_destination.x - next.x;
  const float dz = m_destination.z - next.z;
  // The threshold is compared with a squared distance, so it is in squared units.
  if (dx * dx + dz * dz >= REACH_TRHESHOLD) {
    owner->SetPosition(engine::Vector3(next.x, position.y, next.z));
    return;
  }
  if (m_paths != nullptr && m_pathIndex < static_cast<int>(m_paths->size())) {
    // Snaps to the waypoint so that errors do not add up along the path. One Update passes at most
    // one waypoint.
    owner->SetPosition(m_destination.x, m_destination.z);
    m_destination = (*m_paths)[static_cast<std::size_t>(m_pathIndex)];
    ++m_pathIndex;
    return;
  }
  owner->SetPosition(engine::Vector3(next.x, position.y, next.z));
  OnReachTarget();
}

void EntityRunMovement::StopMove() {
  // A repeated stop must not play the idle action again or touch a path that is no longer being
  // walked.
  if (m_reachDest) return;
  m_reachDest = true;
  owner->PlayIdleAction();
  m_pathIndex = 0;
  if (m_paths != nullptr) m_paths->clear();
}

// Rush, PullBack, PullWalk

void EntityTimedMovement::StopMove() {
  canSetMoveDest = true;
  owner->PlayIdleAction();
}

void EntityTimedMovement::SetMoveTime(int time) {
  // Here `m_moveTime` is the time elapsed, unlike in Run, where it is the duration. Begin does not
  // rewind it, so set the time before each MoveTo; otherwise the new move starts at the old move's
  // progress.
  m_moveTime = 0.0f;
  m_totalTime = static_cast<float>(time);
  if (time == 0) StopMove();
}

void EntityTimedMovement::Begin(const engine::Vector3& dest) {
  m_pos = owner->GetPosition();
  m_destination = dest;
  canSetMoveDest = false;
}

void EntityTimedMovement::Update() {
  if (canSetMoveDest) return;
  // A duration that is not positive ends the move at once (and never divides by zero).
  const float f = m_totalTime > 0.0f ? m_moveTime / m_totalTime : 1.0f;
  // The position is taken before the clock advances: with a total of 200 ms and 40 ms frames, the
  // first three steps use f = 0, 0.2 and 0.4. The clamp keeps a curve from leaving the segment.
  const engine::Vector3 point = engine::Vector3::Lerp(m_pos, m_destination, engine::Mathf::Clamp01(Curve(f)));
  owner->SetPosition(point);
  AfterStep(point);
  m_moveTime += engine::Time::DeltaTime() * 1000.0f;
  if (m_moveTime >= m_totalTime) StopMove();
}

void EntityRushMovement::MoveTo(const engine::Vector3& dest) {
  Begin(dest);
  owner->PlayIdleAction();
}

void EntityPullBackMovement::MoveTo(const engine::Vector3& dest) {
  Begin(dest);
  owner->PlayIdleAction();
}

void EntityPullWalkMovement::MoveTo(const engine::Vector3& dest) {
  Begin(dest);
  engine::Vector3 direction = dest - m_pos;
  direction.y = 0.0f;
  owner->SetOrient(direction.Normalized(), false);
  owner->PlayMoveAction();
  const float d = HorizontalDistance(m_pos, dest);
  // Matches the walk animation to the ground speed: 4 units in 2000 ms give 2. A zero distance or
  // duration falls back to 1.
  owner->UpdateAnimatorSpeed(d != 0.0f && m_totalTime > 0.0f ? d / m_totalTime * 1000.0f : 1.0f);
}

// The controller

EntityMovementController::EntityMovementController(EntityObject* o) : owner(o) {}

EntityMovementController::~EntityMovementController() = default;

// Gives null for an index out of range and for a mode not created yet. The `enabled` flag is not
// consulted.
EntityMovementBase* EntityMovementController::Mode(MovementMode mode) const {
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= static_cast<int>(MovementMode::Max)) return nullptr;
  return movementModes[static_cast<std::size_t>(index)].get();
}

void EntityMovementController::EnableMode(MovementMode mode) {
  const int index = static_cast<int>(mode);
  if (index < 0 || index >= static_cast<int>(MovementMode::Max)) return;
  std::unique_ptr<EntityMovementBase>& slot = movementModes[static_cast<std::size_t>(index)];
  if (slot) return;
  switch (mode) {
    case MovementMode::Run: slot = std::make_unique<EntityRunMovement>(); break;
    case MovementMode::Rush: slot = std::make_unique<EntityRushMovement>(); break;
    case MovementMode::PullBack: slot = std::make_unique<EntityPullBackMovement>(); break;
    case MovementMode::PullWalk: slot = std::make_unique<EntityPullWalkMovement>(); break;
    default: return;
  }
  slot->Init(this);
  slot->enabled = true;
}

void EntityMovementController::DisableMode(MovementMode mode) {
  if (EntityMovementBase* m = Mode(mode)) m->enabled = false;
}

bool EntityMovementController::SetMode(MovementMode mode) {
  // A mode's OnExit or OnEnter may ask for another mode; such a nested request is refused. Asking
  // for the current mode also returns false, without leaving it.
  if (static_cast<int>(mode) == curMovemntModeIndex || inModeTransition) return false;
  FlagScope transition(inModeTransition);
  if (EntityMovementBase* current = Current()) current->OnExit();
  if (EntityMovementBase* next = Mode(mode)) {
    // Set before OnEnter, so code called from there already sees the new mode as current.
    curMovemntModeIndex = static_cast<int>(mode);
    next->OnEnter();
    return true;
  }
  // The old mode has been left by now, so asking for a mode that was never created leaves none
  // current.
  curMovemntModeIndex = -1;
  return false;
}

void EntityMovementController::ResetToDefaultMode() {
  EntityMovementBase* run = Mode(MovementMode::Run);
  if (run != nullptr && run->enabled) SetMode(MovementMode::Run);
}

void EntityMovementController::SetMoveTime(int time) {
  if (EntityMovementBase* m = Current()) m->SetMoveTime(time);
}

void EntityMovementController::StopMove() {
  if (EntityMovementBase* m = Current()) m->StopMove();
}

void EntityMovementController::Update() {
  if (EntityMovementBase* m = Current()) m->Update();
}

void EntityMovementController::MoveTo(const engine::Vector3& dest) {
  EntityMovementBase* m = Current();
  if (m == nullptr) return;
  // Only Run goes through path finding; the other modes head straight for `dest`.
  if (CurrentMode() != MovementMode::Run) {
    m->MoveTo(dest);
    return;
  }
  const engine::Vector3 from = owner->GetPosition();
  m_vectors.clear();
  int count = 0;
  if (s_pathFinder) {
    s_pathFinder(from.x, from.z, dest.x, dest.z, m_vectors, count);
  } else {
    MapManager::CalculatePath(from.x, from.z, dest.x, dest.z, m_vectors, count);
  }
  // Checked after the path search, so an owner that has expired by then starts no walk.
  if (count > 0 && !owner->GetExpired()) m->MovePaths(m_vectors, count);
}

// Does not stop the current mode: Run carries on from the new position, while a timed move in
// progress overwrites it at its next step.
void EntityMovementController::Teleport(const engine::Vector3& position) { owner->SetPosition(position); }

}  // namespace kx
