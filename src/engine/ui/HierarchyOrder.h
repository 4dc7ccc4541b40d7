#pragma once
// The order in which a depth-first walk of the scenes meets two objects (scenes in load order,
// roots by their order, children by their sibling index): the order interface elements are drawn
// in, the later one in front.

namespace engine {

class GameObject;

// Negative when a comes first, positive when b does, 0 for the same object; an ancestor comes
// before its descendants.
int CompareHierarchyOrder(const GameObject* a, const GameObject* b);

}  // namespace engine
