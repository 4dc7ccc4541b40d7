#pragma once
// Registers the rendering, camera and physics components (with the fields templates and scenes set
// by name) with the component registry.

namespace engine {

void RegisterRenderComponents();

}  // namespace engine
