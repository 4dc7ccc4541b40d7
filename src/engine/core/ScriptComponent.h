#pragma once
// Base of the components written for the game rather than built into the engine: the system's own
// components (managers, script behaviours) and the interface widgets derive from it; cameras,
// renderers, animators, canvases and particle systems do not. Script helpers that accept "any
// component" resolve only this kind to its object.

#include "engine/core/Component.h"

namespace engine {

class ScriptComponent : public Component {
 public:
  using Component::Component;
};

// Whether a component is of the game's own kind (null is not).
inline bool IsScriptComponent(const Component* component) {
  return dynamic_cast<const ScriptComponent*>(component) != nullptr;
}

}  // namespace engine
