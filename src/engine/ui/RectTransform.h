#pragma once
// The placement of an interface element: a rectangle anchored to its parent's rectangle.
//
// anchorMin/anchorMax are fractions of the parent's rectangle; the element's size is the parent's
// size times (anchorMax - anchorMin) plus sizeDelta. The pivot is a fraction of the element's own
// rectangle; the anchored position is the pivot's offset from the anchor reference point, the point
// Lerp(anchorMin, anchorMax, pivot) of the parent's rectangle. Under a parent that is not a rect
// transform the parent's rectangle is empty at the origin.
//
// The local position's x and y are kept equal to anchor reference + anchored position: the setters
// here write the local position, and a shape change of this element moves the rect transforms
// below it so that their anchored positions stay. A local position set from outside (Transform's
// own setters, tweens) is taken up as a new anchored position. When the parent changes, the
// anchored position is kept if the Transform kept the local position (re-parenting without keeping
// the world placement, clones placed under a new parent); when the Transform moved the element to
// keep its world placement, the anchored position follows from the new local position.

#include "engine/math/Rect.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class GameObject;

enum class RectTransformEdge { Left = 0, Right = 1, Top = 2, Bottom = 3 };
enum class RectTransformAxis { Horizontal = 0, Vertical = 1 };

// A component told when its object's rectangle changes size, shape or parent (graphics rebuild
// their meshes; layouts and scroll views may follow).
class RectDimensionsListener {
 public:
  virtual ~RectDimensionsListener() = default;
  virtual void OnRectTransformDimensionsChange() = 0;
};

class RectTransform : public Transform {
  KX_COMPONENT(RectTransform)

  RectTransform();
  RectTransform(const RectTransform& other);
  ~RectTransform() override;

  // The object's rect transform; a plain Transform is replaced by one first. Null for a null or
  // destroyed object.
  static RectTransform* Require(GameObject* gameObject);

  const Vector2& GetAnchorMin() const { return m_anchorMin; }
  void SetAnchorMin(const Vector2& value);
  const Vector2& GetAnchorMax() const { return m_anchorMax; }
  void SetAnchorMax(const Vector2& value);
  const Vector2& GetPivot() const { return m_pivot; }
  void SetPivot(const Vector2& value);
  Vector2 GetAnchoredPosition() const;
  void SetAnchoredPosition(const Vector2& value);
  // The anchored position with the local z (the pivot's placement in three dimensions).
  Vector3 GetAnchoredPosition3D() const;
  void SetAnchoredPosition3D(const Vector3& value);
  const Vector2& GetSizeDelta() const { return m_sizeDelta; }
  void SetSizeDelta(const Vector2& value);
  // The lower-left and upper-right corners relative to the lower-left and upper-right anchors.
  Vector2 GetOffsetMin() const;
  void SetOffsetMin(const Vector2& value);
  Vector2 GetOffsetMax() const;
  void SetOffsetMax(const Vector2& value);

  // The element's rectangle in its own local space: x = -width * pivot.x, y = -height * pivot.y.
  Rect GetRect() const;
  // Bottom-left, top-left, top-right, bottom-right; local space, or world space through the
  // local-to-world matrix.
  void GetLocalCorners(Vector3 (&corners)[4]) const;
  void GetWorldCorners(Vector3 (&corners)[4]) const;

  // Sets the size along one axis, the anchors staying: sizeDelta follows from the parent's size.
  void SetSizeWithCurrentAnchors(RectTransformAxis axis, float size);
  // Anchors the element to one edge of the parent, `inset` away from it, `size` long on that axis.
  void SetInsetAndSizeFromParentEdge(RectTransformEdge edge, float inset, float size);
  // Takes up outside changes of local positions in the subtree and re-places it.
  void ForceUpdateRectTransforms();

 protected:
  void Awake() override;
  void OnBeforeParentChanged() override;
  void OnParentChanged() override;

 private:
  Rect ParentRect() const;
  Vector2 AnchorReference() const;
  // Takes up a local position set from outside as the anchored position.
  void Sync() const;
  // Local x, y = anchor reference + anchored position.
  void WriteLocal();
  // Runs a change of shape keeping the anchored positions of this element and the rect transforms
  // below it, then tells the listeners of every element whose rectangle changed.
  template <class F>
  void ChangeShape(F&& change);

  Vector2 m_anchorMin{0.5f, 0.5f};
  Vector2 m_anchorMax{0.5f, 0.5f};
  Vector2 m_pivot{0.5f, 0.5f};
  Vector2 m_sizeDelta{100.0f, 100.0f};
  mutable Vector2 m_anchoredPosition;
  mutable Vector2 m_syncedLocal;  // the local x, y the anchored position was last matched with
};

}  // namespace engine
