#pragma once
// Placement of a GameObject: local position, rotation and scale relative to the parent, the world
// values derived from them, and the hierarchy (parent, ordered children). Every GameObject has
// exactly one, its first component; it cannot be removed. Root transforms belong to a scene, and
// their sibling order is the order of the scene's roots. Left-handed, y up, +z forward.

#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
  KX_COMPONENT(Transform)

 public:
  Transform();
  // Copies the local values only: a copy has no parent, no children and no GameObject yet.
  Transform(const Transform& other);
  ~Transform() override;

  const Vector3& GetLocalPosition() const { return m_localPosition; }
  void SetLocalPosition(const Vector3& position);
  const Quaternion& GetLocalRotation() const { return m_localRotation; }
  void SetLocalRotation(const Quaternion& rotation);
  const Vector3& GetLocalScale() const { return m_localScale; }
  void SetLocalScale(const Vector3& scale);
  Vector3 GetLocalEulerAngles() const;  // degrees, each in [0, 360)
  void SetLocalEulerAngles(const Vector3& degrees);
  void SetLocalPositionAndRotation(const Vector3& position, const Quaternion& rotation);

  Vector3 GetPosition() const;
  void SetPosition(const Vector3& position);
  Quaternion GetRotation() const;
  void SetRotation(const Quaternion& rotation);
  Vector3 GetEulerAngles() const;  // degrees, each in [0, 360)
  void SetEulerAngles(const Vector3& degrees);
  void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);
  // The world scale along the object's own axes; not exact under a rotated, non-uniformly scaled
  // parent (shear cannot be represented).
  Vector3 GetLossyScale() const;

  Vector3 GetForward() const;  // world +z of the object
  Vector3 GetRight() const;    // world +x
  Vector3 GetUp() const;       // world +y
  void SetForward(const Vector3& forward);  // LookRotation(forward)
  void SetRight(const Vector3& right);
  void SetUp(const Vector3& up);

  // Cached; recomputed after this transform or one of its ancestors changed.
  const Matrix4x4& GetLocalToWorldMatrix() const;
  const Matrix4x4& GetWorldToLocalMatrix() const;

  Transform* GetParent() const { return m_parent; }
  // worldPositionStays keeps the world position, rotation and (as far as it can) scale; otherwise
  // the local values are kept. Null makes a root in the object's current scene; a parent in another
  // scene moves the object to that scene. Parenting under itself or a descendant throws
  // InvalidOperationException.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  Transform* GetRoot() const;
  int ChildCount() const { return static_cast<int>(m_children.size()); }
  Transform* GetChild(int index) const;  // IndexOutOfRangeException when out of range
  const std::vector<Transform*>& GetChildren() const { return m_children; }
  // A descendant by name or path "a/b/c" (inactive ones too); null when there is none.
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped to the valid range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();  // every child becomes a root, keeping its world placement
  bool IsChildOf(const Transform* parent) const;  // true for itself and its descendants

  void LookAt(const Transform& target, const Vector3& worldUp = Vector3::Up());
  void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::Up());
  void Translate(const Vector3& translation, Space relativeTo = Space::Self);
  void Translate(const Vector3& translation, const Transform* relativeTo);
  void Rotate(const Vector3& eulerDegrees, Space relativeTo = Space::Self);
  void Rotate(const Vector3& axis, float angleDegrees, Space relativeTo = Space::Self);
  void RotateAround(const Vector3& point, const Vector3& axis, float angleDegrees);

  Vector3 TransformPoint(const Vector3& point) const;
  Vector3 InverseTransformPoint(const Vector3& point) const;
  Vector3 TransformDirection(const Vector3& direction) const;  // rotation only
  Vector3 InverseTransformDirection(const Vector3& direction) const;
  Vector3 TransformVector(const Vector3& vector) const;  // rotation and scale
  Vector3 InverseTransformVector(const Vector3& vector) const;

  // Set by every change of this transform's placement or hierarchy; cleared by its readers.
  bool HasChanged() const { return m_hasChanged; }
  void SetHasChanged(bool changed) { m_hasChanged = changed; }

 protected:
  // For subclasses that keep placement of their own (layout rectangles): just before the parent
  // changes (still under the old one), and after it changed.
  virtual void OnBeforeParentChanged() {}
  virtual void OnParentChanged() {}

 private:
  friend class GameObject;
  friend class Object;

  void MarkDirty();
  // Unlinks from the parent's children or from the scene's roots.
  void Unlink();
  // A Transform subclass added to the GameObject takes this one's place in the hierarchy.
  void ReplaceWith(Transform* replacement);

  Vector3 m_localPosition = Vector3::Zero();
  Quaternion m_localRotation = Quaternion::Identity();
  Vector3 m_localScale = Vector3::One();
  Transform* m_parent = nullptr;
  std::vector<Transform*> m_children;
  mutable Matrix4x4 m_localToWorld;
  mutable Matrix4x4 m_worldToLocal;
  mutable bool m_dirty = true;          // m_localToWorld is stale; implies every descendant is too
  mutable bool m_inverseDirty = true;   // m_worldToLocal is stale
  bool m_hasChanged = true;
};

}  // namespace engine
