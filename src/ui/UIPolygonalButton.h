#pragma once
// A button whose hit area is a polygon in its local rect coordinates: pointer events outside the
// polygon go to the object below (each at most once), those inside act as the button's.

#include <vector>

#include "engine/math/Vector2.h"
#include "ui/UIButton.h"

namespace kx {

class UIPolygonalButton : public UIButton {
  KX_COMPONENT(UIPolygonalButton)

  UIPolygonalButton() = default;
  UIPolygonalButton(const UIPolygonalButton& other) : UIButton(other), m_polygonalPoints(other.m_polygonalPoints) {}

  void OnPointerClick(engine::PointerEventData& eventData) override;
  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnPointerUp(engine::PointerEventData& eventData) override;
  void OnPointerEnter(engine::PointerEventData& eventData) override;
  void OnPointerExit(engine::PointerEventData& eventData) override;
  void OnSubmit(engine::BaseEventData& eventData) override;

  // The event's screen position, in the button's rect, lies inside the polygon.
  bool IsHit(const engine::PointerEventData& eventData) const;
  // Even-odd crossings over whole-number edge differences; a polygon of fewer than 3 points never hits.
  static bool PointInPolygon(const engine::Vector2& p, const std::vector<engine::Vector2>& polygon);

  static void Register();

  std::vector<engine::Vector2> m_polygonalPoints;
  bool m_isDown = false;
  bool m_isEnter = false;
};

}  // namespace kx
