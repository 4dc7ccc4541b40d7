#pragma once
// Mesh data: vertices with optional normals, uvs and colours, and triangle indices, plus the local
// bounds. Nothing is uploaded; renderers and raycasts read the arrays.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

class Mesh : public Object {
 public:
  static constexpr std::string_view StaticClassName = "Mesh";

  Mesh() = default;
  Mesh(const Mesh& other) = default;  // a new mesh with the same data

  int GetVertexCount() const { return static_cast<int>(m_vertices.size()); }
  const std::vector<Vector3>& GetVertices() const { return m_vertices; }
  // Setting vertices keeps the other arrays; indices that now point past the end make the mesh
  // invalid until they are set again (CheckIndices tells).
  void SetVertices(std::vector<Vector3> vertices) { m_vertices = std::move(vertices); }

  // Per-vertex arrays: empty, or one entry per vertex. Any other length throws ArgumentException.
  const std::vector<Vector3>& GetNormals() const { return m_normals; }
  void SetNormals(std::vector<Vector3> normals);
  const std::vector<Vector4>& GetTangents() const { return m_tangents; }
  void SetTangents(std::vector<Vector4> tangents);
  const std::vector<Vector2>& GetUV() const { return m_uv; }
  void SetUV(std::vector<Vector2> uv);
  const std::vector<Vector2>& GetUV2() const { return m_uv2; }
  void SetUV2(std::vector<Vector2> uv);
  const std::vector<Color>& GetColors() const { return m_colors; }
  void SetColors(std::vector<Color> colors);
  std::vector<Color32> GetColors32() const;
  void SetColors32(const std::vector<Color32>& colors);

  // Triangle list (three indices per triangle). A count not a multiple of 3 or an index outside the
  // vertices throws ArgumentException; the bounds are recalculated unless told not to.
  const std::vector<int>& GetTriangles() const { return m_triangles; }
  void SetTriangles(std::vector<int> triangles, bool calculateBounds = true);
  int GetTriangleCount() const { return static_cast<int>(m_triangles.size() / 3); }
  bool CheckIndices() const;

  const Bounds& GetBounds() const { return m_bounds; }
  void SetBounds(const Bounds& bounds) { m_bounds = bounds; }
  // The smallest box around all vertices; empty at the origin without vertices.
  void RecalculateBounds();
  // Smooth normals: each vertex gets the normalised sum of the (area-weighted) normals of its
  // triangles; vertices on no triangle get zero.
  void RecalculateNormals();

  // Removes all data (vertices, attributes, triangles, bounds).
  void Clear();

  bool IsReadable() const { return true; }
  void MarkDynamic() { m_dynamic = true; }
  bool IsDynamic() const { return m_dynamic; }
  void UploadMeshData(bool /*markNoLongerReadable*/) {}

 private:
  template <class T>
  void CheckPerVertex(const std::vector<T>& values, std::string_view what) const;

  std::vector<Vector3> m_vertices;
  std::vector<Vector3> m_normals;
  std::vector<Vector4> m_tangents;
  std::vector<Vector2> m_uv;
  std::vector<Vector2> m_uv2;
  std::vector<Color> m_colors;
  std::vector<int> m_triangles;
  Bounds m_bounds;
  bool m_dynamic = false;
};

}  // namespace engine
