/*
 * Turns a target position into a start point and a distance per axis, then leaves the timing to
 * the base tween. The DOLocalMove methods store target and axes first, because Play reads both.
 * UpdateTween works from the stored start rather than the current position, so rounding does not
 * add up over frames.
 */
#include "ui/ComponentPositionTween.h"

#include "engine/core/Transform.h"

namespace kx {

void ComponentPositionTween::Play(ComponentCurveAsset* aniCurveAsset, bool reverse) {
  engine::Transform* t = m_rectTrans ? m_rectTrans.Get() : GetTransform();
  const engine::Vector3 p = t->GetLocalPosition();
  m_startX = p.x;
  m_startY = p.y;
  m_startZ = p.z;
  // Axes not chosen keep distance 0 and are held at their start. Moving X from (10, 5, 0) to 30
  // gives distance 20, so a value of 0.5 puts it at (20, 5, 0).
  m_distanceX = m_distanceY = m_distanceZ = 0.0f;
  switch (m_moveType) {
    case MoveType::X: m_distanceX = m_targetX - p.x; break;
    case MoveType::Y: m_distanceY = m_targetY - p.y; break;
    case MoveType::Z: m_distanceZ = m_targetZ - p.z; break;
    case MoveType::XY:
      m_distanceX = m_targetX - p.x;
      m_distanceY = m_targetY - p.y;
      break;
    default:
      m_distanceX = m_targetX - p.x;
      m_distanceY = m_targetY - p.y;
      m_distanceZ = m_targetZ - p.z;
      break;
  }
  // Without an asset the run keeps the curve already held, or the cubic ease. The base's asset
  // form would start nothing on null.
  if (aniCurveAsset != nullptr) ComponentTween::Play(aniCurveAsset, reverse);
  else ComponentTween::Play(reverse);
}

void ComponentPositionTween::DOLocalMoveX(float x, ComponentCurveAsset* aniCurveAsset, bool reverse) {
  m_targetX = x;
  m_moveType = MoveType::X;
  Play(aniCurveAsset, reverse);
}

void ComponentPositionTween::DOLocalMoveY(float y, ComponentCurveAsset* aniCurveAsset, bool reverse) {
  m_targetY = y;
  m_moveType = MoveType::Y;
  Play(aniCurveAsset, reverse);
}

void ComponentPositionTween::DOLocalMoveZ(float z, ComponentCurveAsset* aniCurveAsset, bool reverse) {
  m_targetZ = z;
  m_moveType = MoveType::Z;
  Play(aniCurveAsset, reverse);
}

void ComponentPositionTween::DOLocalMoveXY(float x, float y, ComponentCurveAsset* aniCurveAsset, bool reverse) {
  m_targetX = x;
  m_targetY = y;
  m_moveType = MoveType::XY;
  Play(aniCurveAsset, reverse);
}

void ComponentPositionTween::DOLocalMoveXYZ(float x, float y, float z, ComponentCurveAsset* aniCurveAsset,
                                            bool reverse) {
  m_targetX = x;
  m_targetY = y;
  m_targetZ = z;
  m_moveType = MoveType::XYZ;
  Play(aniCurveAsset, reverse);
}

void ComponentPositionTween::UpdateTween(float value) {
  engine::Transform* t = m_rectTrans ? m_rectTrans.Get() : GetTransform();
  t->SetLocalPosition(engine::Vector3(m_startX + m_distanceX * value, m_startY + m_distanceY * value,
                                      m_startZ + m_distanceZ * value));
}

}  // namespace kx
