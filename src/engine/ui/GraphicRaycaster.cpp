#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Ray.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

bool HasEnabledCanvas(const GameObject* go) {
  for (Component* c : go->GetAllComponents()) {
    if (auto* canvas = dynamic_cast<Canvas*>(c); canvas != nullptr && Object::IsAlive(canvas) && canvas->IsEnabled()) {
      return true;
    }
  }
  return false;
}

}  // namespace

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
  const Vector3 viewForward = camera != nullptr ? camera->GetTransform()->GetForward() : Vector3(0.0f, 0.0f, 1.0f);

  // Depth-first over the canvas's own part of the tree, counting every drawn graphic so that the
  // depth is the draw order.
  m_hits.clear();
  m_walk.clear();
  m_walk.push_back(canvas->GetTransform());
  int depth = 0;
  while (!m_walk.empty()) {
    const Transform* t = m_walk.back();
    m_walk.pop_back();
    const GameObject* go = t->GetGameObject();
    if (!go->IsActiveInHierarchy()) continue;
    if (t != canvas->GetTransform() && HasEnabledCanvas(go)) continue;
    for (Component* c : go->GetAllComponents()) {
      auto* graphic = dynamic_cast<Graphic*>(c);
      if (graphic == nullptr || !graphic->IsActiveAndEnabled() || graphic->IsDestroyed()) continue;
      const int graphicDepth = depth++;
      if (!graphic->GetRaycastTarget() || graphic->IsCulled()) continue;
      if (!graphic->Raycast(point, camera)) continue;
      m_hits.emplace_back(graphic, graphicDepth);
    }
    const auto& children = t->GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it) m_walk.push_back(*it);
  }
  std::stable_sort(m_hits.begin(), m_hits.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  for (const auto& [graphic, graphicDepth] : m_hits) {
    const Transform* t = graphic->GetTransform();
    const Vector3 forward = t->GetForward();
    if (m_ignoreReversedGraphics && Vector3::Dot(viewForward, forward) <= 0.0f) continue;
    float distance = 0.0f;
    if (camera != nullptr && canvas->GetRenderMode() != RenderMode::ScreenSpaceOverlay) {
      const float facing = Vector3::Dot(forward, ray.direction);
      if (facing == 0.0f) continue;
      distance = Vector3::Dot(forward, t->GetPosition() - ray.origin) / facing;
      if (distance < 0.0f) continue;
    }
    RaycastResult result;
    result.gameObject = graphic->GetGameObject();
    result.module = this;
    result.distance = distance;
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
