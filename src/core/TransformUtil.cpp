/*
 * Works on the transform hierarchy: resets local values, walks down to find a name, switches
 * direct children on or off, and walks up to build a path. Search and GetTransformPath share
 * NameOf, so both see the same name for a node. Each public method checks its required transform
 * before touching anything.
 */
#include "core/TransformUtil.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/math/Quaternion.h"

namespace kx {

namespace {

void Require(const engine::Transform* trans, const char* name) {
  if (trans == nullptr) throw ArgumentNullException(name);
}

// A transform is named by its object.
const std::string& NameOf(const engine::Transform* t) {
  return t->GetGameObject() != nullptr ? t->GetGameObject()->GetName() : t->GetName();
}

void SetActive(engine::Transform* child, bool active) { child->GetGameObject()->SetActive(active); }

}  // namespace

void TransformUtil::ResetPRS(engine::Transform* trans) {
  Require(trans, "trans");
  trans->SetLocalPosition(engine::Vector3::Zero());
  trans->SetLocalRotation(engine::Quaternion::Identity());
  trans->SetLocalScale(engine::Vector3::One());
}

engine::Transform* TransformUtil::Search(engine::Transform* trans, std::string_view name) {
  Require(trans, "trans");
  // An explicit stack: hierarchies from content may be deep.
  std::vector<engine::Transform*> stack{trans};
  while (!stack.empty()) {
    engine::Transform* node = stack.back();
    stack.pop_back();
    if (NameOf(node) == name) return node;
    const auto& children = node->GetChildren();
    // Pushed in reverse so the first child is popped first: for children A and B, B goes in, then
    // A, and A's whole subtree is searched before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

void TransformUtil::SetChildActive(engine::Transform* trans, int startIndex, int length) {
  Require(trans, "trans");
  const std::int64_t count = trans->ChildCount();
  // Added in 64 bits, so a huge length cannot overflow. With 4 children, start 1 and length 2, end
  // is 3 and children 1 and 2 become active; a zero or negative length switches them all off.
  const std::int64_t end = std::min<std::int64_t>(count, static_cast<std::int64_t>(startIndex) + length);
  // A copy: switching an object may run scripts that change the children.
  const std::vector<engine::Transform*> children = trans->GetChildren();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(children.size()); ++i) {
    SetActive(children[static_cast<std::size_t>(i)], i >= startIndex && i < end);
  }
}

void TransformUtil::SetChildActive(engine::Transform* trans, int startIndex) {
  Require(trans, "trans");
  // Copied for the same reason as in the ranged overload. A negative startIndex activates every
  // child.
  const std::vector<engine::Transform*> children = trans->GetChildren();
  for (std::size_t i = 0; i < children.size(); ++i) {
    SetActive(children[i], static_cast<std::int64_t>(i) >= startIndex);
  }
}

std::string TransformUtil::GetTransformPath(const engine::Transform* root, const engine::Transform* node) {
  Require(node, "node");
  std::vector<const std::string*> names;
  // Stops at root or at the topmost object, whichever comes first, so a null root or one that is
  // not an ancestor gives the path from below the top. The path is empty when node is root itself
  // or has no parent.
  for (const engine::Transform* at = node; at->GetParent() != nullptr && at != root; at = at->GetParent()) {
    names.push_back(&NameOf(at));
  }
  std::string path;
  // Names were gathered from the node upwards, so they are joined backwards: for A > B > C with
  // root A, the list C, B becomes "B/C".
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += **it;
  }
  return path;
}

}  // namespace kx
