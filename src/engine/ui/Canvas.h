#pragma once
// A canvas: the root of a tree of interface graphics and the settings they are drawn with (render
// mode, sorting, camera, scale). A top canvas (no canvas above it, switched on or off) in
// screen-space overlay mode covers the screen, one unit per pixel divided by the scale factor,
// placed so that world x, y are screen pixels; in screen-space camera mode it stands planeDistance
// in front of its camera and fills its view (as overlay when it has no camera). A world-space
// canvas is placed by its own transform.
//
// Graphics marked dirty rebuild their meshes in the frame's canvas-rebuild phase, after LateUpdate;
// every graphic takes its clipping from the rect masks above it, enabled masks hand their clip
// rectangles to their clippables, and top canvases take the screen's size in that phase too. The phase handler is installed while any
// canvas or graphic is enabled and removed when the last one goes, so it is never stale after an
// engine reset (which destroys them all).

#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

class GameObject;
class Graphic;
class RectMask2D;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
  KX_COMPONENT(Canvas)

  Canvas();
  Canvas(const Canvas& other);
  ~Canvas() override;

  RenderMode GetRenderMode() const { return m_renderMode; }
  void SetRenderMode(RenderMode mode);
  // A nested canvas sorts by its own order only with overrideSorting; a root canvas always does.
  bool GetOverrideSorting() const { return m_overrideSorting; }
  void SetOverrideSorting(bool value) { m_overrideSorting = value; }
  int GetSortingOrder() const { return m_sortingOrder; }
  void SetSortingOrder(int order) { m_sortingOrder = order; }
  const std::string& GetSortingLayerName() const { return m_sortingLayerName; }
  void SetSortingLayerName(std::string name) { m_sortingLayerName = std::move(name); }
  Camera* GetWorldCamera() const { return m_worldCamera.Get(); }
  void SetWorldCamera(Camera* camera);
  // Canvas units per screen pixel divisor. Throws ArgumentOutOfRangeException unless above 0.
  float GetScaleFactor() const { return m_scaleFactor; }
  void SetScaleFactor(float factor);
  // Sprite pixels that make one canvas unit at a sprite's own pixels-per-unit of the same value.
  float GetReferencePixelsPerUnit() const { return m_referencePixelsPerUnit; }
  void SetReferencePixelsPerUnit(float value);
  float GetPlaneDistance() const { return m_planeDistance; }
  void SetPlaneDistance(float distance);

  // No enabled canvas above this one.
  bool IsRootCanvas() const;
  // The top-most enabled canvas of the chain this one belongs to (itself when it is a root).
  Canvas* GetRootCanvas() const;
  // The sorting order the canvas is drawn with: its own when it is a root or overrides sorting,
  // otherwise that of the canvas above it.
  int GetRenderOrder() const;

  // The nearest enabled canvas on the object or above it; null when there is none.
  static Canvas* FindCanvas(const GameObject* gameObject);
  // Runs the canvas-rebuild work now: top canvases fitted, dirty graphics rebuilt.
  static void ForceUpdateCanvases();

  // For graphics: enabled graphics take part in the canvas-rebuild phase.
  static void RegisterGraphic(Graphic* graphic);
  static void UnregisterGraphic(Graphic* graphic);
  // For rect masks: enabled masks clip their clippables in the canvas-rebuild phase.
  static void RegisterClipper(RectMask2D* mask);
  static void UnregisterClipper(RectMask2D* mask);
  static bool IsRebuildPhaseInstalled();
  // Every enabled graphic (of every canvas), in no particular order.
  static const std::vector<Graphic*>& GetRegisteredGraphics();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void RemapReferences(const ObjectRemap& remap) override { remap.Apply(m_worldCamera); }

 private:
  // A top screen-space canvas covers the screen or its camera's view.
  void Fit();

  RenderMode m_renderMode = RenderMode::ScreenSpaceOverlay;
  bool m_overrideSorting = false;
  int m_sortingOrder = 0;
  std::string m_sortingLayerName = "Default";
  Ref<Camera> m_worldCamera;
  float m_scaleFactor = 1.0f;
  float m_referencePixelsPerUnit = 100.0f;
  float m_planeDistance = 100.0f;
};

}  // namespace engine
