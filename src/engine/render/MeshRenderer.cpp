/*
 * Looks up the MeshFilter on each call instead of caching it, and reads the shared mesh because
 * GetMesh() would create a copy.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/GameObject.h"
#include "engine/render/MeshFilter.h"

namespace engine {

MeshFilter* MeshRenderer::GetMeshFilter() const { return GetComponent<MeshFilter>(); }

Bounds MeshRenderer::GetLocalBounds() const {
  const MeshFilter* filter = GetMeshFilter();
  if (filter == nullptr) return {};
  const Mesh* mesh = filter->GetSharedMesh().Get();
  return mesh != nullptr ? mesh->GetBounds() : Bounds();
}

}  // namespace engine
