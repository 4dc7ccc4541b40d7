/*
 * Places a rectangle relative to its parent's and keeps the local position and the anchored
 * position in step. Anchors, pivot, size delta and anchored position are stored, while rectangles
 * are worked out on demand up the parent chain. Sync turns a local x, y written from outside into
 * an anchored position, and WriteLocal goes the other way. Both measure from the parent's current
 * rectangle, so Sync has to run before that rectangle changes and WriteLocal after. Shape setters
 * get this order from ChangeShape, and re-parenting gets it from the two parent hooks.
 */
#include "engine/ui/RectTransform.h"

#include <vector>

#include "engine/core/GameObject.h"

namespace engine {
namespace {

RectTransform* AsRect(Transform* t) { return dynamic_cast<RectTransform*>(t); }

// This element and every rect transform below it reached through rect transforms only (a plain
// Transform in between has an empty rectangle, so nothing below it depends on ours).
void CollectRectSubtree(RectTransform* root, std::vector<RectTransform*>& out) {
  // The element itself is the first entry, so callers handle it in the same loop as its
  // descendants.
  out.push_back(root);
  for (Transform* child : root->GetChildren()) {
    if (RectTransform* rt = AsRect(child)) CollectRectSubtree(rt, out);
  }
}

void NotifyDimensionsChanged(RectTransform* rt) {
  GameObject* go = rt->GetGameObject();
  if (!Object::IsAlive(go)) return;
  const std::vector<Component*> components = go->GetAllComponents();  // a listener may add one
  for (Component* c : components) {
    // An earlier listener in this loop may have destroyed a component that is still in the copied
    // list.
    if (!Object::IsAlive(c)) continue;
    if (auto* listener = dynamic_cast<RectDimensionsListener*>(c)) listener->OnRectTransformDimensionsChange();
  }
}

}  // namespace

RectTransform::RectTransform() = default;

// Reading the other's anchored position runs its Sync, which can update its m_syncedLocal. That
// member is declared, and so copied, after m_anchoredPosition; in the reverse order the copy could
// hold a stale match and derive its position again under its own parent.
RectTransform::RectTransform(const RectTransform& other)
    : Transform(other),
      m_anchorMin(other.m_anchorMin),
      m_anchorMax(other.m_anchorMax),
      m_pivot(other.m_pivot),
      m_sizeDelta(other.m_sizeDelta),
      m_anchoredPosition(other.GetAnchoredPosition()),
      m_syncedLocal(other.m_syncedLocal) {}

RectTransform::~RectTransform() = default;

RectTransform* RectTransform::Require(GameObject* gameObject) {
  if (!Object::IsAlive(gameObject)) return nullptr;
  if (RectTransform* rt = AsRect(gameObject->GetTransform())) return rt;
  return gameObject->AddComponent<RectTransform>();
}

// Nothing is cached: this and GetRect call each other up the chain until a parent is missing or is
// a plain Transform, so each call costs the depth of the element.
Rect RectTransform::ParentRect() const {
  const RectTransform* parent = AsRect(GetParent());
  return parent != nullptr ? parent->GetRect() : Rect();
}

Vector2 RectTransform::AnchorReference() const {
  const Rect p = ParentRect();
  // With a parent rectangle starting at x = -400 and 800 wide, anchors 0 and 1 and pivot 0.25, the
  // reference is -400 + 800 * 0.25 = -200.
  return {p.x + p.width * (m_anchorMin.x + (m_anchorMax.x - m_anchorMin.x) * m_pivot.x),
          p.y + p.height * (m_anchorMin.y + (m_anchorMax.y - m_anchorMin.y) * m_pivot.y)};
}

Rect RectTransform::GetRect() const {
  const Rect p = ParentRect();
  // Under an 800 wide parent, anchors 0 and 1 with a size delta of -20 give a width of 780; equal
  // anchors cancel the parent's share and leave the size delta as the width.
  const float w = p.width * (m_anchorMax.x - m_anchorMin.x) + m_sizeDelta.x;
  const float h = p.height * (m_anchorMax.y - m_anchorMin.y) + m_sizeDelta.y;
  return {-w * m_pivot.x, -h * m_pivot.y, w, h};
}

void RectTransform::Sync() const {
  const Vector3& local = GetLocalPosition();
  // Only x and y are compared, and exactly: a change of z alone leaves the anchored position as it
  // is.
  if (local.x == m_syncedLocal.x && local.y == m_syncedLocal.y) return;
  const Vector2 reference = AnchorReference();
  m_anchoredPosition = {local.x - reference.x, local.y - reference.y};
  m_syncedLocal = {local.x, local.y};
}

void RectTransform::WriteLocal() {
  const Vector2 reference = AnchorReference();
  Vector3 local = GetLocalPosition();
  const float x = reference.x + m_anchoredPosition.x;
  const float y = reference.y + m_anchoredPosition.y;
  // These are the very floats stored below, so the next Sync finds them equal and does not derive
  // the anchored position again with rounding error.
  m_syncedLocal = {x, y};
  if (local.x == x && local.y == y) return;
  local.x = x;
  local.y = y;
  SetLocalPosition(local);
}

template <class F>
void RectTransform::ChangeShape(F&& change) {
  // The whole subtree is taken up before the change, because a descendant's pending local position
  // can only be read against the old rectangles. Listeners run in a last pass, when each element
  // in the subtree has been placed.
  std::vector<RectTransform*> subtree;
  CollectRectSubtree(this, subtree);
  std::vector<Rect> before;
  before.reserve(subtree.size());
  for (RectTransform* rt : subtree) {
    rt->Sync();
    before.push_back(rt->GetRect());
  }
  change();
  std::vector<RectTransform*> changed;
  for (std::size_t i = 0; i < subtree.size(); ++i) {
    subtree[i]->WriteLocal();
    // The rectangle's origin counts as well as its size: moving the pivot of a 100 wide element
    // from 0.5 to 0 shifts x from -50 to 0 and is reported. An anchor change that only moves the
    // element is not.
    if (!(subtree[i]->GetRect() == before[i])) changed.push_back(subtree[i]);
  }
  for (RectTransform* rt : changed) NotifyDimensionsChanged(rt);
}

void RectTransform::SetAnchorMin(const Vector2& value) {
  if (value.Equals(m_anchorMin)) return;
  ChangeShape([&] { m_anchorMin = value; });
}

void RectTransform::SetAnchorMax(const Vector2& value) {
  if (value.Equals(m_anchorMax)) return;
  ChangeShape([&] { m_anchorMax = value; });
}

void RectTransform::SetPivot(const Vector2& value) {
  if (value.Equals(m_pivot)) return;
  ChangeShape([&] { m_pivot = value; });
}

void RectTransform::SetSizeDelta(const Vector2& value) {
  if (value.Equals(m_sizeDelta)) return;
  ChangeShape([&] { m_sizeDelta = value; });
}

Vector2 RectTransform::GetAnchoredPosition() const {
  Sync();
  return m_anchoredPosition;
}

void RectTransform::SetAnchoredPosition(const Vector2& value) {
  // No Sync is needed, since both axes are replaced. The rectangle does not depend on this value,
  // so no listener is told.
  m_anchoredPosition = value;
  WriteLocal();
}

Vector3 RectTransform::GetAnchoredPosition3D() const {
  const Vector2 a = GetAnchoredPosition();
  return {a.x, a.y, GetLocalPosition().z};
}

void RectTransform::SetAnchoredPosition3D(const Vector3& value) {
  Vector3 local = GetLocalPosition();
  if (local.z != value.z) {
    Sync();
    local.z = value.z;
    SetLocalPosition(local);
  }
  SetAnchoredPosition({value.x, value.y});
}

Vector2 RectTransform::GetOffsetMin() const {
  return GetAnchoredPosition() - Vector2::Scale(m_sizeDelta, m_pivot);
}

void RectTransform::SetOffsetMin(const Vector2& value) {
  // Moves the lower-left corner and leaves the upper-right one. With size 100, pivot 0.5 and
  // anchored position 0 the offsets are -50 and 50; setting -30 gives offset 20, size 80 and
  // position 10, so the corners lie at -30 and 50.
  const Vector2 offset = value - GetOffsetMin();
  ChangeShape([&] {
    m_sizeDelta = m_sizeDelta - offset;
    m_anchoredPosition = m_anchoredPosition + Vector2::Scale(offset, Vector2::One() - m_pivot);
  });
}

Vector2 RectTransform::GetOffsetMax() const {
  return GetAnchoredPosition() + Vector2::Scale(m_sizeDelta, Vector2::One() - m_pivot);
}

void RectTransform::SetOffsetMax(const Vector2& value) {
  const Vector2 offset = value - GetOffsetMax();
  ChangeShape([&] {
    m_sizeDelta = m_sizeDelta + offset;
    // The pivot's share of the growth keeps the lower-left corner still: growing a 100 wide
    // element by 30 at pivot 0.5 moves the position by 15.
    m_anchoredPosition = m_anchoredPosition + Vector2::Scale(offset, m_pivot);
  });
}

void RectTransform::GetLocalCorners(Vector3 (&corners)[4]) const {
  const Rect r = GetRect();
  const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  corners[0] = {x0, y0, 0.0f};
  corners[1] = {x0, y1, 0.0f};
  corners[2] = {x1, y1, 0.0f};
  corners[3] = {x1, y0, 0.0f};
}

void RectTransform::GetWorldCorners(Vector3 (&corners)[4]) const {
  GetLocalCorners(corners);
  const Matrix4x4& m = GetLocalToWorldMatrix();
  for (Vector3& c : corners) c = m.MultiplyPoint3x4(c);
}

void RectTransform::SetSizeWithCurrentAnchors(RectTransformAxis axis, float size) {
  const int i = axis == RectTransformAxis::Horizontal ? 0 : 1;
  const Rect p = ParentRect();
  const float parentSize = i == 0 ? p.width : p.height;
  Vector2 delta = m_sizeDelta;
  // Takes off what the anchors already contribute: for a size of 300 under an 800 wide parent with
  // anchors 0.25 and 0.75, the delta is 300 - 400 = -100.
  delta[i] = size - parentSize * (m_anchorMax[i] - m_anchorMin[i]);
  SetSizeDelta(delta);
}

void RectTransform::SetInsetAndSizeFromParentEdge(RectTransformEdge edge, float inset, float size) {
  const int i = edge == RectTransformEdge::Top || edge == RectTransformEdge::Bottom ? 1 : 0;
  const bool fromEnd = edge == RectTransformEdge::Top || edge == RectTransformEdge::Right;
  ChangeShape([&] {
    const float anchor = fromEnd ? 1.0f : 0.0f;
    m_anchorMin[i] = anchor;
    m_anchorMax[i] = anchor;
    m_sizeDelta[i] = size;
    // The position is that of the pivot, so the part of the element between edge and pivot is
    // added to the inset. From the top, inset 10, size 50 and pivot 0.5 give -10 - 25 = -35, which
    // puts the upper edge at -10.
    m_anchoredPosition[i] = fromEnd ? -inset - size * (1.0f - m_pivot[i]) : inset + size * m_pivot[i];
  });
}

void RectTransform::ForceUpdateRectTransforms() {
  // An empty change still syncs and rewrites the subtree, but the rectangles compare equal, so
  // listeners hear nothing.
  ChangeShape([] {});
}

void RectTransform::Awake() {
  // A clone linked under a new parent keeps its anchored position: place it now.
  Sync();
  WriteLocal();
}

void RectTransform::OnBeforeParentChanged() {
  // A local position set from outside is taken up against the old parent's rect, before the
  // reference changes under it.
  std::vector<RectTransform*> subtree;
  CollectRectSubtree(this, subtree);
  for (RectTransform* rt : subtree) rt->Sync();
}

void RectTransform::OnParentChanged() {
  // A kept local position means a kept anchored position (see the header); a moved one is taken
  // up by Sync in ChangeShape. Either way the subtree is re-placed under the new parent's rect.
  std::vector<RectTransform*> subtree;
  CollectRectSubtree(this, subtree);
  for (RectTransform* rt : subtree) rt->Sync();
  for (RectTransform* rt : subtree) rt->WriteLocal();
  // Unlike ChangeShape, this tells the whole subtree without comparing rectangles, because a new
  // parent counts as a change in itself.
  for (RectTransform* rt : subtree) NotifyDimensionsChanged(rt);
}

}  // namespace engine
