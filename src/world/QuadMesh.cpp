/*
 * Keeps vertex arrays for a batch of quads on the CPU and hands them to one mesh. MakeMeshObject
 * comes first, as it creates the mesh the other methods feed; after that a frame changes the
 * arrays in place and calls Upload once. The index list is fixed by AllocateQuads, so only
 * positions, texture coordinates and colours travel per frame.
 */
#include "world/QuadMesh.h"

#include <algorithm>

#include "core/UtilManager.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace kx {

using engine::Vector2;
using engine::Vector3;

namespace {

constexpr const char* kSpriteShader = "Sprites/Default";

}  // namespace

void QuadMesh::MakeMeshObject(const std::string& name, std::size_t quads, engine::Texture2D* texture,
                              int sortingOrder, engine::Transform* parent) {
  m_uiScale = UtilManager::GetUIScale();
  engine::GameObject* object = engine::GameObject::Create(name);
  object->SetLayer(Layer_UI);
  m_meshObject = object;
  m_transform = object->GetTransform();
  m_meshFilter = object->AddComponent<engine::MeshFilter>();
  m_mesh = engine::Object::New<engine::Mesh>();
  m_mesh->MarkDynamic();
  m_meshFilter->SetSharedMesh(m_mesh.Get());
  // The mesh must exist by now: AllocateQuads fills the arrays in any case but uploads only to a
  // live mesh.
  AllocateQuads(quads);
  m_meshRenderer = object->AddComponent<engine::MeshRenderer>();
  auto* material = engine::Object::New<engine::Material>(kSpriteShader);
  if (texture != nullptr) material->SetMainTexture(texture);
  m_meshRenderer->SetSharedMaterial(material);
  m_meshRenderer->SetShadowCastingMode(engine::ShadowCastingMode::Off);
  m_meshRenderer->SetReceiveShadows(false);
  m_meshRenderer->SetSortingOrder(sortingOrder);
  if (parent != nullptr) m_transform->SetParent(parent, true);
}

// Quad 2, for example, owns vertices 8 to 11 and writes indices 12 to 17 as 8, 9, 10, 10, 11, 8:
// two triangles sharing the edge from 8 to 10.
void QuadMesh::AllocateQuads(std::size_t quads) {
  m_vertices.assign(quads * 4, Vector3());
  m_uv.assign(quads * 4, Vector2());
  m_pos.assign(quads * 4, Vector3());
  m_colors.assign(quads * 4, engine::Color(1, 1, 1, 1));
  m_triangles.resize(quads * 6);
  for (std::size_t q = 0; q < quads; ++q) {
    const int v = static_cast<int>(q * 4);
    int* t = &m_triangles[q * 6];
    t[0] = v;
    t[1] = v + 1;
    t[2] = v + 2;
    t[3] = v + 2;
    t[4] = v + 3;
    t[5] = v;
  }
  if (engine::Mesh* mesh = m_mesh.Get()) {
    mesh->SetVertices(m_vertices);
    mesh->SetUV(m_uv);
    mesh->SetTriangles(m_triangles);
    mesh->SetColors(m_colors);
  }
}

void QuadMesh::ClearQuads(std::size_t firstQuad, std::size_t count) {
  // Both ends are clamped, the start first so that the subtraction below cannot wrap. With 10
  // quads (40 vertices), clearing 5 from quad 8 gives first 32 and n = min(20, 8) = 8. Four equal
  // vertices enclose no area; colours and offsets stay, and the mesh changes only at the next
  // Upload.
  const std::size_t first = std::min(firstQuad * 4, m_vertices.size());
  const std::size_t n = std::min(count * 4, m_vertices.size() - first);
  std::fill_n(m_vertices.begin() + static_cast<std::ptrdiff_t>(first), n, Vector3());
  std::fill_n(m_uv.begin() + static_cast<std::ptrdiff_t>(first), n, Vector2());
}

// Triangles are left out, so a change to m_triangles reaches the mesh only through AllocateQuads.
void QuadMesh::Upload() {
  engine::Mesh* mesh = m_mesh.Get();
  if (mesh == nullptr) return;
  mesh->SetVertices(m_vertices);
  mesh->SetUV(m_uv);
  mesh->SetColors(m_colors);
}

void QuadMesh::Release() {
  m_vertices.clear();
  m_uv.clear();
  m_triangles.clear();
  m_colors.clear();
  m_pos.clear();
  if (engine::GameObject* object = m_meshObject.Get()) engine::Object::Destroy(object);
  m_meshObject.Reset();
}

}  // namespace kx
