#pragma once
// A scroll view: its content rectangle moves inside a viewport (the view's own rectangle when no
// viewport is set) by dragging with the left button and by the scroll wheel, along the axes
// switched on. Elastic movement lets the content be pulled past its edges and springs it back
// (over `elasticity` seconds); clamped movement stops at the edges; unrestricted does neither.
// With inertia the content keeps the drag's velocity after release, slowing by decelerationRate
// per second. Each LateUpdate settles the movement and, when the content or the view moved or
// changed size, raises onValueChanged with the normalised position.
//
// Normalised position per axis: 0 with the content's lower (left) edge at the view's, 1 with its
// upper (right) edge at the view's; a content no larger than the view reads 0, or 1 once moved
// past the view's lower edge.

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

enum class ScrollRectMovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public ScriptComponent,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  KX_COMPONENT(ScrollRect)

  using ScrollRectEvent = BasicUIEvent<Vector2>;

  ScrollRect();
  // A copy starts with no listeners and at rest.
  ScrollRect(const ScrollRect& other);
  ~ScrollRect() override;

  RectTransform* GetContent() const { return m_content.Get(); }
  void SetContent(RectTransform* content) { m_content = content; }
  RectTransform* GetViewport() const { return m_viewport.Get(); }
  void SetViewport(RectTransform* viewport) { m_viewport = viewport; }
  bool GetHorizontal() const { return m_horizontal; }
  void SetHorizontal(bool value) { m_horizontal = value; }
  bool GetVertical() const { return m_vertical; }
  void SetVertical(bool value) { m_vertical = value; }
  ScrollRectMovementType GetMovementType() const { return m_movementType; }
  void SetMovementType(ScrollRectMovementType type) { m_movementType = type; }
  float GetElasticity() const { return m_elasticity; }
  void SetElasticity(float value) { m_elasticity = value; }
  bool GetInertia() const { return m_inertia; }
  void SetInertia(bool value) { m_inertia = value; }
  float GetDecelerationRate() const { return m_decelerationRate; }
  void SetDecelerationRate(float value) { m_decelerationRate = value; }
  float GetScrollSensitivity() const { return m_scrollSensitivity; }
  void SetScrollSensitivity(float value) { m_scrollSensitivity = value; }
  ScrollRectEvent& GetOnValueChanged() { return m_onValueChanged; }

  // Canvas units per second.
  const Vector2& GetVelocity() const { return m_velocity; }
  void SetVelocity(const Vector2& velocity) { m_velocity = velocity; }
  void StopMovement() { m_velocity = Vector2(); }
  bool IsDragging() const { return m_dragging; }

  // The viewport, or the view's own rectangle.
  RectTransform* GetViewRect() const;
  Vector2 GetNormalizedPosition() const;
  void SetNormalizedPosition(const Vector2& value);
  float GetHorizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float GetVerticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;

  void Awake() override;
  void OnDisable() override;
  void LateUpdate() override;
  void RemapReferences(const ObjectRemap& remap) override;

 protected:
  // Moves the content's anchored position along the enabled axes.
  virtual void SetContentAnchoredPosition(Vector2 position);
  void SetNormalizedPosition(float value, int axis);
  void UpdateBounds();

 private:
  struct Box {
    Vector2 min;
    Vector2 max;
    Vector2 Size() const { return {max.x - min.x, max.y - min.y}; }
    bool operator==(const Box&) const = default;
  };
  // The content's bounds in the view's space, grown to the view's size where it is smaller (as
  // its pivot places it).
  Box ContentBounds() const;
  Box ViewBounds() const;
  // How far the content would have to move back, after moving by delta, to stay within the view.
  Vector2 CalculateOffset(const Vector2& delta) const;
  static float RubberDelta(float overStretching, float viewSize);

  Ref<RectTransform> m_content;
  Ref<RectTransform> m_viewport;
  bool m_horizontal = true;
  bool m_vertical = true;
  ScrollRectMovementType m_movementType = ScrollRectMovementType::Elastic;
  float m_elasticity = 0.1f;
  bool m_inertia = true;
  float m_decelerationRate = 0.135f;
  float m_scrollSensitivity = 1.0f;
  ScrollRectEvent m_onValueChanged;

  Vector2 m_velocity;
  bool m_dragging = false;
  bool m_scrolling = false;
  Vector2 m_pointerStartLocalCursor;
  Vector2 m_contentStartPosition;
  Box m_viewBounds;
  Box m_contentBounds;
  Box m_prevViewBounds;
  Box m_prevContentBounds;
  Vector2 m_prevPosition;
  bool m_hasPrev = false;
};

}  // namespace engine
