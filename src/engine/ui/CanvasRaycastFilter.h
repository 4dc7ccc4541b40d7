#pragma once
// A component that may refuse pointer hits on the graphics at and below its object (canvas groups
// that do not block raycasts, rect masks outside their rectangle).

#include "engine/math/Vector2.h"

namespace engine {

class Camera;

class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const = 0;
};

}  // namespace engine
