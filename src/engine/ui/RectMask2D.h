#pragma once
// A rectangular mask: the graphics at and below its object are clipped to its rectangle. The
// canvas works out, in its rebuild phase, each graphic's clip rectangle (the overlap of every
// enabled rect mask above it, in the root canvas's space) and culls a graphic that lies wholly
// outside it; the raycaster hits a graphic only where a pointer falls inside every mask above it.

#include "engine/core/ScriptComponent.h"
#include "engine/ui/CanvasRaycastFilter.h"

namespace engine {

class Graphic;
class RectTransform;

class RectMask2D : public ScriptComponent, public ICanvasRaycastFilter {
  KX_COMPONENT(RectMask2D)

  RectMask2D();
  RectMask2D(const RectMask2D& other);
  ~RectMask2D() override;

  RectTransform* GetRectTransform() const;
  bool IsRaycastLocationValid(const Vector2& screenPoint, const Camera* eventCamera) const override;

  // Sets the graphic's clip rectangle and culled flag from the masks above it (the canvas's
  // rebuild phase calls it for every graphic).
  static void UpdateClipping(Graphic& graphic);

  void Awake() override;
};

}  // namespace engine
