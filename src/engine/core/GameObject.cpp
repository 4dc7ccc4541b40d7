/*
 * Builds, searches, activates, clones and tears down the tree of scene objects. Ownership of
 * objects and components passes to ObjectTable, so the lists and links here hold plain pointers. A
 * new component gets its owner, sequence and frame before it is handed over, and life-cycle calls
 * come last. The effective active flag is cached per object; SetActive and CloneHierarchy rely on
 * RefreshActiveInHierarchy to recompute it down the subtree and run the resulting calls. Those
 * calls can change the lists being walked, so the loops around them use copies or search afresh.
 */
#include "engine/core/GameObject.h"

#include <algorithm>
#include <functional>
#include <typeinfo>

#include "engine/core/ComponentLifecycle.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTable.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// Empty parts are dropped: "/a//b/" gives "a" and "b", while "" and "/" give nothing. The parts
// are views into path, so they are valid only while its text lives.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool IsFindable(const GameObject* go) { return Object::IsAlive(go) && go->IsActiveInHierarchy(); }

// Matches parts[i] onwards below go and backtracks: for "a/b/c" with two children named "b", the
// second is tried when the first has no findable "c".
GameObject* Descend(GameObject* go, const std::vector<std::string_view>& parts, std::size_t i) {
  if (i == parts.size()) return go;
  for (Transform* child : go->GetTransform()->GetChildren()) {
    GameObject* c = child->GetGameObject();
    if (IsFindable(c) && c->GetName() == parts[i]) {
      if (GameObject* found = Descend(c, parts, i + 1)) return found;
    }
  }
  return nullptr;
}

}  // namespace

GameObject* GameObject::VisitActive(const std::function<bool(GameObject*)>& match, bool rootsOnly) {
  std::function<GameObject*(GameObject*)> visit = [&](GameObject* go) -> GameObject* {
    // An inactive object ends the descent here, which hides its whole subtree.
    if (!IsFindable(go)) return nullptr;
    if (match(go)) return go;
    if (rootsOnly) return nullptr;
    for (Transform* child : go->GetTransform()->GetChildren()) {
      if (GameObject* found = visit(child->GetGameObject())) return found;
    }
    return nullptr;
  };
  for (int handle : SceneManager::AllSceneHandles()) {
    const std::vector<GameObject*>* roots = SceneManager::Roots(handle);
    if (roots == nullptr) continue;
    // The copy keeps this loop valid if the scene's root list changes during the visit.
    const std::vector<GameObject*> snapshot = *roots;
    for (GameObject* root : snapshot) {
      if (GameObject* found = visit(root)) return found;
    }
  }
  return nullptr;
}

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::NewOwned(std::string name) {
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<GameObject> owned(new GameObject(std::move(name)));
  GameObject* go = owned.get();
  ObjectTable::TakeOwnership(go, std::move(owned));
  return go;
}

void GameObject::InstallTransform(std::unique_ptr<Transform> transform) {
  Transform* t = transform.get();
  t->m_gameObject = this;
  t->m_sequence = ComponentLifecycle::NextSequence();
  t->m_addedFrame = Time::FrameCount();
  ObjectTable::TakeOwnership(t, std::move(transform));
  m_transform = t;
  // The front position is an invariant: CloneHierarchy takes the first component's clone to be the
  // Transform.
  m_components.insert(m_components.begin(), t);
}

GameObject* GameObject::Create(std::string name) {
  GameObject* go = NewOwned(std::move(name));
  go->InstallTransform(std::make_unique<Transform>());
  SceneManager::AddRoot(SceneManager::CreationSceneHandle(), go);
  return go;
}

Component* GameObject::AddComponent(std::string_view className) {
  std::unique_ptr<Component> c = ComponentRegistry::Create(className);
  if (c == nullptr) {
    Log::Warning("AddComponent: unknown component class '" + std::string(className) + "'", this);
    return nullptr;
  }
  return AddComponent(std::move(c));
}

// Null gives null. When the component is refused or an exception is thrown before the handover,
// the unique_ptr still owns it and deletes it.
Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (component == nullptr) return nullptr;
  if (!IsAlive(this)) {
    throw NullReferenceException("The object of type 'GameObject' has been destroyed but you are still trying to access it.");
  }
  if (component->m_gameObject != nullptr) {
    throw InvalidOperationException("The component already belongs to a GameObject.");
  }
  Component* raw = component.get();
  if (auto* t = dynamic_cast<Transform*>(raw)) {
    // Only a plain Transform gives way, and only to a subclass of it.
    if (typeid(*m_transform) != typeid(Transform) || typeid(*t) == typeid(Transform)) {
      Log::Warning("Can't add component '" + std::string(raw->GetClassName()) + "' to " + GetName() +
                       " because such a component is already added to the game object!",
                   this);
      return nullptr;
    }
    ObjectTable::BusyGuard guard;
    Transform* old = m_transform;
    t->m_gameObject = this;
    t->m_sequence = ComponentLifecycle::NextSequence();
    t->m_addedFrame = Time::FrameCount();
    ObjectTable::TakeOwnership(t, std::move(component));
    // Runs before the teardown of old, while its placement and links can still be handed on. No
    // line here writes m_transform or m_components, so that swap is left to ReplaceWith as well.
    old->ReplaceWith(t);
    ObjectTable::Teardown(old);
    if (m_activeInHierarchy) ComponentLifecycle::Activate(t);
    return t;
  }
  raw->m_gameObject = this;
  raw->m_sequence = ComponentLifecycle::NextSequence();
  raw->m_addedFrame = Time::FrameCount();
  ObjectTable::TakeOwnership(raw, std::move(component));
  m_components.push_back(raw);
  ComponentLifecycle::Register(raw);
  // The component is listed and registered by now, so code run by its activation can already find
  // it. On an inactive object it waits until RefreshActiveInHierarchy switches the object on.
  if (m_activeInHierarchy) {
    ObjectTable::BusyGuard guard;
    ComponentLifecycle::Activate(raw);
  }
  return raw;
}

// Compares the exact class name, so a base class name does not find a subclass; the template
// version does, through dynamic_cast.
Component* GameObject::GetComponent(std::string_view className) const {
  for (Component* c : m_components) {
    if (c->GetClassName() == className) return c;
  }
  return nullptr;
}

GameObject* GameObject::GetParentObject() const {
  return m_transform != nullptr && m_transform->m_parent != nullptr ? m_transform->m_parent->m_gameObject
                                                                     : nullptr;
}

std::vector<GameObject*> GameObject::CollectHierarchy(bool includeInactive) const {
  std::vector<GameObject*> out;
  std::function<void(const GameObject*)> visit = [&](const GameObject* go) {
    // Without includeInactive, an inactive starting object gives an empty list, even if objects
    // below it have their own flag on.
    if (!includeInactive && !go->m_activeInHierarchy) return;
    out.push_back(const_cast<GameObject*>(go));
    for (Transform* child : go->m_transform->m_children) visit(child->m_gameObject);
  };
  visit(this);
  return out;
}

void GameObject::SetActive(bool active) {
  if (m_activeSelf == active) return;
  m_activeSelf = active;
  // Below an inactive parent only m_activeSelf changes: the refresh finds the same effective state
  // and makes no calls.
  RefreshActiveInHierarchy();
}

void GameObject::RefreshActiveInHierarchy() {
  // First every flag of the subtree, then the calls (parent before children), so a component's
  // OnEnable/OnDisable sees the final state of the whole subtree.
  std::vector<GameObject*> changed;
  std::function<void(GameObject*, bool)> collect = [&](GameObject* go, bool parentActive) {
    // Take A over B over C, with only B switched off. SetActive(false) on A changes A, then stops
    // at B, whose flag is already false; C was false because of B.
    const bool now = go->m_activeSelf && parentActive;
    if (now == go->m_activeInHierarchy) return;  // nothing below changes either
    go->m_activeInHierarchy = now;
    changed.push_back(go);
    for (Transform* child : go->m_transform->m_children) collect(child->m_gameObject, now);
  };
  const GameObject* parent = GetParentObject();
  collect(this, parent == nullptr || parent->m_activeInHierarchy);
  if (changed.empty()) return;

  ObjectTable::BusyGuard guard;
  // One value serves the whole list: switching a subtree on can only turn flags from false to
  // true, and switching it off only the reverse.
  const bool nowActive = m_activeInHierarchy;
  for (GameObject* go : changed) {
    // A copy, because a call may add or remove components. One added meanwhile is activated by
    // AddComponent itself, since the flag is already set.
    const std::vector<Component*> components = go->m_components;
    for (Component* c : components) {
      // A call may have flipped the object back or moved the component's object away.
      if (go->m_activeInHierarchy != nowActive || c->m_gameObject != go) continue;
      if (nowActive) {
        ComponentLifecycle::Activate(c);
      } else {
        ComponentLifecycle::Deactivate(c, true);
      }
    }
  }
}

Scene GameObject::GetScene() const {
  // Only a root's m_sceneHandle counts, so the lookup climbs to the root first. A handle without a
  // root list gives an empty Scene.
  const Transform* root = m_transform != nullptr ? m_transform->GetRoot() : nullptr;
  if (root == nullptr || SceneManager::Roots(root->m_gameObject->m_sceneHandle) == nullptr) return Scene();
  return Scene::FromHandle(root->m_gameObject->m_sceneHandle);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  // The slash only limits the first name to root objects; SplitPath drops it, so "/a/b" still
  // yields "a" and "b".
  const bool fromRoot = !nameOrPath.empty() && nameOrPath.front() == '/';
  const std::vector<std::string_view> parts = SplitPath(nameOrPath);
  if (parts.empty()) return nullptr;
  GameObject* result = nullptr;
  VisitActive(
      [&](GameObject* go) {
        if (go->GetName() != parts[0]) return false;
        // VisitActive returns the object matching the first name, so the end of the path is kept
        // in result. A failed descent returns false, and the search goes on to the next object of
        // that name.
        result = Descend(go, parts, 1);
        return result != nullptr;
      },
      fromRoot);
  return result;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  return VisitActive([&](GameObject* go) { return go->CompareTag(tag); }, false);
}

void GameObject::DestroyNow() {
  ObjectTable::BusyGuard guard;
  // Children first, each completely; then this object's components in order, the Transform last.
  const std::vector<Transform*> children = m_transform->m_children;
  for (Transform* child : children) ObjectTable::Teardown(child->m_gameObject);
  for (;;) {
    // Searches from the start after each teardown, because the calls it runs may change
    // m_components. Components in any other destroy state are passed over, so one already being
    // torn down is not started again.
    auto it = std::find_if(m_components.begin(), m_components.end(), [this](Component* c) {
      return c != m_transform && (c->m_destroyState == DestroyState::Alive ||
                                  c->m_destroyState == DestroyState::Requested);
    });
    if (it == m_components.end()) break;
    ObjectTable::Teardown(*it);
  }
  ObjectTable::Teardown(m_transform);
  m_transform->Unlink();
  m_components.clear();
}

// Works in passes: clone all components, build and link the objects, place the root, remap
// references, then activate.
GameObject* GameObject::CloneHierarchy(const GameObject& source, Transform* parent, ObjectRemap& remap) {
  // Every component is cloned before any object exists, so one that cannot be cloned fails the
  // whole call without leaving half a hierarchy behind.
  struct Node {
    const GameObject* source;
    std::vector<std::unique_ptr<Component>> clones;  // [0] is the Transform
    std::vector<const Component*> originals;
    // Index into nodes, or -1 for the root; a pointer would break when the vector grows.
    int parent;
  };
  std::vector<Node> nodes;
  std::function<void(const GameObject*, int)> collect = [&](const GameObject* go, int parentIndex) {
    Node node{go, {}, {}, parentIndex};
    for (const Component* c : go->m_components) {
      // The Transform is taken whatever its state, which keeps clones[0] a Transform.
      if (c != go->m_transform && c->IsDestroyed()) continue;
      node.clones.push_back(c->CloneComponent());
      node.originals.push_back(c);
    }
    // Added before its children, so a parent has the lower index and is already in made when a
    // child is linked. For A with children B and C, and D under B, the order is A, B, D, C with
    // parents -1, 0, 1, 0.
    nodes.push_back(std::move(node));
    const int self = static_cast<int>(nodes.size()) - 1;
    for (const Transform* child : go->m_transform->m_children) {
      if (IsAlive(child->m_gameObject)) collect(child->m_gameObject, self);
    }
  };
  collect(&source, -1);

  ObjectTable::BusyGuard guard;
  std::vector<GameObject*> made;
  std::vector<Component*> cloned;
  for (Node& node : nodes) {
    GameObject* go = NewOwned(node.source->GetName());
    go->m_layer = node.source->m_layer;
    go->m_tag = node.source->m_tag;
    go->m_activeSelf = node.source->m_activeSelf;
    // The member starts as true; left so, the final refresh would see no change for an active
    // clone and skip its activation.
    go->m_activeInHierarchy = false;  // switched on below, once the whole clone is in place
    remap.Add(node.source, go);
    std::unique_ptr<Transform> transform(static_cast<Transform*>(node.clones[0].release()));
    go->InstallTransform(std::move(transform));
    remap.Add(node.originals[0], go->m_transform);
    for (std::size_t i = 1; i < node.clones.size(); ++i) {
      Component* c = node.clones[i].get();
      c->m_gameObject = go;
      c->m_sequence = ComponentLifecycle::NextSequence();
      c->m_addedFrame = Time::FrameCount();
      ObjectTable::TakeOwnership(c, std::move(node.clones[i]));
      go->m_components.push_back(c);
      ComponentLifecycle::Register(c);
      remap.Add(node.originals[i], c);
      // Transforms are entered in remap but not here, so the remapping loop below does not visit
      // them.
      cloned.push_back(c);
    }
    if (node.parent >= 0) {
      Transform* p = made[static_cast<std::size_t>(node.parent)]->m_transform;
      go->m_transform->m_parent = p;
      p->m_children.push_back(go->m_transform);
    }
    made.push_back(go);
  }

  GameObject* root = made.front();
  root->SetName(source.GetName() + "(Clone)");
  Transform* rootTransform = root->m_transform;
  if (parent != nullptr) {
    rootTransform->m_parent = parent;
    parent->m_children.push_back(rootTransform);
  } else {
    // A root clone of a child takes the original's world placement.
    rootTransform->m_localPosition = source.m_transform->GetPosition();
    // Without a parent, local and world values coincide: a source at x 2 under an unrotated,
    // unscaled parent at x 10 gives a clone at x 12. Under a given parent the cloned local values
    // stay as they are.
    rootTransform->m_localRotation = source.m_transform->GetRotation();
    SceneManager::AddRoot(SceneManager::CreationSceneHandle(), root);
  }
  // Needed because the parent link and placement were written straight to the fields.
  rootTransform->MarkDirty();

  // Starts only when every clone is in remap, since a component may refer to an object built after
  // it. It also precedes activation, so Awake and OnEnable see the remapped references.
  for (Component* c : cloned) {
    ComponentLifecycle::Call(c, [&] {
      c->RemapReferences(remap);
      ComponentRegistry::RemapFields(*c, remap);
    });
  }
  // If the clone's own flag is off or its parent is inactive, nothing changes here and no
  // component is activated yet.
  root->RefreshActiveInHierarchy();
  return root;
}

}  // namespace engine
