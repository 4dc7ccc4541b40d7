#pragma once
// An effect that faces or follows a target (set on the component, else the main camera): by its
// look-at type it copies one of the target's axes, keeps its placement relative to the target, or
// turns to look at it. Restoring puts it back where it woke.

#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "world/KXEffectBase.h"

namespace kx::Kestrix {

class KXEffectBillboard : public KXEffectBase {
  KX_NAMED_COMPONENT(KXEffectBillboard, "Kestrix.KXEffectBillboard")

 public:
  enum class LookAtType { Normal = 0, BaseLocalAngle = 1, BaseTargetAxis = 2 };
  enum class BaseAxis { None = 0, X = 1, Y = 2, Z = 3 };

  engine::Ref<engine::Transform> lookTarget;
  LookAtType lookAtType = LookAtType::Normal;
  BaseAxis baseAxis = BaseAxis::None;

  void Awake() override;
  // Replaces the base's enable step: no restore.
  void OnEnable() override;
  void Run(float runTime, float frameTime) override;
  void Restore() override;

  static void Register();

 private:
  engine::Vector3 _originPos;
  engine::Quaternion _originRot;
  engine::Vector3 _deltaPos;
  engine::Vector3 _deltaAngle;
};

}  // namespace kx::Kestrix
