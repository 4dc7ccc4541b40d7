#pragma once
// An element clipped by a rect mask without being one of the canvas's graphics (an effect's
// renderers inside the interface, say). The element finds its nearest mask
// (RectMask2D::GetRectMaskForClippable), registers with it and is handed, in the canvas-rebuild
// phase, the mask's clip rectangle in the root canvas's space whenever it changes and once after
// it registered; a mask that goes away hands it an invalid rectangle. Implemented by components.

#include "engine/math/Rect.h"

namespace engine {

class RectTransform;

// The shader keyword under which interface shaders clip to "_ClipRect".
inline constexpr const char* kUIClipRectKeyword = "KX_UI_CLIP_RECT";

class IClippable {
 public:
  virtual ~IClippable() = default;

  virtual RectTransform* GetRectTransform() = 0;
  // Finds the mask again (its own or a parent's enabled state, or the hierarchy, changed).
  virtual void RecalculateClipping() = 0;
  // Whether the element lies wholly outside the rectangle; an invalid one culls nothing.
  virtual void Cull(const Rect& clipRect, bool validRect) = 0;
  // validRect false: no clipping at all.
  virtual void SetClipRect(const Rect& clipRect, bool validRect) = 0;
};

}  // namespace engine
