#pragma once
// A GameObject: a named node of the scene hierarchy with a Transform (always its first component,
// never removable), more components, an active flag, a layer and a tag.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/assets/Scene.h"

namespace engine {

class Transform;

class GameObject final : public Object {
 public:
  ~GameObject() override;

  // A new active root object in the active scene (in the scene being built while a scene loads).
  static GameObject* Create(std::string name);

  // Awake and OnEnable run inside when the object is active in the hierarchy. Adding a Transform
  // subclass replaces the Transform (keeping placement, parent and children); adding a second plain
  // Transform is refused (null, with a warning). Throws NullReferenceException on a destroyed object.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::string_view className);  // via the registry; null if unknown
  Component* AddComponent(std::unique_ptr<Component> component);

  // A component handed to Destroy is still found until it is torn down at the end of the frame
  // (so OnDisable/OnDestroy of its neighbours can reach it); one torn down is gone.
  template <class T>
  T* GetComponent() const {
    for (Component* c : m_components) {
      if (T* t = dynamic_cast<T*>(c)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (Component* c : m_components) {
      if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
    }
    return out;
  }
  Component* GetComponent(std::string_view className) const;  // by GetClassName()
  // This object first, then its children depth-first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    std::vector<T*> all = GetComponentsInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (GameObject* go : CollectHierarchy(includeInactive)) {
      for (T* t : go->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }
  // This object, then its ancestors.
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* go = this; go != nullptr; go = go->GetParentObject()) {
      if (T* t = go->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  // Every component not yet torn down, Transform first.
  const std::vector<Component*>& GetAllComponents() const { return m_components; }

  Transform* GetTransform() const { return m_transform; }

  // Propagates to the children: components of objects whose active-in-hierarchy state changes get
  // Awake (the first time), OnEnable or OnDisable, parent before children; deactivation stops their
  // tasks.
  void SetActive(bool active);
  bool IsActiveSelf() const { return m_activeSelf; }
  bool IsActiveInHierarchy() const { return m_activeInHierarchy; }

  int GetLayer() const { return m_layer; }
  void SetLayer(int layer) { m_layer = layer; }
  const std::string& GetTag() const { return m_tag; }
  void SetTag(std::string tag) { m_tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return m_tag == tag; }

  Scene GetScene() const;

  // Active objects only. "a/b/c" is a path: an object named "a" anywhere ("/a" for a root), then its
  // children "b" and "c". Scenes in load order, roots in order, depth-first.
  static GameObject* Find(std::string_view nameOrPath);
  static GameObject* FindWithTag(std::string_view tag);  // first active object with the tag

 protected:
  void DestroyNow() override;

 private:
  friend class Object;
  friend class Component;
  friend class Transform;
  friend class Engine;
  friend class SceneManager;
  friend class ComponentLifecycle;

  explicit GameObject(std::string name);

  GameObject* GetParentObject() const;
  // Depth-first over active objects, roots of every scene in order (only the roots when asked).
  static GameObject* VisitActive(const std::function<bool(GameObject*)>& match, bool rootsOnly);
  // Instantiate: deep clone with components; the root is named "<name>(Clone)".
  static GameObject* CloneHierarchy(const GameObject& source, Transform* parent, ObjectRemap& remap);
  static GameObject* NewOwned(std::string name);  // no transform, no scene yet
  void InstallTransform(std::unique_ptr<Transform> transform);
  std::vector<GameObject*> CollectHierarchy(bool includeInactive) const;
  // Recomputes active-in-hierarchy for this subtree and runs the resulting life-cycle calls.
  void RefreshActiveInHierarchy();

  Transform* m_transform = nullptr;
  std::vector<Component*> m_components;  // Transform first; owned by the object table
  int m_sceneHandle = 0;                 // roots only; children take their root's scene
  int m_layer = 0;
  std::string m_tag = "Untagged";
  bool m_activeSelf = true;
  bool m_activeInHierarchy = true;
};

template <class T>
T* Component::GetComponent() const {
  return m_gameObject != nullptr ? m_gameObject->GetComponent<T>() : nullptr;
}

}  // namespace engine
