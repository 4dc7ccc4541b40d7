#pragma once
// Holds the mesh a MeshRenderer on the same object draws. Like materials, GetMesh() gives the filter
// its own copy of a shared mesh on first read (kept and destroyed with the filter), while
// GetSharedMesh() reads the mesh as given.

#include "engine/core/Component.h"
#include "engine/render/Mesh.h"
#include "engine/core/Ref.h"

namespace engine {

class MeshFilter : public Component {
  KX_COMPONENT(MeshFilter)

  MeshFilter() = default;
  MeshFilter(const MeshFilter& other);

  Ref<Mesh> GetSharedMesh() const { return m_mesh; }
  void SetSharedMesh(Mesh* mesh);
  // The filter's own mesh: a copy of the shared one made on first read, or a new empty mesh when
  // there is none.
  Ref<Mesh> GetMesh();
  void SetMesh(Mesh* mesh) { SetSharedMesh(mesh); }
  bool HasOwnMesh() const { return m_own && m_mesh; }

  void OnDestroy() override;
  void RemapReferences(const ObjectRemap& remap) override { remap.Apply(m_mesh); }

 private:
  void DropOwnMesh();

  Ref<Mesh> m_mesh;
  bool m_own = false;
};

}  // namespace engine
