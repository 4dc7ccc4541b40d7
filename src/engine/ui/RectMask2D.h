#pragma once
// A rectangular mask: the graphics at and below its object are clipped to its rectangle. The
// canvas works out, in its rebuild phase, each graphic's clip rectangle (the overlap of every
// enabled rect mask above it, in the root canvas's space) and culls a graphic that lies wholly
// outside it; the raycaster hits a graphic only where a pointer falls inside every mask above it.
//
// Clippables that are not graphics (IClippable) register with their nearest mask; in the same
// phase the mask hands them its clip rectangle (its own overlapped with the masks above it) when
// that changed or someone new registered. Enabling or disabling a mask has the clippables at and
// below it find their mask again; a disabled mask first tells its clippables to stop clipping.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Rect.h"
#include "engine/ui/CanvasRaycastFilter.h"

namespace engine {

class Graphic;
class IClippable;
class RectTransform;

class RectMask2D : public ScriptComponent, public ICanvasRaycastFilter {
  KX_COMPONENT(RectMask2D)

  RectMask2D();
  // A copy starts with no clippables: each registers with the mask it finds.
  RectMask2D(const RectMask2D& other);
  ~RectMask2D() override;

  RectTransform* GetRectTransform() const;
  bool IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const override;

  // Sets the graphic's clip rectangle and culled flag from the masks above it (the canvas's
  // rebuild phase calls it for every graphic).
  static void UpdateClipping(Graphic& graphic);

  // The nearest enabled mask on the clippable's object or above it; null when there is none.
  static RectMask2D* GetRectMaskForClippable(const Component& clippable);
  // Enabled and not being disabled: a mask clippables may register with.
  bool IsClipping() const { return m_clipping && IsActiveAndEnabled(); }

  // `clippable` is a component. Adding twice keeps one registration; either way it is handed the
  // rectangle in the next canvas phase.
  void AddClippable(IClippable* clippable);
  // Unregisters and tells the clippable to stop clipping.
  void RemoveClippable(IClippable* clippable);
  std::vector<IClippable*> GetClippables() const;
  // Hands the clip rectangle to the clippables when it changed or one was added (the canvas's
  // rebuild phase calls it for every enabled mask).
  void PerformClipping();
  // The clip rectangle last handed out, in the root canvas's space, and whether it was valid.
  const Rect& GetLastClipRect() const { return m_lastClipRect; }
  bool GetLastClipRectValid() const { return m_lastClipValid; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // Every clippable at and below the mask's object finds its mask again.
  void NotifyClippablesBelow();

  std::vector<Ref<Component>> m_clippables;
  bool m_clipping = false;
  bool m_forceClip = false;
  Rect m_lastClipRect;
  bool m_lastClipValid = false;
};

}  // namespace engine
