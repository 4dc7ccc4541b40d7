#pragma once
// The buffers and the scene object behind the world's batched interface meshes (overhead bars,
// damage numbers): one object on the UI layer with a dynamic mesh drawn by the sprite shader over
// an atlas, quads that own four vertices each, and the arrays kept on this side so a frame writes
// them in place and uploads them once.
//
// Quad q owns vertices 4q .. 4q+3 (bottom right, bottom left, top left, top right) and indices
// 6q .. 6q+5 (4q, 4q+1, 4q+2, 4q+2, 4q+3, 4q). Offsets (`m_pos`) hold each vertex's place from
// its owner's anchor, apart from the displayed vertices.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"

namespace kx {

class QuadMesh {
 public:
  static constexpr int Layer_UI = 5;

  QuadMesh() = default;
  virtual ~QuadMesh() = default;
  QuadMesh(const QuadMesh&) = delete;
  QuadMesh& operator=(const QuadMesh&) = delete;

  const std::vector<engine::Vector3>& GetVertices() const { return m_vertices; }
  const std::vector<engine::Vector2>& GetUV() const { return m_uv; }
  const std::vector<int>& GetTriangles() const { return m_triangles; }
  const std::vector<engine::Color>& GetColors() const { return m_colors; }
  const std::vector<engine::Vector3>& GetOffsets() const { return m_pos; }
  engine::GameObject* GetMeshObject() const { return m_meshObject.Get(); }
  engine::Mesh* GetMesh() const { return m_mesh.Get(); }
  engine::MeshRenderer* GetMeshRenderer() const { return m_meshRenderer.Get(); }

 protected:
  // The object named `name` with `quads` quads, under `parent` (keeping its world placement) when
  // there is one; the UI scale is read now.
  void MakeMeshObject(const std::string& name, std::size_t quads, engine::Texture2D* texture, int sortingOrder,
                      engine::Transform* parent);
  // Every array made again for `quads` quads: vertices, texture coordinates and offsets zero,
  // colours white, the indices of each quad; all of it handed to the mesh.
  void AllocateQuads(std::size_t quads);
  // Hides `count` quads from `firstQuad` on: their vertices and texture coordinates go to zero.
  void ClearQuads(std::size_t firstQuad, std::size_t count);
  // Hands the displayed vertices, texture coordinates and colours to the mesh.
  void Upload();
  // Empties the arrays and destroys the object.
  void Release();

  engine::Ref<engine::GameObject> m_meshObject;
  engine::Ref<engine::Transform> m_transform;
  engine::Ref<engine::MeshFilter> m_meshFilter;
  engine::Ref<engine::MeshRenderer> m_meshRenderer;
  engine::Ref<engine::Mesh> m_mesh;
  std::vector<engine::Vector3> m_vertices;
  std::vector<engine::Vector2> m_uv;
  std::vector<int> m_triangles;
  std::vector<engine::Color> m_colors;
  std::vector<engine::Vector3> m_pos;
  engine::Vector3 m_uiScale;
};

}  // namespace kx
