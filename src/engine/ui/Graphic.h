#pragma once
// The base of the interface visuals: a colour, a raycast-target flag, an optional material, and a
// mesh (UIMesh) built in the graphic's local space from its rect transform's rectangle.
//
// Changes mark the graphic dirty; the canvas-rebuild phase of the frame (or Rebuild() called
// directly) rebuilds a dirty mesh: the mesh is cleared, OnPopulateMesh fills it, and OnMeshBuilt
// may then rewrite it as a whole (a subclass that recolours every vertex, for instance). Subclasses
// overriding Awake, OnEnable, OnDisable or OnDestroy call this class's version.

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/render/Material.h"
#include "engine/math/Rect.h"
#include "engine/ui/RectTransform.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/UIMesh.h"
#include "engine/math/Vector2.h"

namespace engine {

class Camera;
class Canvas;
class Object;

class Graphic : public ScriptComponent, public RectDimensionsListener {
 public:
  Graphic();
  // A copy has the same settings and is dirty; its mesh is built again.
  Graphic(const Graphic& other);
  ~Graphic() override;

  const Color& GetColor() const { return m_color; }
  virtual void SetColor(const Color& color);
  bool GetRaycastTarget() const { return m_raycastTarget; }
  void SetRaycastTarget(bool value) { m_raycastTarget = value; }
  // Null when none is set (the canvas's default material is meant).
  Material* GetMaterial() const { return m_material.Get(); }
  void SetMaterial(Material* material);
  // The texture the mesh's uvs refer to; null for an untextured graphic.
  virtual Object* GetMainTexture() const { return nullptr; }

  virtual void SetVerticesDirty();
  virtual void SetMaterialDirty();
  void SetAllDirty();
  bool IsVerticesDirty() const { return m_verticesDirty; }
  bool IsMaterialDirty() const { return m_materialDirty; }

  // Rebuilds the mesh when the vertices are dirty, and clears both dirty flags.
  void Rebuild();
  const UIMesh& GetMesh() const { return m_mesh; }
  // Mesh rebuilds so far (for tools and tests).
  std::uint64_t GetRebuildCount() const { return m_rebuildCount; }

  RectTransform* GetRectTransform() const;
  // The nearest enabled canvas on the object or above it; null when there is none.
  Canvas* GetCanvas() const;
  // The rectangle the mesh is built in (headless: no pixel snapping, so the rect transform's rect).
  Rect GetPixelAdjustedRect() const;

  // The colour the canvas would multiply the mesh by (selectable transitions set it); not part of
  // the mesh. Instant: nothing is animated headless.
  const Color& GetCanvasRendererColor() const { return m_rendererColor; }
  void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha);
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);

  // Whether a pointer at the screen point falls on the graphic's rectangle, seen through the event
  // camera (null for an overlay canvas), and every enabled raycast filter (canvas groups, rect
  // masks) on the object and above it, up to the first canvas that overrides sorting, lets it
  // through. Canvas groups above one that ignores parent groups have no say. The caller checks
  // raycastTarget and activity.
  virtual bool Raycast(const Vector2& screenPoint, const Camera* eventCamera) const;

  // The clip rectangle of the rect masks above it, in the root canvas's space (a renderer would
  // cut the mesh to it), and whether it lies wholly outside, so that it is neither drawn nor hit.
  // The canvas sets them in its rebuild phase.
  bool IsClipped() const { return m_clipped; }
  const Rect& GetClipRect() const { return m_clipRect; }
  bool IsCulled() const { return m_culled; }
  void SetClipping(bool clipped, const Rect& clipRect, bool culled) {
    m_clipped = clipped;
    m_clipRect = clipRect;
    m_culled = culled;
  }

  void OnRectTransformDimensionsChange() override { SetVerticesDirty(); }
  void RemapReferences(const ObjectRemap& remap) override { remap.Apply(m_material); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Fills the (cleared) mesh. The default is one quad over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(UIMesh& mesh);
  // After OnPopulateMesh: a last pass over the finished mesh.
  virtual void OnMeshBuilt(UIMesh& /*mesh*/) {}

  Color32 VertexColor() const { return Color32(m_color); }

 private:
  Color m_color = Color::White();
  bool m_raycastTarget = true;
  Ref<Material> m_material;
  Color m_rendererColor = Color::White();
  UIMesh m_mesh;
  bool m_verticesDirty = true;
  bool m_materialDirty = true;
  bool m_registered = false;
  mutable const Transform* m_rectTransformOf = nullptr;
  mutable RectTransform* m_rectTransform = nullptr;
  bool m_clipped = false;
  bool m_culled = false;
  Rect m_clipRect;
  std::uint64_t m_rebuildCount = 0;
};

}  // namespace engine
