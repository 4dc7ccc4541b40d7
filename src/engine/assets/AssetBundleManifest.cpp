/*
 * Answers dependency queries from a list of bundles and an index from name to list position. The
 * constructor fills both, and Find goes through the index to hand the queries a pointer into the
 * list. The queries return copies, so callers never hold that pointer.
 */
#include "engine/assets/AssetBundleManifest.h"

#include <set>

namespace engine {

AssetBundleManifest::AssetBundleManifest(std::vector<std::pair<std::string, std::vector<std::string>>> bundles)
    : m_bundles(std::move(bundles)) {
  for (std::size_t i = 0; i < m_bundles.size(); ++i) m_index.emplace(m_bundles[i].first, i);  // first wins
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  names.reserve(m_bundles.size());
  for (const auto& [name, deps] : m_bundles) names.push_back(name);
  return names;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
  const std::vector<std::string>* deps = Find(bundle);
  return deps != nullptr ? *deps : std::vector<std::string>{};
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
  std::vector<std::string> out;
  // Seeding with the bundle itself means a cycle leading back to it is skipped like a repeat.
  std::set<std::string, std::less<>> seen{std::string(bundle)};
  // Explicit stack: a long chain of dependencies must not run the call stack out.
  struct Frame {
    const std::vector<std::string>* deps;
    std::size_t next;
    std::string name;  // emitted when its dependencies are done
  };
  std::vector<Frame> stack;
  if (const std::vector<std::string>* root = Find(bundle)) stack.push_back({root, 0, {}});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.deps->size()) {
      // The root frame has an empty name, which keeps the requested bundle out of its own result.
      if (!top.name.empty()) out.push_back(std::move(top.name));
      stack.pop_back();
      continue;
    }
    const std::string& dep = (*top.deps)[top.next++];
    // With A needing B and C, and B needing C, C is emitted under B, then B; A's own C is skipped
    // here, giving C, B.
    if (!seen.insert(dep).second) continue;
    static const std::vector<std::string> kNone;
    const std::vector<std::string>* sub = Find(dep);
    // The push may move the frames, so `top` must not be used after it; `dep` refers into
    // m_bundles and stays valid.
    stack.push_back({sub != nullptr ? sub : &kNone, 0, dep});
  }
  return out;
}

const std::vector<std::string>* AssetBundleManifest::Find(std::string_view bundle) const {
  auto it = m_index.find(bundle);
  return it != m_index.end() ? &m_bundles[it->second].second : nullptr;
}

}  // namespace engine
