/*
 * Checks mesh arrays as they are set and derives bounds and normals from them. Setters validate
 * before they store, so a rejected array leaves the old data in place. Lengths and indices are
 * compared with the current vertices, so vertices must be set first. SetVertices does not recheck
 * the other arrays, which is why RecalculateNormals tests the indices again before using them.
 */
#include "engine/render/Mesh.h"

#include <string>

#include "engine/core/Exceptions.h"

namespace engine {

// An empty array passes, which is how an attribute is removed. With 4 vertices, lengths 0 and 4
// are accepted and 3 throws.
template <class T>
void Mesh::CheckPerVertex(const std::vector<T>& values, std::string_view what) const {
  if (!values.empty() && values.size() != m_vertices.size()) {
    throw ArgumentException("Mesh." + std::string(what) + " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
  }
}

void Mesh::SetNormals(std::vector<Vector3> normals) {
  CheckPerVertex(normals, "normals");
  m_normals = std::move(normals);
}

void Mesh::SetTangents(std::vector<Vector4> tangents) {
  CheckPerVertex(tangents, "tangents");
  m_tangents = std::move(tangents);
}

void Mesh::SetUV(std::vector<Vector2> uv) {
  CheckPerVertex(uv, "uv");
  m_uv = std::move(uv);
}

void Mesh::SetUV2(std::vector<Vector2> uv) {
  CheckPerVertex(uv, "uv2");
  m_uv2 = std::move(uv);
}

void Mesh::SetColors(std::vector<Color> colors) {
  CheckPerVertex(colors, "colors");
  m_colors = std::move(colors);
}

std::vector<Color32> Mesh::GetColors32() const {
  std::vector<Color32> result;
  result.reserve(m_colors.size());
  for (const Color& c : m_colors) result.emplace_back(c);
  return result;
}

// Only the float form is stored; each Color32 is converted to Color here and back again in
// GetColors32.
void Mesh::SetColors32(const std::vector<Color32>& colors) {
  CheckPerVertex(colors, "colors32");
  m_colors.assign(colors.begin(), colors.end());
}

void Mesh::SetTriangles(std::vector<int> triangles, bool calculateBounds) {
  if (triangles.size() % 3 != 0) {
    throw ArgumentException("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
  }
  const int count = GetVertexCount();
  // The whole list is checked before the move below. With 4 vertices, index 3 is the last valid
  // one and 4 throws.
  for (int index : triangles) {
    if (index < 0 || index >= count) {
      throw ArgumentException("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: " +
                              std::to_string(triangles.size()) + ", VertexCount: " + std::to_string(count));
    }
  }
  m_triangles = std::move(triangles);
  if (calculateBounds) RecalculateBounds();
}

bool Mesh::CheckIndices() const {
  const int count = GetVertexCount();
  for (int index : m_triangles) {
    if (index < 0 || index >= count) return false;
  }
  return true;
}

void Mesh::RecalculateBounds() {
  if (m_vertices.empty()) {
    m_bounds = Bounds();
    return;
  }
  // Starts from the first vertex, not a default box, so the origin is not pulled in: vertices at x
  // = 2 and x = 4 span 2 to 4, not 0 to 4.
  Bounds b(m_vertices.front(), Vector3::Zero());
  for (const Vector3& v : m_vertices) b.Encapsulate(v);
  m_bounds = b;
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> normals(m_vertices.size(), Vector3::Zero());
  // With a stale index no triangle is read, and every normal ends up as a zero vector.
  if (CheckIndices()) {
    for (std::size_t i = 0; i + 2 < m_triangles.size(); i += 3) {
      const auto a = static_cast<std::size_t>(m_triangles[i]);
      const auto b = static_cast<std::size_t>(m_triangles[i + 1]);
      const auto c = static_cast<std::size_t>(m_triangles[i + 2]);
      // Clockwise triangles face the viewer in a left-handed space: (b - a) x (c - a) points out.
      const Vector3 n = Vector3::Cross(m_vertices[b] - m_vertices[a], m_vertices[c] - m_vertices[a]);
      // The cross product's length is twice the triangle's area, so adding it unnormalised gives
      // larger triangles more weight.
      normals[a] += n;
      normals[b] += n;
      normals[c] += n;
    }
  }
  for (Vector3& n : normals) n = n.Normalized();
  m_normals = std::move(normals);
}

// The dynamic flag is not data and keeps its value.
void Mesh::Clear() {
  m_vertices.clear();
  m_normals.clear();
  m_tangents.clear();
  m_uv.clear();
  m_uv2.clear();
  m_colors.clear();
  m_triangles.clear();
  m_bounds = Bounds();
}

}  // namespace engine
