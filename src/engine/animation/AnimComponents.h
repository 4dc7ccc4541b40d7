#pragma once
// Registers the animation and particle components (with the fields templates and scenes set by name)
// with the component registry, and the clip and controller asset classes with the data assets, so
// bundles load them by class name.

namespace engine {

void RegisterAnimComponents();

}  // namespace engine
