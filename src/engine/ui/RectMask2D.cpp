/*
 * Clips by intersecting the bounds of the enabled masks from an object up to its canvas, measured
 * in the root canvas's space. The result travels two ways: UpdateClipping works it out afresh for
 * one graphic and sets it there, while PerformClipping works it out for a mask, remembers it and
 * passes it to the registered clippables. m_forceClip makes PerformClipping hand out the rectangle
 * even when it is unchanged. Enabling and disabling keep the canvas's registration and the
 * clippables' choice of mask in step.
 */
#include "engine/ui/RectMask2D.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/IClippable.h"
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
    // The first corner seeds all four bounds; starting from 0 would stretch the result to the
    // origin. A rotated rectangle yields its enclosing upright box: a 100 by 100 square turned 45
    // degrees gives about 141 by 141.
    if (i == 0 || p.x < xMin) xMin = p.x;
    if (i == 0 || p.y < yMin) yMin = p.y;
    if (i == 0 || p.x > xMax) xMax = p.x;
    if (i == 0 || p.y > yMax) yMax = p.y;
  }
  return {xMin, yMin, xMax - xMin, yMax - yMin};
}

// The overlap of every enabled mask from `from` up to the canvas's object, in `space`; false when
// there is none.
bool OverlapOfMasks(const Transform* from, const Canvas& canvas, const Transform* space, float& xMin, float& yMin,
                    float& xMax, float& yMax) {
  bool clipped = false;
  for (const Transform* t = from; t != nullptr; t = t->GetParent()) {
    for (Component* c : t->GetGameObject()->GetAllComponents()) {
      auto* mask = dynamic_cast<RectMask2D*>(c);
      if (mask == nullptr || !mask->IsActiveAndEnabled() || mask->GetRectTransform() == nullptr) continue;
      const Rect r = BoundsIn(*mask->GetRectTransform(), space);
      if (!clipped) {
        xMin = r.x, yMin = r.y, xMax = r.x + r.width, yMax = r.y + r.height;
        clipped = true;
      } else {
        // Masks that do not meet leave the bounds inverted: 0 to 100 and 150 to 200 in x give xMin
        // 150 and xMax 100. Callers have to check for this.
        xMin = std::max(xMin, r.x), yMin = std::max(yMin, r.y);
        xMax = std::min(xMax, r.x + r.width), yMax = std::min(yMax, r.y + r.height);
      }
    }
    // Tested after the object's components are read, so a mask on the canvas's own object still
    // counts.
    if (t->GetGameObject() == canvas.GetGameObject()) break;
  }
  return clipped;
}

}  // namespace

RectMask2D::RectMask2D() = default;
RectMask2D::RectMask2D(const RectMask2D& other)
    : ScriptComponent(other), ICanvasRaycastFilter(other) {}
// Unregisters here as well as in OnDisable, so the canvas keeps no registration for a destroyed
// mask.
RectMask2D::~RectMask2D() { Canvas::UnregisterClipper(this); }

void RectMask2D::Awake() { RectTransform::Require(GetGameObject()); }

void RectMask2D::OnEnable() {
  // Set before the clippables are notified, because GetRectMaskForClippable accepts only masks
  // whose IsClipping is true.
  m_clipping = true;
  m_forceClip = true;
  Canvas::RegisterClipper(this);
  NotifyClippablesBelow();
}

void RectMask2D::OnDisable() {
  // Cleared first, so that clippables looking for a mask during the calls below pass this one
  // over.
  m_clipping = false;
  Canvas::UnregisterClipper(this);
  std::vector<Ref<Component>> registered;
  // The list is emptied before anyone is told, so a clippable that unregisters in response does
  // not alter the list being walked.
  registered.swap(m_clippables);
  for (const Ref<Component>& c : registered) {
    if (auto* clippable = dynamic_cast<IClippable*>(c.Get())) clippable->SetClipRect(Rect(), false);
  }
  NotifyClippablesBelow();
}

void RectMask2D::NotifyClippablesBelow() {
  GameObject* go = GetGameObject();
  if (!Object::IsAlive(go)) return;
  // Handles: a clippable's reaction may destroy another.
  std::vector<Ref<Component>> below;
  for (IClippable* c : go->GetComponentsInChildren<IClippable>()) below.emplace_back(dynamic_cast<Component*>(c));
  for (const Ref<Component>& c : below) {
    if (auto* clippable = dynamic_cast<IClippable*>(c.Get())) clippable->RecalculateClipping();
  }
}

RectMask2D* RectMask2D::GetRectMaskForClippable(const Component& clippable) {
  const Transform* t = clippable.GetTransform();
  for (; t != nullptr; t = t->GetParent()) {
    for (RectMask2D* mask : t->GetGameObject()->GetComponents<RectMask2D>()) {
      if (mask->IsClipping()) return mask;
    }
  }
  return nullptr;
}

void RectMask2D::AddClippable(IClippable* clippable) {
  auto* component = dynamic_cast<Component*>(clippable);
  // Registrations are kept as component handles, so an object that is not a live component cannot
  // be registered.
  if (!Object::IsAlive(component)) return;
  // Handed the rectangle again even when already registered: it may have new parts to clip.
  m_forceClip = true;
  for (const Ref<Component>& c : m_clippables) {
    if (c.Get() == component) return;
  }
  m_clippables.emplace_back(component);
}

void RectMask2D::RemoveClippable(IClippable* clippable) {
  auto* component = dynamic_cast<Component*>(clippable);
  if (component == nullptr) return;
  const auto before = m_clippables.size();
  // Handles whose component is gone are dropped in the same pass.
  std::erase_if(m_clippables, [component](const Ref<Component>& c) { return c.Get() == component || !c; });
  if (m_clippables.size() != before && Object::IsAlive(component)) clippable->SetClipRect(Rect(), false);
}

std::vector<IClippable*> RectMask2D::GetClippables() const {
  std::vector<IClippable*> out;
  for (const Ref<Component>& c : m_clippables) {
    if (auto* clippable = dynamic_cast<IClippable*>(c.Get())) out.push_back(clippable);
  }
  return out;
}

void RectMask2D::PerformClipping() {
  std::erase_if(m_clippables, [](const Ref<Component>& c) { return !c; });
  const RectTransform* own = GetRectTransform();
  const Canvas* canvas = Canvas::FindCanvas(GetGameObject());
  // Without a rect transform or a canvas these defaults are still handed out: an empty rectangle
  // marked invalid.
  Rect clip;
  bool valid = false;
  if (own != nullptr && canvas != nullptr) {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (OverlapOfMasks(own, *canvas, canvas->GetRootCanvas()->GetTransform(), xMin, yMin, xMax, yMax)) {
      // Inverted bounds become a size of 0 rather than a negative one. The valid flag needs a real
      // area, so masks that merely touch give an invalid clip.
      clip = Rect{xMin, yMin, std::max(0.0f, xMax - xMin), std::max(0.0f, yMax - yMin)};
      valid = xMax > xMin && yMax > yMin;
    }
  }
  if (!m_forceClip && clip == m_lastClipRect && valid == m_lastClipValid) return;
  m_lastClipRect = clip;
  m_lastClipValid = valid;
  // Reset before the clippables are called: if one of them adds a clippable, the flag it sets
  // survives for the next run.
  m_forceClip = false;
  // A copy: a clippable told may unregister itself or another.
  const std::vector<Ref<Component>> clippables = m_clippables;
  for (const Ref<Component>& c : clippables) {
    auto* clippable = dynamic_cast<IClippable*>(c.Get());
    if (clippable == nullptr) continue;
    clippable->SetClipRect(clip, valid);
    clippable->Cull(clip, valid);
  }
}

RectTransform* RectMask2D::GetRectTransform() const { return dynamic_cast<RectTransform*>(GetTransform()); }

// Tests this mask's own rectangle only, not its overlap with the masks above.
bool RectMask2D::IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const {
  return RectTransformUtility::RectangleContainsScreenPoint(GetRectTransform(), screenPoint, eventCamera);
}

void RectMask2D::UpdateClipping(Graphic& graphic) {
  const RectTransform* own = graphic.GetRectTransform();
  const Canvas* canvas = graphic.GetCanvas();
  if (own == nullptr || canvas == nullptr) {
    // With nothing to measure against, the graphic is set to unclipped and not culled, which also
    // removes any earlier clip.
    graphic.SetClipping(false, Rect(), false);
    return;
  }
  const Transform* space = canvas->GetRootCanvas()->GetTransform();
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  // Masks on the graphic's object and above it, up to its canvas's object.
  if (!OverlapOfMasks(own, *canvas, space, xMin, yMin, xMax, yMax)) {
    graphic.SetClipping(false, Rect(), false);
    return;
  }
  const Rect clip{xMin, yMin, std::max(0.0f, xMax - xMin), std::max(0.0f, yMax - yMin)};
  const Rect bounds = BoundsIn(*own, space);
  // Touching edges do not overlap: nothing of the graphic would be drawn.
  const bool overlaps = xMax > xMin && yMax > yMin && bounds.x < xMax && bounds.x + bounds.width > xMin &&
                        bounds.y < yMax && bounds.y + bounds.height > yMin;
  // A graphic spanning 100 to 200 in x under a clip of 0 to 100 fails bounds.x < xMax and is
  // culled. An empty overlap of the masks culls it too, wherever it lies.
  graphic.SetClipping(true, clip, !overlaps);
}

}  // namespace engine
