#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

// The rectangle's bounds in the space of `space` (a root canvas's transform).
Rect BoundsIn(const RectTransform& rect, const Transform* space) {
  Vector3 corners[4];
  rect.GetWorldCorners(corners);
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  for (int i = 0; i < 4; ++i) {
    const Vector3 p = space != nullptr ? space->InverseTransformPoint(corners[i]) : corners[i];
    if (i == 0 || p.x < xMin) xMin = p.x;
    if (i == 0 || p.y < yMin) yMin = p.y;
    if (i == 0 || p.x > xMax) xMax = p.x;
    if (i == 0 || p.y > yMax) yMax = p.y;
  }
  return {xMin, yMin, xMax - xMin, yMax - yMin};
}

}  // namespace

RectMask2D::RectMask2D() = default;
RectMask2D::RectMask2D(const RectMask2D& other) = default;
RectMask2D::~RectMask2D() = default;

void RectMask2D::Awake() { RectTransform::Require(GetGameObject()); }

RectTransform* RectMask2D::GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

bool RectMask2D::IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const {
  return RectTransformUtility::RectangleContainsScreenPoint(GetRectTransform(), screenPoint, eventCamera);
}

void RectMask2D::UpdateClipping(Graphic& graphic) {
  const RectTransform* own = graphic.GetRectTransform();
  const Canvas* canvas = graphic.GetCanvas();
  if (own == nullptr || canvas == nullptr) {
    graphic.SetClipping(false, Rect(), false);
    return;
  }
  const Transform* space = canvas->GetRootCanvas()->GetTransform();
  bool clipped = false;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // Masks on the graphic's object and above it, up to its canvas's object.
  for (const Transform* t = own; t != nullptr; t = t->GetParent()) {
    for (Component* c : t->GetGameObject()->GetAllComponents()) {
      auto* mask = dynamic_cast<RectMask2D*>(c);
      if (mask == nullptr || !mask->IsActiveAndEnabled() || mask->GetRectTransform() == nullptr) continue;
      const Rect r = BoundsIn(*mask->GetRectTransform(), space);
      if (!clipped) {
        xMin = r.x, yMin = r.y, xMax = r.x + r.width, yMax = r.y + r.height;
        clipped = true;
      } else {
        xMin = std::max(xMin, r.x), yMin = std::max(yMin, r.y);
        xMax = std::min(xMax, r.x + r.width), yMax = std::min(yMax, r.y + r.height);
      }
    }
    if (t->GetGameObject() == canvas->GetGameObject()) break;
  }
  if (!clipped) {
    graphic.SetClipping(false, Rect(), false);
    return;
  }
  const Rect clip{xMin, yMin, std::max(0.0f, xMax - xMin), std::max(0.0f, yMax - yMin)};
  const Rect bounds = BoundsIn(*own, space);
  // Touching edges do not overlap: nothing of the graphic would be drawn.
  const bool overlaps = xMax > xMin && yMax > yMin && bounds.x < xMax && bounds.x + bounds.width > xMin &&
                        bounds.y < yMax && bounds.y + bounds.height > yMin;
  graphic.SetClipping(true, clip, !overlaps);
}

}  // namespace engine
