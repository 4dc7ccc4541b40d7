#pragma once
// Moves a target along a cubic Bezier curve by the tween's progress, every frame, also while paused.
// The curve is the one stored with the scene (the template field "bezier": four key records
// {"value": [x, y, z]}, the start point, its tangent, the end tangent and the end point); the four
// control objects and the line that show it are made when missing, tagged "EditorOnly".

#include <cstdint>

#include "core/Bezier.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/LineRenderer.h"
#include "ui/TweenBase.h"

namespace kx {

class TweenBezier : public TweenBase {
  KX_COMPONENT(TweenBezier)

  void Start() override;
  void Update() override;

  static void Register();

  std::int32_t pointAmount = 100;
  engine::Ref<engine::Transform> targetObj;
  Bezier bezier;
  engine::Ref<engine::LineRenderer> lineRenderer;
  engine::Ref<engine::Transform> pointStart, pointC1, pointC2, pointEnd;

 private:
  engine::Transform* MakePoint(const char* name, const engine::Color& color, const engine::Vector3& offset);
};

}  // namespace kx
