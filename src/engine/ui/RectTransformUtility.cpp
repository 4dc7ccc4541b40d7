#include "engine/ui/RectTransformUtility.h"

#include "engine/math/Plane.h"

namespace engine {

Ray RectTransformUtility::ScreenPointToRay(const Camera* camera, const Vector2& screenPoint) {
  if (camera != nullptr) return camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0.0f});
  return Ray({screenPoint.x, screenPoint.y, -100.0f}, Vector3::Forward());
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, const Vector2& screenPoint,
                                                              const Camera* camera, Vector3& worldPoint) {
  if (!Object::IsAlive(rect)) return false;
  const Ray ray = ScreenPointToRay(camera, screenPoint);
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
