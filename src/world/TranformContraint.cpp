/*
 * Mirrors another transform onto this object's own. Start stores the own transform and copies
 * once, and each Update copies again from the target's current values.
 */
#include "world/TranformContraint.h"

#include "engine/core/ComponentRegistry.h"

namespace kx::Kestrix {

void TranformContraint::Register() {
  using T = TranformContraint;
  engine::ComponentRegistry::Register<T>()
      .Field("target", &T::target)
      .Field("followPosX", &T::followPosX)
      .Field("followPosY", &T::followPosY)
      .Field("followPosZ", &T::followPosZ)
      .Field("followRotX", &T::followRotX)
      .Field("followRotY", &T::followRotY)
      .Field("followRotZ", &T::followRotZ)
      .Field("followSclX", &T::followSclX)
      .Field("followSclY", &T::followSclY)
      .Field("followSclZ", &T::followSclZ)
      .Field("useOffsetPos", &T::useOffsetPos)
      .Field("offsetPos", &T::offsetPos)
      .Field("useOffsetRot", &T::useOffsetRot)
      .Field("offsetRot", &T::offsetRot)
      .Field("useOffsetScl", &T::useOffsetScl)
      .Field("offsetScl", &T::offsetScl);
}

void TranformContraint::Start() {
  __OT = GetTransform();
  Copy();
}

void TranformContraint::Copy() {
  const engine::Transform* from = target.Get();
  engine::Transform* own = __OT.Get();
  // Also covers an Update before Start has stored the own transform.
  if (from == nullptr || own == nullptr) return;
  // The offset is added along world axes and does not turn with the target.
  own->SetPosition(useOffsetPos ? from->GetPosition() + offsetPos : from->GetPosition());
  own->SetRotation(from->GetRotation());
  // Rotation was just reset to the target's, so the offset cannot build up: yaw 30 with offset 90
  // gives 120 every frame.
  if (useOffsetRot) own->SetEulerAngles(own->GetEulerAngles() + offsetRot);
  engine::Vector3 scale = from->GetLocalScale();
  if (useOffsetScl) scale = engine::Vector3::Scale(scale, offsetScl);
  own->SetLocalScale(scale);
}

}  // namespace kx::Kestrix
