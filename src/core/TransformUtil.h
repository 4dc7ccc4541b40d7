#pragma once
// Small transform chores: reset, find a descendant by name, switch ranges of children, and the
// slash-separated path of a node below a root. Main thread only. A null transform where one is
// needed throws ArgumentNullException.

#include <string>
#include <string_view>

#include "engine/core/Transform.h"

namespace kx {

class TransformUtil {
 public:
  // Local position zero, rotation identity, scale one.
  static void ResetPRS(engine::Transform* trans);
  // Depth first, a node before its children, children in order; `trans` itself included. Exact
  // name match; null when nothing matches.
  static engine::Transform* Search(engine::Transform* trans, std::string_view name);
  // Child i active exactly when startIndex <= i < min(child count, startIndex + length).
  static void SetChildActive(engine::Transform* trans, int startIndex, int length);
  // Child i active exactly when i >= startIndex.
  static void SetChildActive(engine::Transform* trans, int startIndex);
  // The names from below `root` (or below the topmost object) down to `node`, joined by '/'; the
  // topmost object and `root` are never part of it.
  static std::string GetTransformPath(const engine::Transform* root, const engine::Transform* node);
};

}  // namespace kx
