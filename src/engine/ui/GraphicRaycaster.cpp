/*
 * Turns a pointer position into hits on the graphics of one canvas. Raycast filters the registry
 * of graphics into m_hits, sorts that list front to back and numbers the depths, then works out a
 * distance for each hit and appends the results. Depths are given before the facing and distance
 * checks, so a hit dropped there leaves a gap in the numbers. The priority methods answer for
 * overlay canvases themselves and leave the rest to BaseRaycaster.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Ray.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/HierarchyOrder.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

GraphicRaycaster::GraphicRaycaster() = default;
GraphicRaycaster::GraphicRaycaster(const GraphicRaycaster& other)
    : BaseRaycaster(other), m_ignoreReversedGraphics(other.m_ignoreReversedGraphics) {}
GraphicRaycaster::~GraphicRaycaster() = default;

Canvas* GraphicRaycaster::GetCanvas() const { return GetComponent<Canvas>(); }

Camera* GraphicRaycaster::GetEventCamera() const {
  const Canvas* canvas = GetCanvas();
  if (canvas == nullptr || canvas->GetRenderMode() == RenderMode::ScreenSpaceOverlay) return nullptr;
  return canvas->GetWorldCamera();
}

int GraphicRaycaster::GetSortOrderPriority() const {
  const Canvas* canvas = GetCanvas();
  if (canvas != nullptr && canvas->GetRenderMode() == RenderMode::ScreenSpaceOverlay) return canvas->GetRenderOrder();
  return BaseRaycaster::GetSortOrderPriority();
}

int GraphicRaycaster::GetRenderOrderPriority() const {
  const Canvas* canvas = GetCanvas();
  if (canvas != nullptr && canvas->GetRenderMode() == RenderMode::ScreenSpaceOverlay) {
    // Takes the root's order where GetSortOrderPriority takes the canvas's own, so overlay
    // canvases nested under one root tie here and differ there.
    return canvas->GetRootCanvas()->GetRenderOrder();
  }
  return BaseRaycaster::GetRenderOrderPriority();
}

void GraphicRaycaster::Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) {
  Canvas* canvas = GetCanvas();
  if (canvas == nullptr || !canvas->IsActiveAndEnabled()) return;
  const Camera* camera = GetEventCamera();
  const Vector2 point = eventData.position;
  const Ray ray = RectTransformUtility::ScreenPointToRay(camera, point);
  // With no camera the view is taken to look along positive z.
  const Vector3 viewForward = camera != nullptr ? camera->GetTransform()->GetForward() : Vector3(0.0f, 0.0f, 1.0f);

  // Every enabled graphic is tested, the cheap checks and the rectangle first; only the hits are
  // asked whether they belong to this canvas (not to another, nor to an enabled canvas nested
  // below it).
  m_hits.clear();
  for (Graphic* graphic : Canvas::GetRegisteredGraphics()) {
    if (!graphic->GetRaycastTarget() || graphic->IsCulled() || graphic->IsDestroyed()) continue;
    // The base Graphic::Raycast repeats this test. Making it here spares the canvas lookup and the
    // walk through the filters for graphics the pointer misses.
    if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->GetRectTransform(), point, camera)) continue;
    if (!graphic->IsActiveAndEnabled() || graphic->GetCanvas() != canvas) continue;
    if (!graphic->Raycast(point, camera)) continue;
    m_hits.emplace_back(graphic, 0);
  }
  // Draw order: the later one in a depth-first walk of the canvas is drawn later, in front.
  std::sort(m_hits.begin(), m_hits.end(), [](const auto& a, const auto& b) {
    return CompareHierarchyOrder(a.first->GetGameObject(), b.first->GetGameObject()) > 0;
  });
  // Three hits get depths 2, 1 and 0, the front one the highest.
  for (std::size_t i = 0; i < m_hits.size(); ++i) m_hits[i].second = static_cast<int>(m_hits.size() - 1 - i);

  for (const auto& [graphic, graphicDepth] : m_hits) {
    const Transform* t = graphic->GetTransform();
    const Vector3 forward = t->GetForward();
    // A graphic facing the same way as the view gives a positive product and is kept; one turned
    // around or seen exactly edge-on is dropped.
    if (m_ignoreReversedGraphics && Vector3::Dot(viewForward, forward) <= 0.0f) continue;
    float distance = 0.0f;
    if (camera != nullptr && canvas->GetRenderMode() != RenderMode::ScreenSpaceOverlay) {
      const float facing = Vector3::Dot(forward, ray.direction);
      // The ray runs parallel to the graphic's plane, and the division below would be by zero.
      if (facing == 0.0f) continue;
      // Distance along the ray to the plane: for a plane 10 ahead with forward (0, 0, 1) and a ray
      // direction of (0.6, 0, 0.8), it is 10 / 0.8 = 12.5.
      distance = Vector3::Dot(forward, t->GetPosition() - ray.origin) / facing;
      // A negative distance puts the plane behind the ray's origin.
      if (distance < 0.0f) continue;
    }
    RaycastResult result;
    result.gameObject = graphic->GetGameObject();
    result.module = this;
    result.distance = distance;
    // Counts on from the results already in the list when the call began.
    result.index = static_cast<float>(resultAppendList.size());
    result.depth = graphicDepth;
    result.sortingLayer = 0;
    result.sortingOrder = canvas->GetRenderOrder();
    result.screenPosition = point;
    result.worldPosition = ray.GetPoint(distance);
    result.worldNormal = -forward;
    resultAppendList.push_back(result);
  }
}

}  // namespace engine
