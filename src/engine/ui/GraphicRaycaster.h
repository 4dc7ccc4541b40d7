#pragma once
// The raycaster of a canvas: on the canvas's object, it hits the canvas's own graphics (not those
// of an enabled canvas nested below it, which needs its own raycaster) that are raycast targets,
// active and enabled, not culled by a rect mask, and whose rectangle holds the point with every
// raycast filter above them agreeing (Graphic::Raycast). Hits come front to back: the graphic
// drawn last (the later one in a depth-first walk of the canvas) first; a hit's depth is its
// place in that drawing order among the hits (higher in front).
//
// A screen-space overlay canvas (or a camera canvas without a camera) is hit with no camera; a
// camera or world canvas through its world camera, and a graphic behind the camera or, with
// ignoreReversedGraphics, facing away from it is not hit.

#include <utility>
#include <vector>

#include "engine/ui/BaseRaycaster.h"

namespace engine {

class Canvas;
class Graphic;

class GraphicRaycaster : public BaseRaycaster {
  KX_COMPONENT(GraphicRaycaster)

  GraphicRaycaster();
  GraphicRaycaster(const GraphicRaycaster& other);
  ~GraphicRaycaster() override;

  bool GetIgnoreReversedGraphics() const { return m_ignoreReversedGraphics; }
  void SetIgnoreReversedGraphics(bool value) { m_ignoreReversedGraphics = value; }

  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& resultAppendList) override;
  Camera* GetEventCamera() const override;
  // An overlay canvas sorts by its sorting order and its root's render order; others leave the
  // order to the camera and the canvas sorting of the hits.
  int GetSortOrderPriority() const override;
  int GetRenderOrderPriority() const override;

  // The canvas on the raycaster's object; null when there is none.
  Canvas* GetCanvas() const;

 private:
  bool m_ignoreReversedGraphics = true;
  // Scratch lists kept between calls so a frame of raycasts does not allocate.
  std::vector<std::pair<Graphic*, int>> m_hits;
};

}  // namespace engine
