#include "engine/render/MeshFilter.h"

namespace engine {

// A clone shares the mesh; it makes its own copy on its own first GetMesh().
MeshFilter::MeshFilter(const MeshFilter& other) : Component(other), m_mesh(other.m_mesh) {}

void MeshFilter::SetSharedMesh(Mesh* mesh) {
  if (m_mesh.Get() == mesh) return;
  DropOwnMesh();
  m_mesh = mesh;
}

Ref<Mesh> MeshFilter::GetMesh() {
  if (m_own && m_mesh) return m_mesh;
  Mesh* copy = nullptr;
  if (Mesh* shared = m_mesh.Get()) {
    copy = Object::New<Mesh>(*shared);
    copy->SetName(shared->GetName() + " Instance");
  } else {
    copy = Object::New<Mesh>();
  }
  m_mesh = copy;
  m_own = true;
  return m_mesh;
}

void MeshFilter::DropOwnMesh() {
  if (m_own) Object::Destroy(m_mesh.Get());
  m_own = false;
}

void MeshFilter::OnDestroy() { DropOwnMesh(); }

}  // namespace engine
