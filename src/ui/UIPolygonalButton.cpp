/*
 * Sorts pointer events by whether they fall inside a polygon. Each handler asks IsHit, which
 * converts the screen position to local coordinates and runs PointInPolygon; a hit drives the
 * button and a miss goes through PassEvent. Release and exit also depend on earlier events:
 * m_isDown remembers a press inside, and m_isEnter remembers that an enter was handled.
 */
#include "ui/UIPolygonalButton.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"

namespace kx {

using engine::ExecuteEvents;
using engine::PointerEventData;

// Counts the edges crossed to the right of the point; an odd count means inside. For the square
// (0,0), (10,0), (10,10), (0,10) and the point (4,5), the left edge gives c = -40 and does not
// count, the right edge gives c = -60 and does, so the result is true.
bool UIPolygonalButton::PointInPolygon(const engine::Vector2& p, const std::vector<engine::Vector2>& polygon) {
  const std::size_t n = polygon.size();
  if (n < 3) return false;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is included and the list need not
  // repeat its first point.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const engine::Vector2& a = polygon[i];
    const engine::Vector2& b = polygon[j];
    // Each edge includes its lower end and excludes its upper one. Horizontal edges drop out, and
    // a corner where the outline continues upward is counted once, not twice.
    if (!((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y))) continue;
    // Fractions are cut toward zero, so a difference of 9.7 counts as 9, and an edge less than one
    // unit tall gives c = 0 and toggles nothing.
    const float dxE = std::trunc(b.x - a.x);
    const float dyE = std::trunc(b.y - a.y);
    const float dxP = std::trunc(p.x - a.x);
    const float dyP = std::trunc(p.y - a.y);
    const float c = dyP * dxE - dxP * dyE;
    if ((dyE >= 1.0f && c > 0.0f) || (dyE < 1.0f && c < 0.0f)) inside = !inside;
  }
  return inside;
}

// A transform without a rect, or a screen point that cannot be mapped into it, counts as a miss,
// so the event is passed on.
bool UIPolygonalButton::IsHit(const PointerEventData& eventData) const {
  const auto* rect = dynamic_cast<const engine::RectTransform*>(GetTransform());
  if (rect == nullptr) return false;
  engine::Vector2 local;
  if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, eventData.position,
                                                                        eventData.GetEnterEventCamera(), local)) {
    return false;
  }
  return PointInPolygon(local, m_polygonalPoints);
}

void UIPolygonalButton::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerEventData::InputButton::Left) return;
  if (IsHit(eventData)) {
    Press();
  } else {
    PassEvent<engine::IPointerClickHandler>(eventData, &ExecuteEvents::pointerClickHandler);
  }
}

void UIPolygonalButton::OnPointerDown(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  if (IsHit(eventData)) {
    // Lets OnPointerUp handle the release even if the pointer has slid out of the polygon by then.
    m_isDown = true;
    HandleDown(eventData, true);
  } else {
    PassEvent<engine::IPointerDownHandler>(eventData, &ExecuteEvents::pointerDownHandler);
  }
}

void UIPolygonalButton::OnPointerUp(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  bool passed = false;
  if (!IsHit(eventData)) {
    PassEvent<engine::IPointerUpHandler>(eventData, &ExecuteEvents::pointerUpHandler);
    passed = true;
    // A release outside is passed on in either case, but ends here unless a press inside came
    // before. If one did, the button also handles it, with false telling HandleUp that the release
    // missed.
    if (!m_isDown) return;
  }
  HandleUp(eventData, !passed);
}

void UIPolygonalButton::OnPointerEnter(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  // Unlike a press, an enter outside the polygon is both passed on and handled by the button, so
  // m_isEnter is set for any accepted enter.
  if (!IsHit(eventData)) PassEvent<engine::IPointerEnterHandler>(eventData, &ExecuteEvents::pointerEnterHandler);
  m_isEnter = true;
  engine::Button::OnPointerEnter(eventData);
}

void UIPolygonalButton::OnPointerExit(PointerEventData& eventData) {
  if (!Accepts(eventData)) return;
  if (!m_isEnter) {
    PassEvent<engine::IPointerExitHandler>(eventData, &ExecuteEvents::pointerExitHandler);
    return;
  }
  // After leaving, a release outside the polygon is only passed on.
  m_isDown = false;
  HandleExit(eventData);
}

// A submit is not tied to a pointer position, so no polygon test applies.
void UIPolygonalButton::OnSubmit(engine::BaseEventData& eventData) { engine::Button::OnSubmit(eventData); }

void UIPolygonalButton::Register() {
  engine::ComponentRegistry::Register<UIPolygonalButton>()
      .Inherit("UIButton")
      .Field("m_polygonalPoints", engine::ComponentFieldKind::Custom,
             [](UIPolygonalButton& self, const engine::FieldValue& v) {
               // A flat list of x, y pairs; a dangling last number is ignored.
               self.m_polygonalPoints.clear();
               // Any other kind of value leaves the polygon empty, and then no position hits.
               // Comparing i + 1 with the size also avoids unsigned wrap-around on an empty list.
               if (const auto* numbers = std::get_if<std::vector<float>>(&v)) {
                 for (std::size_t i = 0; i + 1 < numbers->size(); i += 2) {
                   self.m_polygonalPoints.push_back({(*numbers)[i], (*numbers)[i + 1]});
                 }
               }
             });
}

}  // namespace kx
