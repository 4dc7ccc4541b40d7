/*
 * Keeps the mesh of one visual and rebuilds it only after something has marked it dirty. Setters
 * raise a flag, and Rebuild later turns the vertex flag into a cleared and refilled mesh. Enabling
 * and disabling add the graphic to Canvas's registry and take it out again, with m_registered
 * recording whether it is in there. GraphicRaycaster walks that registry and calls Raycast on the
 * candidates it finds.
 */
#include "engine/ui/Graphic.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/CanvasRaycastFilter.h"
#include "engine/core/GameObject.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {

Graphic::Graphic() = default;

// Registration, clipping and the cached transform stay at their defaults: a copy of a registered
// graphic is not in the registry until its own OnEnable runs.
Graphic::Graphic(const Graphic& other)
    : ScriptComponent(other),
      RectDimensionsListener(other),
      m_color(other.m_color),
      m_raycastTarget(other.m_raycastTarget),
      m_material(other.m_material),
      m_rendererColor(other.m_rendererColor) {}

Graphic::~Graphic() {
  // The registry hands out plain pointers, so a graphic deleted while still registered must take
  // itself out first.
  if (m_registered) Canvas::UnregisterGraphic(this);
}

void Graphic::SetColor(const Color& color) {
  if (color.Equals(m_color)) return;
  m_color = color;
  SetVerticesDirty();
}

void Graphic::SetMaterial(Material* material) {
  if (m_material.Get() == material) return;
  m_material = material;
  SetMaterialDirty();
}

void Graphic::SetVerticesDirty() { m_verticesDirty = true; }

void Graphic::SetMaterialDirty() { m_materialDirty = true; }

void Graphic::SetAllDirty() {
  SetVerticesDirty();
  SetMaterialDirty();
}

void Graphic::Rebuild() {
  if (m_verticesDirty) {
    m_verticesDirty = false;  // before the build: a build may mark the graphic dirty again
    m_mesh.Clear();
    OnPopulateMesh(m_mesh);
    OnMeshBuilt(m_mesh);
    ++m_rebuildCount;
  }
  m_materialDirty = false;
}

RectTransform* Graphic::GetRectTransform() const {
  // Asked for every graphic under every pointer: the cast is redone only when the object's
  // transform is another one than last time (replaced by a rect transform on wake-up).
  const Transform* transform = GetTransform();
  if (transform != m_rectTransformOf) {
    m_rectTransformOf = transform;
    m_rectTransform = dynamic_cast<RectTransform*>(const_cast<Transform*>(transform));
  }
  // Null when the object has a plain Transform; that answer is cached as well.
  return m_rectTransform;
}

Canvas* Graphic::GetCanvas() const { return Canvas::FindCanvas(GetGameObject()); }

Rect Graphic::GetPixelAdjustedRect() const {
  const RectTransform* rt = GetRectTransform();
  return rt != nullptr ? rt->GetRect() : Rect();
}

bool Graphic::Raycast(const Vector2& screenPoint, const Camera* eventCamera) const {
  if (!RectTransformUtility::RectangleContainsScreenPoint(GetRectTransform(), screenPoint, eventCamera)) return false;
  bool ignoreParentGroups = false;
  for (const Transform* t = GetTransform(); t != nullptr;) {
    // Set by an overriding canvas, this ends the climb only after the object's remaining
    // components have been asked.
    bool lastLevel = false;
    for (Component* c : t->GetGameObject()->GetAllComponents()) {
      if (auto* canvas = dynamic_cast<Canvas*>(c); canvas != nullptr && canvas->IsEnabled() && canvas->GetOverrideSorting()) {
        lastLevel = true;
      }
      const auto* filter = dynamic_cast<const ICanvasRaycastFilter*>(c);
      if (filter == nullptr || !c->IsActiveAndEnabled()) continue;
      if (const auto* group = dynamic_cast<const CanvasGroup*>(c)) {
        // The group that sets the flag is still asked itself. Groups met after it are skipped,
        // while other filters, such as rect masks, keep their say.
        if (ignoreParentGroups) continue;
        if (group->GetIgnoreParentGroups()) ignoreParentGroups = true;
      }
      if (!filter->IsRaycastLocationValid(screenPoint, eventCamera)) return false;
    }
    t = lastLevel ? nullptr : t->GetParent();
  }
  return true;
}

void Graphic::CrossFadeColor(const Color& target, float /*duration*/, bool /*ignoreTimeScale*/, bool useAlpha) {
  // Without useAlpha the present alpha stays: white at alpha 0.5 faded to opaque red gives red at
  // 0.5.
  m_rendererColor = useAlpha ? target : Color(target.r, target.g, target.b, m_rendererColor.a);
}

void Graphic::CrossFadeAlpha(float alpha, float /*duration*/, bool /*ignoreTimeScale*/) { m_rendererColor.a = alpha; }

void Graphic::Awake() { RectTransform::Require(GetGameObject()); }

void Graphic::OnEnable() {
  m_registered = true;
  Canvas::RegisterGraphic(this);
  SetAllDirty();
}

void Graphic::OnDisable() {
  m_registered = false;
  Canvas::UnregisterGraphic(this);
}

void Graphic::OnDestroy() {
  // After OnDisable the flag is already false, so the graphic is not unregistered twice.
  if (m_registered) {
    m_registered = false;
    Canvas::UnregisterGraphic(this);
  }
}

void Graphic::OnPopulateMesh(UIMesh& mesh) {
  const Rect r = GetPixelAdjustedRect();
  const Color32 c = VertexColor();
  // A rectangle at (-50, -25) of size 100 by 50 gives x from -50 to 50 and y from -25 to 25. The
  // corners run bottom left, top left, top right, bottom right.
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  const UIVertex quad[4] = {
      {{x0, y0, 0.0f}, c, {0.0f, 0.0f}, {}},
      {{x0, y1, 0.0f}, c, {0.0f, 1.0f}, {}},
      {{x1, y1, 0.0f}, c, {1.0f, 1.0f}, {}},
      {{x1, y0, 0.0f}, c, {1.0f, 0.0f}, {}},
  };
  mesh.AddQuad(quad);
}

}  // namespace engine
