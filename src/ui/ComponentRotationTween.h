#pragma once
// Turns the world Euler angles from where they are at Play towards target angles on the chosen
// axes. The differences are not wrapped: from 350 to 10 degrees it turns back through 340.

#include "ui/ComponentTween.h"

namespace kx {

class ComponentRotationTween : public ComponentTween {
  KX_COMPONENT(ComponentRotationTween)

  enum class RotationType { X = 0, Y = 1, Z = 2, XYZ = 3 };

  using ComponentTween::Play;
  void Play(bool reverse) override;
  void Reset() override {}
  void OnDisable() override { Reset(); }

  void DOLocalRotationX(float x, bool reverse);
  void DOLocalRotationY(float y, bool reverse);
  void DOLocalRotationZ(float z, bool reverse);
  void DOLocalRotation(float x, float y, float z, bool reverse);

  RotationType m_rotationType = RotationType::X;
  float m_targetX = 0, m_targetY = 0, m_targetZ = 0;
  float m_startX = 0, m_startY = 0, m_startZ = 0;
  float m_rotationX = 0, m_rotationY = 0, m_rotationZ = 0;

 protected:
  void UpdateTween(float value) override;
};

}  // namespace kx
