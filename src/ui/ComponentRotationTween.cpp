/*
 * Measures start angles and differences when a run begins, then writes start plus difference times
 * value on each step. The base's curve and asset forms end in the virtual Play(bool), so they pass
 * through the override here and measure anew too.
 */
#include "ui/ComponentRotationTween.h"

#include "engine/core/Transform.h"

namespace kx {

void ComponentRotationTween::Play(bool reverse) {
  const engine::Vector3 e = GetTransform()->GetEulerAngles();
  m_startX = e.x;
  m_startY = e.y;
  m_startZ = e.z;
  // Axes not chosen turn by 0. With Y going from 30 to 90 the difference is 60, and a value of 0.5
  // gives 60 degrees.
  m_rotationX = m_rotationY = m_rotationZ = 0.0f;
  switch (m_rotationType) {
    case RotationType::X: m_rotationX = m_targetX - e.x; break;
    case RotationType::Y: m_rotationY = m_targetY - e.y; break;
    case RotationType::Z: m_rotationZ = m_targetZ - e.z; break;
    default:
      m_rotationX = m_targetX - e.x;
      m_rotationY = m_targetY - e.y;
      m_rotationZ = m_targetZ - e.z;
      break;
  }
  // Must stay qualified: a plain Play(reverse) would call this override again without end.
  ComponentTween::Play(reverse);
}

void ComponentRotationTween::DOLocalRotationX(float x, bool reverse) {
  m_targetX = x;
  m_rotationType = RotationType::X;
  Play(reverse);
}

void ComponentRotationTween::DOLocalRotationY(float y, bool reverse) {
  m_targetY = y;
  m_rotationType = RotationType::Y;
  Play(reverse);
}

void ComponentRotationTween::DOLocalRotationZ(float z, bool reverse) {
  m_targetZ = z;
  m_rotationType = RotationType::Z;
  Play(reverse);
}

void ComponentRotationTween::DOLocalRotation(float x, float y, float z, bool reverse) {
  m_targetX = x;
  m_targetY = y;
  m_targetZ = z;
  m_rotationType = RotationType::XYZ;
  Play(reverse);
}

void ComponentRotationTween::UpdateTween(float value) {
  GetTransform()->SetEulerAngles(engine::Vector3(m_startX + m_rotationX * value, m_startY + m_rotationY * value,
                                                 m_startZ + m_rotationZ * value));
}

}  // namespace kx
