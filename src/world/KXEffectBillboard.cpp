/*
 * Awake saves the pose that Restore goes back to, OnEnable picks the target and measures the
 * offsets from it, and Run then applies one of three ways of facing while a target exists.
 */
#include "world/KXEffectBillboard.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/render/Camera.h"

namespace kx::Kestrix {

using engine::Vector3;

void KXEffectBillboard::Awake() {
  _transCache = GetTransform();
  _originPos = GetTransform()->GetPosition();
  _originRot = GetTransform()->GetRotation();
}

void KXEffectBillboard::OnEnable() {
  // The main camera is looked up only while no target is set, and is then kept as the target for
  // later enables.
  if (!lookTarget) {
    if (engine::Camera* camera = engine::Camera::GetMain()) lookTarget = camera->GetTransform();
  }
  engine::Transform* target = lookTarget.Get();
  if (target == nullptr) return;
  engine::Transform* own = GetTransform();
  _deltaPos = own->GetPosition() - target->GetPosition();
  _deltaAngle = own->GetEulerAngles() - target->GetEulerAngles();
}

void KXEffectBillboard::Run(float /*runTime*/, float /*frameTime*/) {
  engine::Transform* target = lookTarget.Get();
  if (target == nullptr) return;
  engine::Transform* own = GetTransform();
  switch (lookAtType) {
    case LookAtType::BaseTargetAxis:
      switch (baseAxis) {
        case BaseAxis::X: own->SetRight(target->GetRight()); break;
        case BaseAxis::Y: own->SetUp(target->GetUp()); break;
        // Forward is negated, so the object faces against the target's forward, while X and Y copy
        // the axis as it is.
        case BaseAxis::Z: own->SetForward(-target->GetForward()); break;
        case BaseAxis::None: break;
      }
      break;
    case LookAtType::BaseLocalAngle:
      own->SetPosition(target->GetPosition() + target->GetRotation() * _deltaPos);
      own->SetRotation(engine::Quaternion::Euler(target->GetEulerAngles() + _deltaAngle));
      // With the axis cleared, a later switch to BaseTargetAxis turns nothing until an axis is set
      // again.
      baseAxis = BaseAxis::None;
      break;
    case LookAtType::Normal:
      own->LookAt(*target, Vector3::Up());
      baseAxis = BaseAxis::None;
      break;
  }
}

// Uses the pose saved by Awake, so it must not run before it.
void KXEffectBillboard::Restore() {
  _timer = 0.0f;
  GetTransform()->SetPositionAndRotation(_originPos, _originRot);
}

void KXEffectBillboard::Register() {
  engine::ComponentRegistry::Register<KXEffectBillboard>()
      .Inherit(KXEffectBase::StaticClassName)
      .Field("lookTarget", &KXEffectBillboard::lookTarget)
      .Field("lookAtType", &KXEffectBillboard::lookAtType)
      .Field("baseAxis", &KXEffectBillboard::baseAxis);
}

}  // namespace kx::Kestrix
