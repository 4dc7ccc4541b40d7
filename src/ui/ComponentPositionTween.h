#pragma once
// Moves the local position from where it is at Play towards target coordinates on the chosen axes.
// Start and distance are taken by the asset form of Play only, so the other forms replay the last
// movement.

#include "ui/ComponentTween.h"

namespace kx {

class ComponentPositionTween : public ComponentTween {
  KX_COMPONENT(ComponentPositionTween)

  enum class MoveType { X = 0, Y = 1, Z = 2, XY = 3, XYZ = 4 };

  using ComponentTween::Play;
  void Play(ComponentCurveAsset* aniCurveAsset, bool reverse) override;
  void Reset() override {}
  void OnDisable() override { Reset(); }

  void DOLocalMoveX(float x, ComponentCurveAsset* aniCurveAsset, bool reverse);
  void DOLocalMoveY(float y, ComponentCurveAsset* aniCurveAsset, bool reverse);
  void DOLocalMoveZ(float z, ComponentCurveAsset* aniCurveAsset, bool reverse);
  void DOLocalMoveXY(float x, float y, ComponentCurveAsset* aniCurveAsset, bool reverse);
  void DOLocalMoveXYZ(float x, float y, float z, ComponentCurveAsset* aniCurveAsset, bool reverse);

  MoveType m_moveType = MoveType::X;
  float m_targetX = 0, m_targetY = 0, m_targetZ = 0;
  float m_startX = 0, m_startY = 0, m_startZ = 0;
  float m_distanceX = 0, m_distanceY = 0, m_distanceZ = 0;

 protected:
  void UpdateTween(float value) override;
};

}  // namespace kx
