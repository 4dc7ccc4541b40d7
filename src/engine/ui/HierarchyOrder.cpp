/*
 * Compares two objects by their chains of transforms from the root down: the first level where the
 * chains differ decides.
 */
#include "engine/ui/HierarchyOrder.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// The chain of transforms from the scene root down to the object.
void ChainOf(const GameObject* go, std::vector<const Transform*>& chain) {
  chain.clear();
  for (const Transform* t = go->GetTransform(); t != nullptr; t = t->GetParent()) chain.push_back(t);
  std::reverse(chain.begin(), chain.end());
}

// The scene's place among the loaded scenes (DontDestroyOnLoad last).
int SceneRank(const GameObject* go) {
  const Scene scene = go->GetScene();
  const int count = SceneManager::SceneCount();
  for (int i = 0; i < count; ++i) {
    if (SceneManager::GetSceneAt(i) == scene) return i;
  }
  return count;
}

}  // namespace

int CompareHierarchyOrder(const GameObject* a, const GameObject* b) {
  if (a == b) return 0;
  // The buffers keep their capacity between calls, so a sort need not allocate for each
  // comparison, and each thread has its own pair.
  thread_local std::vector<const Transform*> ca, cb;
  ChainOf(a, ca);
  ChainOf(b, cb);
  const std::size_t n = std::min(ca.size(), cb.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (ca[i] == cb[i]) continue;
    // Different roots may lie in different scenes, where sibling indices cannot be compared, so
    // the scene decides first.
    if (i == 0) {
      const int sa = SceneRank(a), sb = SceneRank(b);
      if (sa != sb) return sa - sb;
    }
    return ca[i]->GetSiblingIndex() - cb[i]->GetSiblingIndex();
  }
  // One chain is the start of the other: lengths 2 and 4 give -1, the ancestor first.
  return ca.size() < cb.size() ? -1 : (ca.size() > cb.size() ? 1 : 0);
}

}  // namespace engine
