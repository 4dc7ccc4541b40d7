#pragma once
// A polyline drawn as a strip: positions (world or local), widths and colours from start to end.

#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Renderer.h"
#include "engine/math/Vector3.h"

namespace engine {

enum class LineAlignment { View, TransformZ };
enum class LineTextureMode { Stretch, Tile, DistributePerSegment, RepeatPerSegment };

class LineRenderer : public Renderer {
  KX_COMPONENT(LineRenderer)

  int GetPositionCount() const { return static_cast<int>(m_positions.size()); }
  // Growing adds points at the origin; shrinking drops the last ones. Negative throws
  // ArgumentOutOfRangeException.
  void SetPositionCount(int count);
  // An index outside [0, positionCount) throws IndexOutOfRangeException.
  Vector3 GetPosition(int index) const;
  void SetPosition(int index, const Vector3& position);
  const std::vector<Vector3>& GetPositions() const { return m_positions; }
  void SetPositions(std::vector<Vector3> positions) { m_positions = std::move(positions); }

  float GetStartWidth() const { return m_startWidth; }
  void SetStartWidth(float w) { m_startWidth = w; }
  float GetEndWidth() const { return m_endWidth; }
  void SetEndWidth(float w) { m_endWidth = w; }
  float GetWidthMultiplier() const { return m_widthMultiplier; }
  void SetWidthMultiplier(float m) { m_widthMultiplier = m; }
  // Width at t in [0, 1] along the line (linear from start to end, times the multiplier).
  float WidthAt(float t) const;
  const Color& GetStartColor() const { return m_startColor; }
  void SetStartColor(const Color& c) { m_startColor = c; }
  const Color& GetEndColor() const { return m_endColor; }
  void SetEndColor(const Color& c) { m_endColor = c; }
  Color ColorAt(float t) const { return Color::Lerp(m_startColor, m_endColor, t); }

  bool GetUseWorldSpace() const { return m_useWorldSpace; }
  void SetUseWorldSpace(bool value) { m_useWorldSpace = value; }
  bool GetLoop() const { return m_loop; }
  void SetLoop(bool value) { m_loop = value; }
  int GetNumCapVertices() const { return m_numCapVertices; }
  void SetNumCapVertices(int n) { m_numCapVertices = n < 0 ? 0 : n; }
  int GetNumCornerVertices() const { return m_numCornerVertices; }
  void SetNumCornerVertices(int n) { m_numCornerVertices = n < 0 ? 0 : n; }
  LineAlignment GetAlignment() const { return m_alignment; }
  void SetAlignment(LineAlignment a) { m_alignment = a; }
  LineTextureMode GetTextureMode() const { return m_textureMode; }
  void SetTextureMode(LineTextureMode m) { m_textureMode = m; }

  // The points in world space.
  std::vector<Vector3> GetWorldPositions() const;
  // Around the points (in local space when not in world space), grown by half the widest width.
  Bounds GetLocalBounds() const override;
  // World-space points are not moved by the transform.
  Bounds GetBounds() const override;

 private:
  void CheckIndex(int index) const;

  std::vector<Vector3> m_positions{Vector3::Zero(), Vector3(0.0f, 0.0f, 1.0f)};
  float m_startWidth = 1.0f;
  float m_endWidth = 1.0f;
  float m_widthMultiplier = 1.0f;
  Color m_startColor = Color::White();
  Color m_endColor = Color::White();
  bool m_useWorldSpace = true;
  bool m_loop = false;
  int m_numCapVertices = 0;
  int m_numCornerVertices = 0;
  LineAlignment m_alignment = LineAlignment::View;
  LineTextureMode m_textureMode = LineTextureMode::Stretch;
};

}  // namespace engine
