/*
 * Reports local bounds, preferring explicitly set ones over the mesh's and falling back to default
 * bounds without a mesh, and remaps object references, the base class's first.
 */
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {

Bounds SkinnedMeshRenderer::GetLocalBounds() const {
  if (m_localBoundsSet) return m_localBounds;
  const Mesh* mesh = m_mesh.Get();
  return mesh != nullptr ? mesh->GetBounds() : Bounds();
}

void SkinnedMeshRenderer::RemapReferences(const ObjectRemap& remap) {
  Renderer::RemapReferences(remap);
  remap.Apply(m_mesh);
  remap.Apply(m_rootBone);
  for (Ref<Transform>& bone : m_bones) remap.Apply(bone);
}

}  // namespace engine
