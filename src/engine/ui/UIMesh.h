#pragma once
// The geometry an interface graphic builds for the canvas: vertices (position in the graphic's
// local space, 8-bit colour, two texture-coordinate sets, normal and tangent) and triangle
// indices. Built anew on every rebuild; nothing is drawn, the state is what a canvas renderer
// would read.

#include <cstddef>
#include <vector>

#include "engine/math/Color32.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {

struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;
  Vector2 uv1;
  // Facing the viewer of a flat canvas (cameras look along +z), the tangent along +x with the
  // handedness of a left-handed space.
  Vector3 normal = kDefaultNormal;
  Vector4 tangent = kDefaultTangent;

  static constexpr Vector3 kDefaultNormal{0.0f, 0.0f, -1.0f};
  static constexpr Vector4 kDefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
};

class UIMesh {
 public:
  void Clear();
  int VertexCount() const { return static_cast<int>(m_positions.size()); }
  int IndexCount() const { return static_cast<int>(m_indices.size()); }
  bool IsEmpty() const { return m_positions.empty(); }

  // With the default normal and tangent.
  void AddVert(const Vector3& position, const Color32& color, const Vector2& uv0, const Vector2& uv1 = {});
  void AddVert(const UIVertex& vertex);
  // Indices must name existing vertices (ArgumentOutOfRangeException otherwise).
  void AddTriangle(int a, int b, int c);
  // Four corners in order bottom-left, top-left, top-right, bottom-right: triangles (0, 1, 2) and
  // (2, 3, 0) of the quad.
  void AddQuad(const UIVertex (&corners)[4]);

  // IndexOutOfRangeException for an index outside the vertices.
  UIVertex GetVert(int index) const;
  void SetVert(int index, const UIVertex& vertex);

  const std::vector<Vector3>& Positions() const { return m_positions; }
  const std::vector<Color32>& Colors() const { return m_colors; }
  const std::vector<Vector2>& Uv0() const { return m_uv0; }
  const std::vector<Vector2>& Uv1() const { return m_uv1; }
  const std::vector<Vector3>& Normals() const { return m_normals; }
  const std::vector<Vector4>& Tangents() const { return m_tangents; }
  const std::vector<int>& Indices() const { return m_indices; }
  // Whole-buffer rewrites for post-processing (every vertex recoloured, a second uv set).
  std::vector<Color32>& MutableColors() { return m_colors; }
  std::vector<Vector2>& MutableUv1() { return m_uv1; }

 private:
  void CheckIndex(int index) const;

  std::vector<Vector3> m_positions;
  std::vector<Color32> m_colors;
  std::vector<Vector2> m_uv0;
  std::vector<Vector2> m_uv1;
  std::vector<Vector3> m_normals;
  std::vector<Vector4> m_tangents;
  std::vector<int> m_indices;
};

}  // namespace engine
