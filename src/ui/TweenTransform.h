#pragma once
// Interpolates world position, local scale and world rotation between two settings by the tween's
// progress, clamped to its ends; written every frame, also while paused.

#include "engine/math/Vector3.h"
#include "ui/TweenBase.h"

namespace kx {

class TweenTransform : public TweenBase {
  KX_COMPONENT(TweenTransform)

  void Update() override;

  static void Register();

  engine::Vector3 _posStart, _posEnd;
  engine::Vector3 _rotStart, _rotEnd;  // Euler degrees
  engine::Vector3 _sclStart{1, 1, 1}, _sclEnd{1, 1, 1};
  bool _usePos = false, _useScl = false, _useRot = false;
};

}  // namespace kx
