#pragma once
// Grows the local scale from its value at wake by a multiple of the tween value on every axis.

#include "engine/math/Vector3.h"
#include "ui/ComponentTween.h"

namespace kx {

class ComponentScaleTween : public ComponentTween {
  KX_COMPONENT(ComponentScaleTween)

  void DoLocalScale(bool reverse) { Play(reverse); }

  void Awake() override;
  void OnDisable() override { Reset(); }
  void Reset() override;

  float m_multipleScale = 1.0f;

 protected:
  void UpdateTween(float value) override;

 private:
  engine::Vector3 m_defautScale{1, 1, 1};
};

}  // namespace kx
