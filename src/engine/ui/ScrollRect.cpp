/*
 * Moves a content rectangle inside a view from drags, wheel input and leftover velocity. Both
 * rectangles are measured in the view's local space and cached by UpdateBounds; CalculateOffset
 * reads that cache, so the bounds have to be fresh before it is called. Input handlers and
 * LateUpdate work out a wanted anchored position, correct it by the offset and pass it to
 * SetContentAnchoredPosition. LateUpdate also springs, coasts, estimates the drag's velocity and
 * raises the change event by comparing with the state it saved last time.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransformUtility.h"

namespace engine {
namespace {

bool IsLeft(const PointerEventData& data) { return data.button == PointerEventData::InputButton::Left; }

}  // namespace

ScrollRect::ScrollRect() = default;

// The saved state is left out too, so m_hasPrev is false and the copy's first LateUpdate with a
// content raises the change event.
ScrollRect::ScrollRect(const ScrollRect& other)
    : ScriptComponent(other),
      IInitializePotentialDragHandler(other),
      IBeginDragHandler(other),
      IDragHandler(other),
      IEndDragHandler(other),
      IScrollHandler(other),
      m_content(other.m_content),
      m_viewport(other.m_viewport),
      m_horizontal(other.m_horizontal),
      m_vertical(other.m_vertical),
      m_movementType(other.m_movementType),
      m_elasticity(other.m_elasticity),
      m_inertia(other.m_inertia),
      m_decelerationRate(other.m_decelerationRate),
      m_scrollSensitivity(other.m_scrollSensitivity) {}

ScrollRect::~ScrollRect() = default;

// Makes sure the object has a rect transform, which GetViewRect falls back on when no viewport is
// set.
void ScrollRect::Awake() { RectTransform::Require(GetGameObject()); }

void ScrollRect::RemapReferences(const ObjectRemap& remap) {
  remap.Apply(m_content);
  remap.Apply(m_viewport);
}

RectTransform* ScrollRect::GetViewRect() const {
  if (RectTransform* viewport = m_viewport.Get()) return viewport;
  return dynamic_cast<RectTransform*>(GetTransform());
}

ScrollRect::Box ScrollRect::ViewBounds() const {
  const RectTransform* view = GetViewRect();
  if (view == nullptr) return {};
  const Rect r = view->GetRect();
  return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

ScrollRect::Box ScrollRect::ContentBounds() const {
  const RectTransform* content = m_content.Get();
  const RectTransform* view = GetViewRect();
  if (content == nullptr || view == nullptr) return {};
  Vector3 corners[4];
  content->GetWorldCorners(corners);
  Box box;
  for (int i = 0; i < 4; ++i) {
    // Going through world space lets the content be scaled or rotated against the view; the box is
    // then the axis-aligned bounds of the four corners, with the first corner seeding it.
    const Vector3 p = view->InverseTransformPoint(corners[i]);
    if (i == 0 || p.x < box.min.x) box.min.x = p.x;
    if (i == 0 || p.y < box.min.y) box.min.y = p.y;
    if (i == 0 || p.x > box.max.x) box.max.x = p.x;
    if (i == 0 || p.y > box.max.y) box.max.y = p.y;
  }
  // A content smaller than the view counts as the view's size, grown around its pivot, so that it
  // rests where its pivot puts it rather than at an edge.
  const Box viewBox = ViewBounds();
  const Vector2 pivot = content->GetPivot();
  for (int axis = 0; axis < 2; ++axis) {
    // In a view from -200 to 200, a content from 100 to 200 with pivot 1 has an excess of 300. All
    // of it goes below, giving -200 to 200, so CalculateOffset sees no gap and the content stays
    // at the top.
    const float excess = viewBox.Size()[axis] - box.Size()[axis];
    if (excess > 0.0f) {
      box.min[axis] -= excess * pivot[axis];
      box.max[axis] += excess * (1.0f - pivot[axis]);
    }
  }
  return box;
}

void ScrollRect::UpdateBounds() {
  m_viewBounds = ViewBounds();
  m_contentBounds = ContentBounds();
}

Vector2 ScrollRect::CalculateOffset(const Vector2& delta) const {
  Vector2 offset;
  if (m_movementType == ScrollRectMovementType::Unrestricted) return offset;
  const bool axes[2] = {m_horizontal, m_vertical};
  for (int axis = 0; axis < 2; ++axis) {
    if (!axes[axis]) continue;
    const float min = m_contentBounds.min[axis] + delta[axis];
    const float max = m_contentBounds.max[axis] + delta[axis];
    // One test per axis is enough, because the content's box is never smaller than the view's: if
    // its lower edge is inside the view, its upper edge is beyond it. With a view from -200 to 200
    // and a content from -600 to 200, a delta of -50 brings the upper edge to 150 and the offset
    // is 50.
    if (min > m_viewBounds.min[axis]) {
      offset[axis] = m_viewBounds.min[axis] - min;
    } else if (max < m_viewBounds.max[axis]) {
      offset[axis] = m_viewBounds.max[axis] - max;
    }
  }
  return offset;
}

float ScrollRect::RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0.0f) return 0.0f;
  // Grows with the pull but stays below the view's size: a pull of 100 in a view of 400 gives (1 -
  // 1 / 1.1375) * 400, about 48. The sign of the pull is kept.
  return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf::Sign(overStretching);
}

Vector2 ScrollRect::GetNormalizedPosition() const {
  return {GetHorizontalNormalizedPosition(), GetVerticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(const Vector2& value) {
  SetNormalizedPosition(value.x, 0);
  SetNormalizedPosition(value.y, 1);
}

float ScrollRect::GetHorizontalNormalizedPosition() const {
  const Box view = ViewBounds();
  const Box content = ContentBounds();
  const float hidden = content.Size().x - view.Size().x;
  // Nothing is hidden, so there is no range to divide by and the answer is one of the two ends.
  if (hidden <= 0.0f) return view.min.x > content.min.x ? 1.0f : 0.0f;
  return (view.min.x - content.min.x) / hidden;
}

float ScrollRect::GetVerticalNormalizedPosition() const {
  const Box view = ViewBounds();
  const Box content = ContentBounds();
  const float hidden = content.Size().y - view.Size().y;
  if (hidden <= 0.0f) return view.min.y > content.min.y ? 1.0f : 0.0f;
  return (view.min.y - content.min.y) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* content = m_content.Get();
  if (content == nullptr) return;
  UpdateBounds();
  const float hidden = m_contentBounds.Size()[axis] - m_viewBounds.Size()[axis];
  // Where the content's lower edge should lie: with the view's at -200, 400 hidden and value 0.5,
  // it is -400. The shift is measured in the view's space but added to the local position, so it
  // relies on the content's parent having the same scale and orientation as the view.
  const float contentMin = m_viewBounds.min[axis] - value * hidden;
  Vector3 local = content->GetLocalPosition();
  const float target = local[axis] + contentMin - m_contentBounds.min[axis];
  if (std::fabs(local[axis] - target) > 0.01f) {
    local[axis] = target;
    content->SetLocalPosition(local);
    // Otherwise inertia would carry the content away from the position just set. Shifts of 0.01 or
    // less are skipped and leave the velocity alone.
    m_velocity[axis] = 0.0f;
    UpdateBounds();
  }
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* content = m_content.Get();
  if (content == nullptr) return;
  const Vector2 current = content->GetAnchoredPosition();
  // An axis that is switched off keeps its current value, so callers may pass a position computed
  // on both axes.
  if (!m_horizontal) position.x = current.x;
  if (!m_vertical) position.y = current.y;
  if (!position.Equals(current)) {
    content->SetAnchoredPosition(position);
    UpdateBounds();
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& eventData) {
  if (!IsLeft(eventData)) return;
  m_velocity = Vector2();
}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  if (!IsLeft(eventData) || !IsActiveAndEnabled() || m_content.Get() == nullptr) return;
  UpdateBounds();
  m_pointerStartLocalCursor = Vector2();
  RectTransformUtility::ScreenPointToLocalPointInRectangle(GetViewRect(), eventData.position,
                                                           eventData.GetPressEventCamera(), m_pointerStartLocalCursor);
  // The cursor and content positions at the start form a pair that OnDrag measures from. The
  // cursor is kept in the view's space, since the content moves under it during the drag.
  m_contentStartPosition = m_content->GetAnchoredPosition();
  m_dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!m_dragging || !IsLeft(eventData) || !IsActiveAndEnabled() || m_content.Get() == nullptr) return;
  Vector2 localCursor;
  if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(GetViewRect(), eventData.position,
                                                                eventData.GetPressEventCamera(), localCursor)) {
    return;
  }
  UpdateBounds();
  // Computed from the start of the drag rather than added to the last position, so edge
  // corrections do not build up from one event to the next.
  Vector2 position = m_contentStartPosition + (localCursor - m_pointerStartLocalCursor);
  // The cached bounds belong to the content's present position, so the offset needs the step from
  // there, not from the start of the drag.
  const Vector2 offset = CalculateOffset(position - m_content->GetAnchoredPosition());
  position += offset;
  if (m_movementType == ScrollRectMovementType::Elastic) {
    // Pulled past an edge, the content follows less and less the further it goes.
    if (offset.x != 0.0f) position.x -= RubberDelta(offset.x, m_viewBounds.Size().x);
    if (offset.y != 0.0f) position.y -= RubberDelta(offset.y, m_viewBounds.Size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& eventData) {
  if (!IsLeft(eventData)) return;
  // The velocity is kept, and LateUpdate goes on from it. No active check is made here, so a drag
  // can end even while the component is disabled.
  m_dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
  if (!IsActiveAndEnabled() || m_content.Get() == nullptr) return;
  UpdateBounds();
  Vector2 delta = eventData.scrollDelta;
  // Wheel up moves the content down.
  delta.y *= -1.0f;
  if (m_vertical && !m_horizontal) {
    // With a single axis enabled, the stronger wheel component drives it: a scroll of (3, 1) in a
    // vertical view becomes y = 3 rather than -1.
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0.0f;
  }
  if (m_horizontal && !m_vertical) {
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
    delta.y = 0.0f;
  }
  if (eventData.IsScrolling()) m_scrolling = true;
  Vector2 position = m_content->GetAnchoredPosition() + delta * m_scrollSensitivity;
  // Only clamped movement is corrected at once; elastic movement may overshoot here and is pulled
  // back by LateUpdate.
  if (m_movementType == ScrollRectMovementType::Clamped) {
    position += CalculateOffset(position - m_content->GetAnchoredPosition());
  }
  SetContentAnchoredPosition(position);
  UpdateBounds();
}

void ScrollRect::OnDisable() {
  m_dragging = false;
  m_scrolling = false;
  m_velocity = Vector2();
  // Forgetting the saved state makes the next LateUpdate with a content raise the change event,
  // even if nothing has moved.
  m_hasPrev = false;
}

void ScrollRect::LateUpdate() {
  RectTransform* content = m_content.Get();
  if (content == nullptr) return;
  UpdateBounds();
  const float deltaTime = Time::UnscaledDeltaTime();
  // With no delta, this is how far the content lies outside its limits now.
  const Vector2 offset = CalculateOffset(Vector2());
  // During a drag OnDrag alone places the content; springing here would pull against the pointer.
  if (deltaTime > 0.0f && !m_dragging && (!offset.Equals(Vector2()) || !m_velocity.Equals(Vector2()))) {
    Vector2 position = content->GetAnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
      if (m_movementType == ScrollRectMovementType::Elastic && offset[axis] != 0.0f) {
        float speed = m_velocity[axis];
        // Wheel input in this frame makes the spring three times slower, so that it resists
        // further scrolling less.
        const float smoothTime = m_scrolling ? m_elasticity * 3.0f : m_elasticity;
        position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed, smoothTime,
                                           std::numeric_limits<float>::infinity(), deltaTime);
        // Speeds under one unit per second are cut to zero, so that the motion comes to an end
        // instead of fading forever.
        if (std::fabs(speed) < 1.0f) speed = 0.0f;
        m_velocity[axis] = speed;
      } else if (m_inertia) {
        // Raising the rate to the elapsed time makes the slowing independent of the frame rate: at
        // 0.135 a speed of 1000 drops to 135 after one second, however many frames that took.
        m_velocity[axis] *= std::pow(m_decelerationRate, deltaTime);
        if (std::fabs(m_velocity[axis]) < 1.0f) m_velocity[axis] = 0.0f;
        position[axis] += m_velocity[axis] * deltaTime;
      } else {
        m_velocity[axis] = 0.0f;
      }
    }
    if (m_movementType == ScrollRectMovementType::Clamped) {
      position += CalculateOffset(position - content->GetAnchoredPosition());
    }
    SetContentAnchoredPosition(position);
  }
  if (m_dragging && m_inertia && deltaTime > 0.0f) {
    // m_prevPosition still holds the position saved by an earlier LateUpdate, so this has to come
    // before it is overwritten below.
    const Vector2 moved = (content->GetAnchoredPosition() - m_prevPosition) / deltaTime;
    // Blending smooths out uneven pointer steps: a move of 10 units in 0.02 s is 500 per second,
    // and at weight 0.2 it raises a velocity of 0 to 100.
    m_velocity = Vector2::Lerp(m_velocity, moved, deltaTime * 10.0f);
  }
  const Vector2 anchored = content->GetAnchoredPosition();
  if (!m_hasPrev || !(m_viewBounds == m_prevViewBounds) || !(m_contentBounds == m_prevContentBounds) ||
      !(anchored == m_prevPosition)) {
    // Saved before the listeners run, so if one of them moves the content, the next LateUpdate
    // sees the difference and raises the event again.
    m_prevViewBounds = m_viewBounds;
    m_prevContentBounds = m_contentBounds;
    m_prevPosition = anchored;
    m_hasPrev = true;
    m_onValueChanged.Invoke(GetNormalizedPosition());
  }
  m_scrolling = false;
}

}  // namespace engine
