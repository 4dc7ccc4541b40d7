#pragma once
// A renderer of a mesh deformed by bones. Headless, nothing is skinned: the mesh, the bone list and
// the local bounds are kept for whoever reads them.

#include <vector>

#include "engine/render/Mesh.h"
#include "engine/core/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/core/Transform.h"

namespace engine {

class SkinnedMeshRenderer : public Renderer {
  KX_COMPONENT(SkinnedMeshRenderer)

  Ref<Mesh> GetSharedMesh() const { return m_mesh; }
  void SetSharedMesh(Mesh* mesh) { m_mesh = mesh; }
  const std::vector<Ref<Transform>>& GetBones() const { return m_bones; }
  void SetBones(std::vector<Ref<Transform>> bones) { m_bones = std::move(bones); }
  Ref<Transform> GetRootBone() const { return m_rootBone; }
  void SetRootBone(Transform* bone) { m_rootBone = bone; }
  bool GetUpdateWhenOffscreen() const { return m_updateWhenOffscreen; }
  void SetUpdateWhenOffscreen(bool value) { m_updateWhenOffscreen = value; }

  // The set local bounds, or the mesh's until they are set.
  Bounds GetLocalBounds() const override;
  void SetLocalBounds(const Bounds& bounds) {
    m_localBounds = bounds;
    m_localBoundsSet = true;
  }

  void RemapReferences(const ObjectRemap& remap) override;

 private:
  Ref<Mesh> m_mesh;
  std::vector<Ref<Transform>> m_bones;
  Ref<Transform> m_rootBone;
  bool m_updateWhenOffscreen = false;
  Bounds m_localBounds;
  bool m_localBoundsSet = false;
};

}  // namespace engine
