/*
 * Stores a graphic's geometry as parallel per-vertex buffers plus one flat index list, so the same
 * position in each vertex buffer describes the same vertex. Appending and clearing keep the
 * buffers in step, and the vertex count is read from the positions alone. Vertices have to be
 * added before the triangles that name them.
 */
#include "engine/ui/UIMesh.h"

#include "engine/core/Exceptions.h"

namespace engine {

void UIMesh::Clear() {
  m_positions.clear();
  m_colors.clear();
  m_uv0.clear();
  m_uv1.clear();
  m_normals.clear();
  m_tangents.clear();
  m_indices.clear();
}

void UIMesh::AddVert(const Vector3& position, const Color32& color, const Vector2& uv0, const Vector2& uv1) {
  AddVert(UIVertex{position, color, uv0, uv1});
}

void UIMesh::AddVert(const UIVertex& vertex) {
  m_positions.push_back(vertex.position);
  m_colors.push_back(vertex.color);
  m_uv0.push_back(vertex.uv0);
  m_uv1.push_back(vertex.uv1);
  m_normals.push_back(vertex.normal);
  m_tangents.push_back(vertex.tangent);
}

// The check covers all three indices before the first is stored, so a rejected triangle adds
// nothing and the list length stays a multiple of three.
void UIMesh::AddTriangle(int a, int b, int c) {
  for (int i : {a, b, c}) {
    if (i < 0 || i >= VertexCount()) {
      throw ArgumentOutOfRangeException("A triangle index names no vertex of the mesh.", "index");
    }
  }
  m_indices.push_back(a);
  m_indices.push_back(b);
  m_indices.push_back(c);
}

// The start is taken before the corners are appended: in a mesh of 8 vertices the quad becomes 8
// to 11, with triangles (8, 9, 10) and (10, 11, 8).
void UIMesh::AddQuad(const UIVertex (&corners)[4]) {
  const int start = VertexCount();
  for (const UIVertex& v : corners) AddVert(v);
  AddTriangle(start, start + 1, start + 2);
  AddTriangle(start + 2, start + 3, start);
}

void UIMesh::CheckIndex(int index) const {
  if (index < 0 || index >= VertexCount()) throw IndexOutOfRangeException();
}

UIVertex UIMesh::GetVert(int index) const {
  CheckIndex(index);
  const auto i = static_cast<std::size_t>(index);
  return {m_positions[i], m_colors[i], m_uv0[i], m_uv1[i], m_normals[i], m_tangents[i]};
}

void UIMesh::SetVert(int index, const UIVertex& vertex) {
  CheckIndex(index);
  const auto i = static_cast<std::size_t>(index);
  m_positions[i] = vertex.position;
  m_colors[i] = vertex.color;
  m_uv0[i] = vertex.uv0;
  m_uv1[i] = vertex.uv1;
  m_normals[i] = vertex.normal;
  m_tangents[i] = vertex.tangent;
}

}  // namespace engine
