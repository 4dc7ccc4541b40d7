/*
 * Runs one battle entity frame by frame. Move, turn and scale requests are mostly just recorded,
 * and Update then carries them out in a fixed order: animator work, movement, turning, scaling,
 * hurt flash. The container holds the world position and is what moves, while facing and scale are
 * eased on the model parented under it. SetEntityModel supplies that model and SetAnimator the
 * animator; several play requests made while the animator is unusable wait in a queue for a later
 * step. Reset takes the entity back to a hidden, idle state from which SetEntityModel can start it
 * again.
 */
#include "world/EntityObject.h"

#include <cmath>

#include "audio/SoundKitManager.h"
#include "engine/animation/AnimationClip.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "world/EntityAnimationEventReceiver.h"
#include "world/EntityManager.h"
#include "world/MapManager.h"
#include "world/MaterialManager.h"

namespace kx {

namespace {

using engine::Vector3;

// The direction turns by the fraction t of the angle while the length goes linearly.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
  t = engine::Mathf::Clamp01(t);
  const float lengthA = a.Magnitude();
  const float lengthB = b.Magnitude();
  // A vector of nearly no length has no direction to turn, and dividing by its length would blow
  // up, so the blend is plainly linear.
  if (lengthA < 1e-6f || lengthB < 1e-6f) return Vector3::Lerp(a, b, t);
  const Vector3 from = a / lengthA;
  const Vector3 to = b / lengthB;
  // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos gives NaN.
  const float dot = engine::Mathf::Clamp(Vector3::Dot(from, to), -1.0f, 1.0f);
  const float length = lengthA + (lengthB - lengthA) * t;
  // For almost parallel vectors the perpendicular part is too small to normalise well. A linear
  // blend put back to unit length is close enough, and the length still follows t.
  if (dot > 0.9995f) return Vector3::Lerp(from, to, t).Normalized() * length;
  Vector3 ortho = to - from * dot;
  // Opposite vectors (dot -1) leave no perpendicular part, so one is made with a cross product.
  // The helper axis is x unless the vector already lies near x, since crossing parallel vectors
  // would give zero again.
  if (ortho.SqrMagnitude() < 1e-12f) {
    ortho = Vector3::Cross(from, std::abs(from.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f));
  }
  ortho = ortho.Normalized();
  // From (1,0,0) to (0,2,0) with t = 0.5 the angle is 45 degrees and the length 1.5, giving about
  // (1.06, 1.06, 0).
  const float angle = std::acos(dot) * t;
  return (from * std::cos(angle) + ortho * std::sin(angle)) * length;
}

}  // namespace

EntityObject::EntityObject(engine::Transform* root) : m_movementController(this) {
  engine::GameObject* container = engine::GameObject::Create("entityContainer");
  container->SetLayer(Layer_Npc);
  if (root != nullptr) container->GetTransform()->SetParent(root, false);
  m_container = container;
  m_transform = container->GetTransform();
  // The four modes are enabled here but none is selected; one of the Start...Movement calls does
  // that.
  m_movementController.EnableMode(MovementMode::Rush);
  m_movementController.EnableMode(MovementMode::Run);
  m_movementController.EnableMode(MovementMode::PullBack);
  m_movementController.EnableMode(MovementMode::PullWalk);
  // Needs m_transform, which the new shadow is parented to, so it comes after the container is set
  // up.
  CreateShadow();
}

EntityObject::~EntityObject() = default;

// Without the "Shadow" template the entity simply has no shadow. SetEntityModel tries again when
// shadows are switched on and m_shadow is still empty.
void EntityObject::CreateShadow() {
  auto* shadowTemplate = engine::BuiltinResources::Load<engine::GameObject>("Shadow");
  if (shadowTemplate == nullptr) return;
  engine::GameObject* shadow = engine::Object::Instantiate(shadowTemplate);
  if (shadow == nullptr) return;
  if (engine::Transform* t = m_transform.Get()) shadow->GetTransform()->SetParent(t, true);
  m_shadow = shadow;
}

// identity and life

void EntityObject::Reset() {
  // An entity that has not had a model yet has nothing to hide or restore, so its id and expired
  // flag are enough.
  if (!m_modelEverSet) {
    m_expired = false;
    m_id = 0;
    return;
  }
  m_isStartMove = false;
  ChangeLayer(m_model.Get(), Layer_Hide);
  if (engine::GameObject* shadow = m_shadow.Get()) shadow->SetLayer(Layer_Hide);
  ResetScale();
  // Done before the colour, type and direction are cleared below, because the material update
  // reads the state colour and direction of the flashing model.
  if (m_hurt) {
    m_hurt = false;
    UpdateMaterial(-1, 0);
  }
  m_isRotate = false;
  m_stateColor = 0;
  m_type = 0;
  m_direction = -1;
  m_id = 0;
  StopMoveEx();
  // The speed has to go back to 1 while the animator is still held; after the next line there is
  // nothing to set it on.
  UpdateAnimatorSpeed(1.0f);
  m_animator.Reset();
  isAppear = false;
  // The receiver component sits on the model, not on this entity, so it is told to let go before
  // the reference to it is dropped.
  if (EntityAnimationEventReceiver* receiver = m_receiver.Get()) receiver->SetEntityObject(nullptr);
  m_receiver.Reset();
  m_expired = false;
  if (engine::GameObject* shadow = m_shadow.Get(); shadow != nullptr && shadow->IsActiveSelf()) shadow->SetActive(false);
}

void EntityObject::Update() {
  // A script called back from this step (the dead callback) may step the entity again: refused,
  // so the step cannot recurse into itself.
  if (m_inUpdate) return;
  // Clears the flag in its destructor, so an exception thrown by one of the steps cannot leave the
  // entity refusing later updates.
  struct Scope {
    bool& flag;
    explicit Scope(bool& f) : flag(f) { flag = true; }
    ~Scope() { flag = false; }
  } scope(m_inUpdate);
  UpdateAnimatior();
  UpdateMove();
  UpdateRotate();
  UpdateScale();
  UpdateHurt();
}

// model

void EntityObject::SetEntityModel(engine::GameObject* model, const std::string& assetname, int drection) {
  // Checked before any state changes, so a null model leaves the entity as it was.
  if (model == nullptr) throw engine::ArgumentNullException("model");
  if (EntityManager::GetShadow()) {
    if (!m_shadow) CreateShadow();
    if (engine::GameObject* shadow = m_shadow.Get()) shadow->SetLayer(Layer_Shadow);
  }
  // Ends the movement in progress but keeps a recorded move request, which the next UpdateMove
  // will still start.
  StopMoveEx();
  m_model = model;
  m_modelTransform = model->GetTransform();
  m_modelEverSet = true;
  if (engine::Transform* container = m_transform.Get()) model->GetTransform()->SetParent(container, false);
  // The model's own scale becomes the base that SetLocalScale multiplies and ResetScale returns
  // to.
  m_defaultScale = model->GetTransform()->GetLocalScale();
  m_assetname = assetname;
  // Comes after m_modelTransform is replaced, so that the turn lands on the new model.
  SetDirection(drection);
  auto* receiver = model->GetComponent<EntityAnimationEventReceiver>();
  if (receiver == nullptr) receiver = model->AddComponent<EntityAnimationEventReceiver>();
  // shared_from_this requires that a std::shared_ptr already owns this entity; on one created on
  // the stack or held by a raw pointer it throws std::bad_weak_ptr.
  receiver->SetEntityObject(shared_from_this());
  m_receiver = receiver;
  ChangeLayer(model, Layer_Npc);
}

// 1 faces along +x and other values face along -x. Repeating the stored direction does nothing, so
// a facing set since then by SetOrient is kept.
void EntityObject::SetDirection(int direction) {
  if (direction == m_direction) return;
  m_direction = direction;
  SetOrient(direction == 1 ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(-1.0f, 0.0f, 0.0f), true);
}

// The object's own layer alone decides whether there is work to do; the children's layers are not
// looked at first.
void EntityObject::ChangeLayer(engine::GameObject* obj, int layer) {
  if (obj == nullptr || obj->GetLayer() == layer) return;
  obj->SetLayer(layer);
  for (engine::Transform* child : obj->GetTransform()->GetChildren()) child->GetGameObject()->SetLayer(layer);
}

// Unlike ChangeLayer this writes the layers even when the object is already on the target one, so
// children that differ are brought into line.
void EntityObject::Show(engine::GameObject* obj) {
  if (obj == nullptr) return;
  obj->SetLayer(Layer_Npc);
  for (engine::Transform* child : obj->GetTransform()->GetChildren()) child->GetGameObject()->SetLayer(Layer_Npc);
}

void EntityObject::Hide(engine::GameObject* obj) {
  if (obj == nullptr) return;
  obj->SetLayer(Layer_Hide);
  for (engine::Transform* child : obj->GetTransform()->GetChildren()) child->GetGameObject()->SetLayer(Layer_Hide);
}

// animation

bool EntityObject::IsAnimatorValid() const {
  engine::Animator* animator = m_animator.Get();
  return animator != nullptr && animator->IsActiveAndEnabled();
}

// The queued calls capture this, which is sound because the queue belongs to the same entity. With
// 256 waiting, the next request pushes out the oldest.
void EntityObject::Delay(std::function<void()> op) {
  if (delayedAnimatorOps.size() >= kMaxDelayedAnimatorOps) delayedAnimatorOps.pop_front();
  delayedAnimatorOps.push_back(std::move(op));
}

void EntityObject::UpdateAnimatior() {
  // While the animator is unusable the queue stays untouched and a death is not reported; both
  // wait for a later step.
  if (!IsAnimatorValid()) return;
  if (!delayedAnimatorOps.empty()) {
    // Taken whole first: a request that finds the animator unusable again queues itself anew.
    std::deque<std::function<void()>> ops;
    ops.swap(delayedAnimatorOps);
    for (const std::function<void()>& op : ops) op();
  }
  if (!m_isDead) return;
  engine::Animator* animator = m_animator.Get();
  if (animator == nullptr) return;
  m_animatorInfo = animator->GetCurrentAnimatorStateInfo(0);
  // A normalizedTime of 1 means one full pass of the state. The name is checked too, because a
  // finished earlier state could otherwise be taken for the end of the death animation.
  if (m_animatorInfo.normalizedTime >= 1.0f && m_animatorInfo.IsName(DeadAction)) EntityManager::DeadComplete(this);
}

// A null object clears the animator, after which the queueing play calls are held back. Taking a
// new animator also ends the watch for a finished death animation.
void EntityObject::SetAnimator(engine::GameObject* obj) {
  m_animator = obj != nullptr ? obj->GetComponent<engine::Animator>() : nullptr;
  m_isDead = false;
}

// Bypasses m_animatorSpeed, so the recorded speed does not become 0. While the record is 1,
// UpdateAnimatorSpeed(1) and ResetAnimationSpeed see no change and leave the animation frozen;
// ContinueAnimatior releases it.
void EntityObject::StopAnimatior() {
  if (engine::Animator* animator = m_animator.Get()) animator->SetSpeed(0.0f);
}

void EntityObject::ContinueAnimatior() {
  engine::Animator* animator = m_animator.Get();
  if (animator == nullptr) return;
  animator->SetSpeed(1.0f);
  PlayIdleAction();
}

void EntityObject::UpdateAnimatorSpeed(float speed) {
  // With an unusable animator the speed is not recorded either, so asking for the same value later
  // still takes effect.
  if (speed == m_animatorSpeed || !IsAnimatorValid()) return;
  m_animatorSpeed = speed;
  m_animator->SetSpeed(speed);
}

// Unlike UpdateAnimatorSpeed it needs no active animator: the record returns to 1 even when there
// is none to set.
void EntityObject::ResetAnimationSpeed() {
  if (m_animatorSpeed == 1.0f) return;
  m_animatorSpeed = 1.0f;
  if (engine::Animator* animator = m_animator.Get()) animator->SetSpeed(1.0f);
}

void EntityObject::ResetAnimatior() {
  // Must precede the reset of the reference, since the speed is written through it.
  UpdateAnimatorSpeed(1.0f);
  m_animator.Reset();
  isAppear = false;
}

void EntityObject::PlayAppear() {
  engine::Animator* animator = m_animator.Get();
  if (animator == nullptr) return;
  // Remembered so that the first PlayMoveAction afterwards also fires the appear trigger, once.
  isAppear = true;
  animator->Play(AppearAction);
}

void EntityObject::PlayIdle() {
  if (engine::Animator* animator = m_animator.Get()) animator->Play(IdleAction);
}

// Clears the walk flag and leaves the change of state to the animator's own transitions. Buildings
// are skipped, and an unusable animator queues the request for UpdateAnimatior.
void EntityObject::PlayIdleAction() {
  if (!IsAnimatorValid()) {
    Delay([this] { PlayIdleAction(); });
    return;
  }
  if (IsBuilding()) return;
  m_animator->SetBool(MoveAction, false);
}

void EntityObject::PlayMoveAction() {
  if (!IsAnimatorValid()) {
    Delay([this] { PlayMoveAction(); });
    return;
  }
  if (IsBuilding()) engine::Log::Error("塔移动了~~~~~~~~~~~~~");
  engine::Animator* animator = m_animator.Get();
  if (isAppear) {
    animator->SetTrigger(AppearAction);
    isAppear = false;
  }
  // The flag keeps the walk state wanted, while the cross-fade starts it now instead of waiting
  // for a transition.
  animator->SetBool(MoveAction, true);
  animator->CrossFade(MoveAction, 0.05f);
}

void EntityObject::PlayAttackAction() {
  if (!IsAnimatorValid()) {
    Delay([this] { PlayAttackAction(); });
    return;
  }
  ResetAnimationSpeed();
  // Layer 0 from time 0, so the swing starts at its beginning.
  m_animator->Play(AttackAction, 0, 0.0f);
  m_attackAction = AttackAction;
}

void EntityObject::PlayAttackAction(int attackIndex) {
  // Checked before anything else: an index outside the table plays nothing.
  if (attackIndex < 0 || attackIndex >= static_cast<int>(AttackActions.size())) return;
  // Index 0 gives "attack" and index 2 gives "attack_3". The explicit std::string picks the
  // overload by name.
  PlayAttackAction(std::string(AttackActions[static_cast<std::size_t>(attackIndex)]));
}

void EntityObject::PlayAttackAction(const std::string& action) {
  if (!IsAnimatorValid()) {
    // The name is captured by copy, because the caller's string may be gone by the time the queue
    // runs.
    Delay([this, action] { PlayAttackAction(action); });
    return;
  }
  ResetAnimationSpeed();
  m_animator->Play(action);
  m_attackAction = action;
}

void EntityObject::PlayHurtAction() {
  if (!IsAnimatorValid()) {
    Delay([this] { PlayHurtAction(); });
    return;
  }
  // The trigger is fired at normal speed and the former speed is put back at once: a recorded 1.5
  // goes to 1 and then to 1.5 again.
  const float speed = m_animatorSpeed;
  ResetAnimationSpeed();
  m_animator->SetTrigger(HurtAction);
  UpdateAnimatorSpeed(speed);
}

// Not queued: without an animator the call does nothing at all, and movement is not stopped
// either.
void EntityObject::PlayLoseAction() {
  engine::Animator* animator = m_animator.Get();
  if (animator == nullptr) return;
  ResetAnimationSpeed();
  StopMove();
  animator->Play(LoseAction);
}

void EntityObject::PlayDeadAction() {
  engine::Animator* animator = m_animator.Get();
  if (animator == nullptr) return;
  ResetAnimationSpeed();
  StopMove();
  animator->Play(DeadAction);
  // Makes UpdateAnimatior watch for the end of the animation and report it through
  // EntityManager::DeadComplete.
  m_isDead = true;
}

// position and facing

Vector3 EntityObject::GetPosition() const {
  engine::Transform* t = m_transform.Get();
  // An entity whose container was destroyed reports the origin, which callers cannot tell from a
  // real position there.
  return t != nullptr ? t->GetPosition() : Vector3::Zero();
}

void EntityObject::GetXYZ(float& x, float& y, float& z) const {
  const Vector3 p = GetPosition();
  x = p.x;
  y = p.y;
  z = p.z;
}

void EntityObject::GetNodeXZ(int& cellX, int& cellZ) const {
  const Vector3 p = GetPosition();
  if (s_cellLocator) {
    s_cellLocator(p.x, p.z, cellX, cellZ);
    return;
  }
  MapManager::GetCellXZ(p.x, p.z, cellX, cellZ);
}

void EntityObject::SetPosition(const Vector3& position) {
  if (engine::Transform* t = m_transform.Get()) t->SetPosition(position);
}

// Keeps the current height, so a move on the ground plane does not lift or drop the entity.
void EntityObject::SetPosition(float x, float z) { SetPosition(Vector3(x, GetPosition().y, z)); }

void EntityObject::SetY(float y) {
  const Vector3 p = GetPosition();
  SetPosition(Vector3(p.x, y, p.z));
}

// Turns the model, not the container, and ignores the height part of the direction. An immediate
// turn also becomes the target and cancels a turn in progress; otherwise UpdateRotate eases
// towards it.
void EntityObject::SetOrient(const Vector3& forwardDir, bool atonce) {
  const Vector3 flat(forwardDir.x, 0.0f, forwardDir.z);
  // Zero, or straight up or down: there is no facing to take.
  if (flat.SqrMagnitude() == 0.0f) return;
  const engine::Quaternion wanted = engine::Quaternion::LookRotation(flat, Vector3::Up());
  engine::Transform* model = m_modelTransform.Get();
  if (atonce) {
    if (model != nullptr) model->SetRotation(wanted);
    m_targetRotation = wanted;
    m_isRotate = false;
    return;
  }
  // Compared with the last target, not the present facing, so asking for the same direction each
  // frame does not restart anything.
  if (engine::Quaternion::Angle(wanted, m_targetRotation) != 0.0f) {
    m_targetRotation = wanted;
    m_isRotate = true;
  }
}

void EntityObject::UpdateRotate() {
  if (!m_isRotate) return;
  engine::Transform* model = m_modelTransform.Get();
  if (model == nullptr) {
    m_isRotate = false;
    return;
  }
  const engine::Quaternion current = model->GetRotation();
  // The easing below covers a share of what remains and would creep towards the target, so the
  // last degree is snapped.
  if (engine::Quaternion::Angle(m_targetRotation, current) < 1.0f) {
    model->SetRotation(m_targetRotation);
    m_isRotate = false;
    return;
  }
  // With a frame of 0.02 s the share is 0.08, so a remaining 90 degrees shrinks to 82.8 in one
  // step.
  model->SetRotation(engine::Quaternion::Slerp(current, m_targetRotation, engine::Time::DeltaTime() * 4.0f));
}

void EntityObject::StopRotate() {
  m_isRotate = false;
  // The present facing becomes the target. If the abandoned target stayed, a later SetOrient to
  // that same direction would see no difference and would not turn.
  if (engine::Transform* model = m_modelTransform.Get()) m_targetRotation = model->GetRotation();
}

void EntityObject::SetAttackDir(const Vector3& target) {
  Vector3 direction = target - GetPosition();
  direction.y = 0.0f;
  SetOrient(direction.Normalized(), true);
}

float EntityObject::GetRotationY() const {
  engine::Transform* model = m_modelTransform.Get();
  return model != nullptr ? model->GetLocalEulerAngles().y : 0.0f;
}

// Leaves m_targetRotation alone, so a turn in progress carries on from the new angle towards its
// old target.
void EntityObject::SetRotationY(float y) {
  engine::Transform* model = m_modelTransform.Get();
  if (model == nullptr) return;
  const Vector3 e = model->GetLocalEulerAngles();
  model->SetLocalEulerAngles(Vector3(e.x, y, e.z));
}

// movement

void EntityObject::MoveTo(float x, float z, int moveTime) { MoveTo(Vector3(x, GetPosition().y, z), moveTime); }

// The time in milliseconds waits in m_moveTime until UpdateMove; 0 or less leaves the controller's
// time as it is.
void EntityObject::MoveTo(const Vector3& dest, int time) {
  m_moveTime = time;
  MoveTo(dest);
}

// Records the destination for the next UpdateMove. Of several requests made before that step, the
// last one wins; buildings are refused.
void EntityObject::MoveTo(const Vector3& dest) {
  if (IsBuilding()) {
    engine::Log::Error("塔移动了0~~~~~~~~~~~~~");
    return;
  }
  m_moveToPoint = dest;
  m_isStartMove = true;
}

void EntityObject::UpdateMove() {
  if (m_isStartMove) {
    // The time goes in before MoveTo, as the modes derive their pace from it. Zero is held back
    // because it would stop a timed mode, and clearing it keeps one request's time from being
    // applied to the next.
    if (m_moveTime > 0) {
      m_movementController.SetMoveTime(m_moveTime);
      m_moveTime = 0;
    }
    m_movementController.MoveTo(m_moveToPoint);
    m_isStartMove = false;
  }
  // Runs in the same step as a new request, so a move begins without losing a frame.
  m_movementController.Update();
}

// Drops a request that has not started and freezes the facing, besides stopping the controller.
// StopMoveEx leaves both the request and the turn alone.
void EntityObject::StopMove() {
  m_isStartMove = false;
  StopRotate();
  m_movementController.StopMove();
  UpdateAnimatorSpeed(1.0f);
}

void EntityObject::StopMoveEx() {
  m_movementController.StopMove();
  UpdateAnimatorSpeed(1.0f);
}

// scale, hurt, material

void EntityObject::SetLocalScale(float localScale, bool is_default) {
  // A default scale applies at once and becomes the new base. Otherwise the value is a factor on
  // the base that UpdateScale eases towards: base 2 with 1.5 aims at 3.
  if (is_default) {
    m_defaultScale = Vector3(localScale, localScale, localScale);
    if (engine::Transform* model = m_modelTransform.Get()) model->SetLocalScale(m_defaultScale);
    return;
  }
  m_scale = m_defaultScale * localScale;
  m_isScale = true;
}

void EntityObject::UpdateScale() {
  if (!m_isScale) return;
  engine::Transform* model = m_modelTransform.Get();
  if (model == nullptr) {
    m_isScale = false;
    return;
  }
  const Vector3 current = model->GetLocalScale();
  if (current.x != m_scale.x) {
    // At 0.02 s per frame the share is 0.1, so a uniform scale going from 1 to 2 reaches 1.1 after
    // one step. The x component alone decides when the easing ends.
    model->SetLocalScale(Slerp(current, m_scale, engine::Time::DeltaTime() * 5.0f));
  } else {
    m_isScale = false;
  }
}

void EntityObject::ResetScale() {
  m_isScale = false;
  if (engine::Transform* model = m_modelTransform.Get()) model->SetLocalScale(m_defaultScale);
}

// The -1 keeps the state colour. A second hit during a flash sets the timer back to its full
// length, so the flash is extended, not stacked.
void EntityObject::Hurt() {
  UpdateMaterial(-1, 200);
  m_hurtDuration = HurtDuration;
  m_hurt = true;
}

void EntityObject::UpdateHurt() {
  if (!m_hurt) return;
  // Counts down in seconds: from 0.1 with frames of 0.02 s the flash lasts about five steps.
  m_hurtDuration -= engine::Time::DeltaTime();
  if (m_hurtDuration <= 0.0f) ResetHurt();
}

void EntityObject::ResetHurt() {
  // Cleared first, so a material update that fails does not flash again every frame.
  m_hurt = false;
  UpdateMaterial(-1, 0);
}

void EntityObject::UpdateMaterial(int stateColor, int type) {
  // -1 means no new colour. The colour is stored even if the check below then skips the material
  // change.
  if (stateColor != -1) m_stateColor = stateColor;
  // A selected entity keeps its selection variant during a hurt flash.
  if (type == 200 && m_type == 100) return;
  m_type = type;
  if (IsBuilding()) {
    MaterialManager::UpdateBuildingMaterial(m_assetname, m_model.Get(), m_direction, m_stateColor, type);
  } else {
    MaterialManager::UpdateMonsterMaterial(m_assetname, m_model.Get(), m_direction, m_stateColor, type);
  }
}

// Works on the object passed in, which need not be the entity's model, but uses this entity's
// asset name and direction.
void EntityObject::UpdateBuildingDeadMaterial(engine::GameObject* obj) {
  MaterialManager::UpdateBuildingDeadMaterial(m_assetname, obj, m_direction);
}

// bind points

engine::Transform* EntityObject::FindBindPoint(const std::string* name, engine::GameObject* target) const {
  engine::Transform* model = m_modelTransform.Get();
  // The search starts at the target if one is given, yet a name that is not found falls back to
  // this entity's model, not to the target.
  engine::Transform* root = target != nullptr ? target->GetTransform() : model;
  if (name != nullptr && !name->empty() && root != nullptr) {
    if (engine::Transform* found = root->Find(*name)) return found;
  }
  return model;
}

engine::Transform* EntityObject::GetBindPoint(const std::string& name, engine::GameObject* target) const {
  return FindBindPoint(&name, target);
}

engine::Transform* EntityObject::GetBindPointByIndex(int index, engine::GameObject* target) const {
  // An index outside the table becomes a null name, which yields the model's transform. Index 3
  // looks up "eff_hurt".
  if (index < 0 || index >= static_cast<int>(BindPoints.size())) return FindBindPoint(nullptr, target);
  const std::string name(BindPoints[static_cast<std::size_t>(index)]);
  return FindBindPoint(&name, target);
}

void EntityObject::BindPointXYZ(const std::string* name, engine::GameObject* target, float& x, float& y,
                                float& z) const {
  Vector3 p = GetPosition();
  // An empty name keeps the container's position. A null name or one that is not found gives the
  // model's position, if there is a model.
  if (name == nullptr || !name->empty()) {
    if (engine::Transform* t = FindBindPoint(name, target)) p = t->GetPosition();
  }
  x = p.x;
  y = p.y;
  z = p.z;
}

// Unlike BindPointXYZ the numbers are relative: with the entity at (2,0,3) and the point at
// (2,1.5,3) they are (0,1.5,0). An empty name is the exception, giving the model's transform with
// the entity's world position.
void EntityObject::BindPointAndXYZ(const std::string* name, engine::GameObject* target, engine::Transform*& transform,
                                   float& x, float& y, float& z) const {
  Vector3 p = GetPosition();
  if (name != nullptr && name->empty()) {
    transform = m_modelTransform.Get();
  } else {
    transform = FindBindPoint(name, target);
    // An offset from the entity.
    p = transform != nullptr ? transform->GetPosition() - p : Vector3::Zero();
  }
  x = p.x;
  y = p.y;
  z = p.z;
}

void EntityObject::GetBindPointXYZ(const std::string& name, engine::GameObject* target, float& x, float& y,
                                   float& z) const {
  BindPointXYZ(&name, target, x, y, z);
}

void EntityObject::GetBindPointXYZByIndex(int index, engine::GameObject* target, float& x, float& y, float& z) const {
  if (index < 0 || index >= static_cast<int>(BindPoints.size())) return BindPointXYZ(nullptr, target, x, y, z);
  const std::string name(BindPoints[static_cast<std::size_t>(index)]);
  BindPointXYZ(&name, target, x, y, z);
}

void EntityObject::GetBindPointAndXYZ(const std::string& name, engine::GameObject* target,
                                      engine::Transform*& transform, float& x, float& y, float& z) const {
  BindPointAndXYZ(&name, target, transform, x, y, z);
}

void EntityObject::GetBindPointAndXYZByIndex(int index, engine::GameObject* target, engine::Transform*& transform,
                                             float& x, float& y, float& z) const {
  if (index < 0 || index >= static_cast<int>(BindPoints.size())) {
    return BindPointAndXYZ(nullptr, target, transform, x, y, z);
  }
  const std::string name(BindPoints[static_cast<std::size_t>(index)]);
  BindPointAndXYZ(&name, target, transform, x, y, z);
}

// sound

void EntityObject::SetMoveAudioCfg(int audioID, float atPosition) {
  m_moveAuidoID = audioID;
  // Milliseconds to seconds, so 350 becomes 0.35. Both values are stored before the checks below,
  // even when there is no clip to attach an event to.
  m_moveAtPosition = atPosition * 0.001f;
  engine::Animator* animator = m_animator.Get();
  if (audioID <= 0 || animator == nullptr) return;
  engine::RuntimeAnimatorController* controller = animator->GetRuntimeAnimatorController();
  if (controller == nullptr) return;
  for (engine::AnimationClip* clip : controller->GetAnimationClips()) {
    // The first clip whose name contains "walk" is used, so "hero_walk" matches too, and the
    // search ends there.
    if (clip == nullptr || clip->GetName().find(MoveAction) == std::string::npos) continue;
    // The event lives on the shared clip: added once, never beside another event.
    if (clip->GetEvents().empty()) {
      engine::AnimationEvent event;
      event.time = m_moveAtPosition;
      event.functionName = "PlayMoveAudio";
      event.floatParameter = m_moveAtPosition;
      clip->AddEvent(std::move(event));
    }
    return;
  }
}

// Reads the audio id when the event fires, so entities sharing one clip can still play different
// sounds, and a changed id needs no new event.
void EntityObject::PlayMoveAudio() {
  if (s_moveAudioPlayer) {
    s_moveAudioPlayer(m_moveAuidoID, m_container.Get());
    return;
  }
  SoundKitManager::PlayAudio(m_moveAuidoID, m_container.Get());
}

EntityAnimationEventReceiver* EntityObject::GetReceiver() const { return m_receiver.Get(); }

}  // namespace kx
