/*
 * After the base update has run, one progress value blends position, scale and rotation, each only
 * when its own switch is on, and writes the result to a transform. A channel that is switched off
 * is not touched.
 */
#include "ui/TweenTransform.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/math/Quaternion.h"

namespace kx {

void TweenTransform::Update() {
  TweenBase::Update();
  // The transform from __OT comes first, then the component's own; with neither, nothing is
  // written this frame.
  engine::Transform* t = __OT.Get();
  if (t == nullptr) t = GetTransform();
  if (t == nullptr) return;
  const float p = CalcProcess();
  if (_usePos) t->SetPosition(engine::Vector3::Lerp(_posStart, _posEnd, p));
  if (_useScl) t->SetLocalScale(engine::Vector3::Lerp(_sclStart, _sclEnd, p));
  // Both Euler settings become quaternions before the blend, so 0 and 360 degrees about one axis
  // are the same orientation, not a full turn.
  if (_useRot) t->SetRotation(engine::Quaternion::Lerp(engine::Quaternion::Euler(_rotStart), engine::Quaternion::Euler(_rotEnd), p));
}

void TweenTransform::Register() {
  engine::ComponentRegistry::Register<TweenTransform>()
      .Inherit("TweenBase")
      .Field("_posStart", &TweenTransform::_posStart)
      .Field("_posEnd", &TweenTransform::_posEnd)
      .Field("_rotStart", &TweenTransform::_rotStart)
      .Field("_rotEnd", &TweenTransform::_rotEnd)
      .Field("_sclStart", &TweenTransform::_sclStart)
      .Field("_sclEnd", &TweenTransform::_sclEnd)
      .Field("_usePos", &TweenTransform::_usePos)
      .Field("_useScl", &TweenTransform::_useScl)
      .Field("_useRot", &TweenTransform::_useRot);
  EventDelegateRegistry::Type<TweenTransform>("TweenBase");
}

}  // namespace kx
