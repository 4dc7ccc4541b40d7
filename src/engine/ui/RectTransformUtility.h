#pragma once
// Screen points and interface rectangles. A null camera means a screen-space overlay canvas, where
// world x, y are screen pixels: the point is cast along +z from z = -100. With a camera, the
// camera's ray through the screen point is cast; either ray meets the plane of the rectangle.

#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class RectTransformUtility {
 public:
  RectTransformUtility() = delete;

  // The ray a screen point makes through a camera (or the overlay ray for null).
  static Ray ScreenPointToRay(const Camera* camera, const Vector2& screenPoint);
  // False (outputs untouched) for a null rectangle, or when the ray misses the rectangle's plane.
  static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                 const Camera* camera, Vector3& worldPoint);
  static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                 const Camera* camera, Vector2& localPoint);
  // Whether the point falls inside the rectangle (the lower and left edges count, the upper and
  // right ones do not).
  static bool RectangleContainsScreenPoint(const RectTransform* rect, const Vector2& screenPoint,
                                           const Camera* camera = nullptr);
  // A world point on the screen: x, y for a null camera.
  static Vector2 WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint);
};

}  // namespace engine
