/*
 * Keeps a tree of local placements and derives world values from it on demand. World setters
 * convert to the parent's space and store local values, and MarkDirty then flags the cached
 * matrices of the subtree. The matrix getters rebuild them on the next read, parent first. World
 * rotation has no cache and is multiplied up the parent chain at each call. A link is held at both
 * ends, in m_parent and in the parent's m_children, so SetParent and ReplaceWith change the two
 * together; a root is listed by SceneManager instead.
 */
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"

namespace engine {
namespace {

// Degrees in [0, 360): -0 and values that round up to 360 read as 0.
float WrapDegrees(float d) {
  float r = std::fmod(d, 360.0f);
  // fmod keeps the sign of its input, so -90 becomes 270 here. A tiny negative such as -1e-9
  // becomes exactly 360 in float, which the next line turns into 0.
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f || r == 0.0f) r = 0.0f;
  return r;
}

Vector3 WrapDegrees(const Vector3& v) { return {WrapDegrees(v.x), WrapDegrees(v.y), WrapDegrees(v.z)}; }

// A zero divisor gives back a undivided, so a parent flattened to scale 0 on one axis puts no
// infinity or NaN into the child's scale.
float SafeDivide(float a, float b) { return b != 0.0f ? a / b : a; }

}  // namespace

Transform::Transform() = default;

// The cached matrices are not copied; both dirty flags start true, so the copy computes its own on
// first read.
Transform::Transform(const Transform& other)
    : Component(other),
      m_localPosition(other.m_localPosition),
      m_localRotation(other.m_localRotation),
      m_localScale(other.m_localScale) {}

Transform::~Transform() = default;

void Transform::MarkDirty() {
  // Set before the early return, so a reader that cleared the flag sees the next change even if
  // the matrix was not read in between.
  m_hasChanged = true;
  if (m_dirty) return;  // a dirty transform's descendants are all dirty already
  m_dirty = true;
  m_inverseDirty = true;
  for (Transform* child : m_children) child->MarkDirty();
}

void Transform::SetLocalPosition(const Vector3& position) {
  m_localPosition = position;
  MarkDirty();
}

void Transform::SetLocalRotation(const Quaternion& rotation) {
  // Normalized on every write, because GetRotation multiplies these values up the chain without
  // correcting their length.
  m_localRotation = rotation.Normalized();
  MarkDirty();
}

void Transform::SetLocalScale(const Vector3& scale) {
  m_localScale = scale;
  MarkDirty();
}

Vector3 Transform::GetLocalEulerAngles() const { return WrapDegrees(m_localRotation.EulerAngles()); }

void Transform::SetLocalEulerAngles(const Vector3& degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

void Transform::SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
  m_localPosition = position;
  m_localRotation = rotation.Normalized();
  MarkDirty();
}

Vector3 Transform::GetPosition() const {
  // The parent's matrix already holds all that lies above, so this transform's own matrix need not
  // be rebuilt to read its position.
  return m_parent != nullptr ? m_parent->GetLocalToWorldMatrix().MultiplyPoint3x4(m_localPosition)
                             : m_localPosition;
}

void Transform::SetPosition(const Vector3& position) {
  SetLocalPosition(m_parent != nullptr ? m_parent->InverseTransformPoint(position) : position);
}

Quaternion Transform::GetRotation() const {
  Quaternion r = m_localRotation;
  // Each ancestor multiplies from the left, giving root * ... * parent * local. Scale takes no
  // part, so the result stays a pure rotation even where the matrix is sheared.
  for (const Transform* p = m_parent; p != nullptr; p = p->m_parent) r = p->m_localRotation * r;
  return r;
}

void Transform::SetRotation(const Quaternion& rotation) {
  // Solves parent * local = world for local, hence the inverse on the left.
  SetLocalRotation(m_parent != nullptr ? Quaternion::Inverse(m_parent->GetRotation()) * rotation : rotation);
}

Vector3 Transform::GetEulerAngles() const { return WrapDegrees(GetRotation().EulerAngles()); }

void Transform::SetEulerAngles(const Vector3& degrees) { SetRotation(Quaternion::Euler(degrees)); }

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
  // The order of these two does not matter: the world position depends on the parent and the local
  // position, not on this object's own rotation.
  SetPosition(position);
  SetRotation(rotation);
}

Vector3 Transform::GetLossyScale() const {
  // The world matrix seen in the object's own (rotated) axes: its diagonal is the scale.
  const Matrix4x4& m = GetLocalToWorldMatrix();
  // Undoing the rotation leaves the stretch on each axis, sign included. Under a parent scaled (2,
  // 1, 1), a child of scale 1 turned 90 degrees about y has its forward along the parent's x, so
  // the result is (1, 1, 2).
  const Quaternion inv = Quaternion::Inverse(GetRotation());
  const Vector3 ax = inv * m.MultiplyVector(Vector3::Right());
  const Vector3 ay = inv * m.MultiplyVector(Vector3::Up());
  const Vector3 az = inv * m.MultiplyVector(Vector3::Forward());
  return {ax.x, ay.y, az.z};
}

Vector3 Transform::GetForward() const { return GetRotation() * Vector3::Forward(); }
Vector3 Transform::GetRight() const { return GetRotation() * Vector3::Right(); }
Vector3 Transform::GetUp() const { return GetRotation() * Vector3::Up(); }

void Transform::SetForward(const Vector3& forward) { SetRotation(Quaternion::LookRotation(forward)); }
void Transform::SetRight(const Vector3& right) {
  SetRotation(Quaternion::FromToRotation(Vector3::Right(), right));
}
// Built from world up, not from the current rotation, so any earlier turn about the up axis is
// lost; SetRight does the same for its axis.
void Transform::SetUp(const Vector3& up) { SetRotation(Quaternion::FromToRotation(Vector3::Up(), up)); }

const Matrix4x4& Transform::GetLocalToWorldMatrix() const {
  if (m_dirty) {
    const Matrix4x4 local = Matrix4x4::TRS(m_localPosition, m_localRotation, m_localScale);
    // The recursion cleans every ancestor before this one, so a clean transform never sits under a
    // dirty one. MarkDirty's early return depends on that.
    m_localToWorld = m_parent != nullptr ? m_parent->GetLocalToWorldMatrix() * local : local;
    m_dirty = false;
    m_inverseDirty = true;
  }
  return m_localToWorld;
}

const Matrix4x4& Transform::GetWorldToLocalMatrix() const {
  // Must come before the test below: rebuilding the world matrix is what marks the inverse stale.
  // The reference returned points at the cache, so its contents change when a later read rebuilds
  // it.
  const Matrix4x4& l2w = GetLocalToWorldMatrix();
  if (m_inverseDirty) {
    m_worldToLocal = l2w.Inverse();
    m_inverseDirty = false;
  }
  return m_worldToLocal;
}

// Leaves the transform in neither list and marks nothing dirty; SetParent puts it into its new
// list straight after.
void Transform::Unlink() {
  if (m_parent != nullptr) {
    auto& siblings = m_parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_parent = nullptr;
  } else if (m_gameObject != nullptr) {
    SceneManager::RemoveRoot(m_gameObject);
  }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == m_parent) return;
  // IsChildOf also answers true for the transform itself. A cycle would keep GetRoot and
  // GetRotation walking forever.
  if (parent != nullptr && parent->IsChildOf(this)) {
    throw InvalidOperationException("Cannot make a transform a child of itself or of its descendants.");
  }
  OnBeforeParentChanged();
  // World values are read while the old parent is still linked; after Unlink they would come out
  // relative to nothing.
  const Vector3 worldPosition = GetPosition();
  const Quaternion worldRotation = GetRotation();
  const Vector3 worldScale = GetLossyScale();
  // A root unparented keeps its scene; under a new parent it takes the parent's scene.
  const int sceneHandle = GetRoot()->m_gameObject->m_sceneHandle;

  Unlink();
  if (parent != nullptr) {
    m_parent = parent;
    parent->m_children.push_back(this);
  } else {
    SceneManager::AddRoot(sceneHandle, m_gameObject);
  }
  m_dirty = false;  // MarkDirty must reach the children
  MarkDirty();

  if (worldPositionStays) {
    if (m_parent != nullptr) {
      m_localPosition = m_parent->InverseTransformPoint(worldPosition);
      // Same conversion as in SetRotation, written straight to the field so that one MarkDirty
      // below covers all three values.
      m_localRotation = (Quaternion::Inverse(m_parent->GetRotation()) * worldRotation).Normalized();
      const Vector3 parentScale = m_parent->GetLossyScale();
      // A world scale of 6 under a parent of scale 2 gives a local scale of 3.
      m_localScale = {SafeDivide(worldScale.x, parentScale.x), SafeDivide(worldScale.y, parentScale.y),
                      SafeDivide(worldScale.z, parentScale.z)};
    } else {
      m_localPosition = worldPosition;
      m_localRotation = worldRotation;
      m_localScale = worldScale;
    }
    m_dirty = false;
    MarkDirty();
  }
  if (m_gameObject != nullptr) m_gameObject->RefreshActiveInHierarchy();
  // Runs last, so an override sees the new parent and the final local values.
  OnParentChanged();
}

Transform* Transform::GetRoot() const {
  const Transform* t = this;
  while (t->m_parent != nullptr) t = t->m_parent;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) throw IndexOutOfRangeException("Transform child out of bounds");
  return m_children[static_cast<std::size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
  // Depth-first over the path's parts, so "a/b" finds a "b" under any child "a".
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty parts are skipped, so "/a//b/" reads as "a/b". The parts are views into path and live
    // only for this call.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (parts.empty()) return nullptr;
  struct Walker {
    const std::vector<std::string_view>& parts;
    Transform* Walk(const Transform* t, std::size_t i) const {
      if (i == parts.size()) return const_cast<Transform*>(t);
      for (Transform* child : t->m_children) {
        if (IsAlive(child->m_gameObject) && child->m_gameObject->GetName() == parts[i]) {
          // A failed branch falls through to the next child of the same name. The first part is
          // matched against direct children only, so a lone name does not reach a grandchild.
          if (Transform* found = Walk(child, i + 1)) return found;
        }
      }
      return nullptr;
    }
  };
  return Walker{parts}.Walk(this, 0);
}

int Transform::GetSiblingIndex() const {
  if (m_parent != nullptr) {
    const auto& s = m_parent->m_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
  }
  const std::vector<GameObject*>* roots =
      m_gameObject != nullptr ? SceneManager::Roots(m_gameObject->m_sceneHandle) : nullptr;
  if (roots == nullptr) return 0;
  auto it = std::find(roots->begin(), roots->end(), m_gameObject);
  // A root not found in its scene's list reports 0, as does one whose scene has no list.
  return it != roots->end() ? static_cast<int>(it - roots->begin()) : 0;
}

void Transform::SetSiblingIndex(int index) {
  if (m_parent != nullptr) {
    auto& s = m_parent->m_children;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal, so the index counts the other siblings: with three children the
    // valid range is 0 to 2.
    const int clamped = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + clamped, this);
  } else if (m_gameObject != nullptr) {
    const int sceneHandle = m_gameObject->m_sceneHandle;
    SceneManager::RemoveRoot(m_gameObject);
    const std::vector<GameObject*>* roots = SceneManager::Roots(sceneHandle);
    const int count = roots != nullptr ? static_cast<int>(roots->size()) : 0;
    SceneManager::AddRoot(sceneHandle, m_gameObject, std::clamp(index, 0, count));
  }
  // Only the order changed, so the matrices stay valid and MarkDirty is not needed.
  m_hasChanged = true;
}

void Transform::SetAsLastSibling() {
  // Both values may lie past the end and rely on the clamp in SetSiblingIndex.
  SetSiblingIndex(m_parent != nullptr ? m_parent->ChildCount() : 1 << 30);
}

void Transform::DetachChildren() {
  // A copy, because each SetParent call erases the child from m_children.
  const std::vector<Transform*> children = m_children;
  for (Transform* child : children) child->SetParent(nullptr, true);
}

bool Transform::IsChildOf(const Transform* parent) const {
  if (parent == nullptr) return false;
  for (const Transform* t = this; t != nullptr; t = t->m_parent) {
    if (t == parent) return true;
  }
  return false;
}

void Transform::LookAt(const Transform& target, const Vector3& worldUp) { LookAt(target.GetPosition(), worldUp); }

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
  const Vector3 forward = worldPosition - GetPosition();
  // The limit is on the squared length, so targets nearer than about 1e-6 units leave the rotation
  // as it is.
  if (forward.SqrMagnitude() < 1e-12f) return;  // no direction to look in
  SetRotation(Quaternion::LookRotation(forward, worldUp));
}

void Transform::Translate(const Vector3& translation, Space relativeTo) {
  // TransformDirection ignores scale, so moving by (0, 0, 2) covers 2 world units whatever the
  // object's scale.
  SetPosition(GetPosition() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Translate(const Vector3& translation, const Transform* relativeTo) {
  SetPosition(GetPosition() + (relativeTo != nullptr ? relativeTo->TransformDirection(translation) : translation));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space relativeTo) {
  const Quaternion r = Quaternion::Euler(eulerDegrees);
  if (relativeTo == Space::Self) {
    // Multiplying on the right turns about the object's own axes; on the left, as below, about the
    // world's.
    SetLocalRotation(m_localRotation * r);
  } else {
    SetRotation(r * GetRotation());
  }
}

void Transform::Rotate(const Vector3& axis, float angleDegrees, Space relativeTo) {
  const Quaternion r = Quaternion::AngleAxis(angleDegrees, axis);
  if (relativeTo == Space::Self) {
    SetLocalRotation(m_localRotation * r);
  } else {
    SetRotation(r * GetRotation());
  }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angleDegrees) {
  const Quaternion r = Quaternion::AngleAxis(angleDegrees, axis);
  // Turns the offset from the pivot: with point (1, 0, 0), an object at (3, 0, 0) and 180 degrees
  // about y, the offset (2, 0, 0) becomes (-2, 0, 0) and the object lands at (-1, 0, 0).
  SetPosition(point + r * (GetPosition() - point));
  SetRotation(r * GetRotation());
}

Vector3 Transform::TransformPoint(const Vector3& point) const {
  return GetLocalToWorldMatrix().MultiplyPoint3x4(point);
}

Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
  return GetWorldToLocalMatrix().MultiplyPoint3x4(point);
}

Vector3 Transform::TransformDirection(const Vector3& direction) const { return GetRotation() * direction; }

Vector3 Transform::InverseTransformDirection(const Vector3& direction) const {
  return Quaternion::Inverse(GetRotation()) * direction;
}

// Leaves out the translation. For an unrotated root at (5, 0, 0) with scale 2, (1, 0, 0) gives (2,
// 0, 0) here, (7, 0, 0) from TransformPoint and (1, 0, 0) from TransformDirection.
Vector3 Transform::TransformVector(const Vector3& vector) const {
  return GetLocalToWorldMatrix().MultiplyVector(vector);
}

Vector3 Transform::InverseTransformVector(const Vector3& vector) const {
  return GetWorldToLocalMatrix().MultiplyVector(vector);
}

void Transform::ReplaceWith(Transform* replacement) {
  replacement->m_localPosition = m_localPosition;
  replacement->m_localRotation = m_localRotation;
  replacement->m_localScale = m_localScale;
  replacement->m_parent = m_parent;
  replacement->m_children = std::move(m_children);
  // A moved-from vector has no guaranteed contents; clearing it makes sure this transform no
  // longer lists the children it gave away.
  m_children.clear();
  for (Transform* child : replacement->m_children) child->m_parent = replacement;
  if (m_parent != nullptr) {
    // Replaced in place, which keeps the sibling order. A root needs no such step, since the scene
    // lists GameObjects and not transforms.
    std::replace(m_parent->m_children.begin(), m_parent->m_children.end(), this, replacement);
    m_parent = nullptr;
  }
  GameObject* go = m_gameObject;
  go->m_transform = replacement;
  std::replace(go->m_components.begin(), go->m_components.end(), static_cast<Component*>(this),
               static_cast<Component*>(replacement));
  replacement->MarkDirty();
}

}  // namespace engine
