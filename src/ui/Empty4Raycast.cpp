/*
 * Registers the component under its class, with no fields of its own.
 */
#include "ui/Empty4Raycast.h"

#include "engine/core/ComponentRegistry.h"

namespace kx {

void Empty4Raycast::Register() { engine::ComponentRegistry::Register<Empty4Raycast>(); }

}  // namespace kx
