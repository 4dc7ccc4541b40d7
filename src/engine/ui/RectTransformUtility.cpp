/*
 * Turns screen points into rays and finds where they meet a rectangle's plane, in world space or
 * in the rectangle's own space. The conversions build on one another from ray to world point to
 * local point, and the containment test compares the local point with GetRect. Without a camera
 * that test skips the chain and solves the same intersection directly from the world-to-local
 * matrix.
 */
#include "engine/ui/RectTransformUtility.h"

#include "engine/math/Matrix4x4.h"
#include "engine/math/Plane.h"

namespace engine {
namespace {

// Where the overlay ray starts.
constexpr float kOverlayRayZ = -100.0f;

}  // namespace

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, const Vector2& screenPoint) {
  if (camera != nullptr) return camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});
  return Ray({screenPoint.x, screenPoint.y, kOverlayRayZ}, Vector3::Forward());
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                              const Camera* camera, Vector3& worldPoint) {
  if (!Object::IsAlive(rect)) return false;
  const Ray ray = ScreenPointToRay(camera, screenPoint);
  // The plane passes through the rectangle's position and has no borders, so a point well outside
  // the rectangle still succeeds; a drag can therefore leave the view and go on being tracked.
  const Plane plane(rect->GetRotation() * Vector3::Back(), rect->GetPosition());
  float distance = 0.0f;
  if (!plane.Raycast(ray, distance)) return false;
  worldPoint = ray.GetPoint(distance);
  return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                              const Camera* camera, Vector2& localPoint) {
  Vector3 world;
  if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
  const Vector3 local = rect->InverseTransformPoint(world);
  localPoint = {local.x, local.y};
  return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, const Vector2& screenPoint,
                                                        const Camera* camera) {
  if (camera == nullptr) {
    // The overlay ray, worked out in the rectangle's own space with its cached matrix: where the
    // line along +z through the point meets local z = 0 (the pointer hits raycast every graphic).
    if (!Object::IsAlive(rect)) return false;
    const Matrix4x4& m = rect->GetWorldToLocalMatrix();
    const float x = screenPoint.x, y = screenPoint.y;
    const float dz = m(2, 2);
    if (dz == 0.0f) return false;  // seen edge-on
    // Local z is m(2,0)x + m(2,1)y + m(2,2)z + m(2,3); setting it to zero and solving for z gives
    // the depth of the hit. For an unrotated, unscaled rectangle at z = -150, m(2,3) is 150 and z
    // comes out as -150, in front of the ray's start at -100, so it is rejected below.
    const float z = -(m(2, 0) * x + m(2, 1) * y + m(2, 3)) / dz;
    if (!(z >= kOverlayRayZ)) return false;  // behind the ray's start (or not a number)
    const Vector2 local{m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3)};
    return rect->GetRect().Contains(local);
  }
  Vector2 local;
  if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
  return rect->GetRect().Contains(local);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, const Vector3& worldPoint) {
  if (camera == nullptr) return {worldPoint.x, worldPoint.y};
  const Vector3 screen = camera->WorldToScreenPoint(worldPoint);
  return {screen.x, screen.y};
}

}  // namespace engine
