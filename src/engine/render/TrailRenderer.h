#pragma once
// A trail behind a moving object: while emitting, each late update adds the object's world position
// when it has moved at least minVertexDistance from the last point, and points older than time
// seconds (scaled) fall off the end.

#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Renderer.h"
#include "engine/math/Vector3.h"

namespace engine {

class TrailRenderer : public Renderer {
  KX_COMPONENT(TrailRenderer)

  float GetTime() const { return m_time; }
  void SetTime(float seconds) { m_time = seconds; }
  float GetMinVertexDistance() const { return m_minVertexDistance; }
  void SetMinVertexDistance(float d) { m_minVertexDistance = d; }
  bool GetEmitting() const { return m_emitting; }
  void SetEmitting(bool value) { m_emitting = value; }
  // Destroys the GameObject once its trail has emptied after having had points.
  bool GetAutodestruct() const { return m_autodestruct; }
  void SetAutodestruct(bool value) { m_autodestruct = value; }

  float GetStartWidth() const { return m_startWidth; }
  void SetStartWidth(float w) { m_startWidth = w; }
  float GetEndWidth() const { return m_endWidth; }
  void SetEndWidth(float w) { m_endWidth = w; }
  float GetWidthMultiplier() const { return m_widthMultiplier; }
  void SetWidthMultiplier(float m) { m_widthMultiplier = m; }
  const Color& GetStartColor() const { return m_startColor; }
  void SetStartColor(const Color& c) { m_startColor = c; }
  const Color& GetEndColor() const { return m_endColor; }
  void SetEndColor(const Color& c) { m_endColor = c; }
  int GetNumCapVertices() const { return m_numCapVertices; }
  void SetNumCapVertices(int n) { m_numCapVertices = n < 0 ? 0 : n; }

  // Oldest first, world space.
  int GetPositionCount() const { return static_cast<int>(m_points.size()); }
  Vector3 GetPosition(int index) const;  // IndexOutOfRangeException outside the points
  std::vector<Vector3> GetPositions() const;
  void AddPosition(const Vector3& position);
  void Clear() { m_points.clear(); }

  Bounds GetBounds() const override;  // around the points (world space)

  void LateUpdate() override;

 private:
  struct Point {
    Vector3 position;
    double time;
  };

  float m_time = 5.0f;
  float m_minVertexDistance = 0.1f;
  bool m_emitting = true;
  bool m_autodestruct = false;
  bool m_hadPoints = false;
  float m_startWidth = 1.0f;
  float m_endWidth = 1.0f;
  float m_widthMultiplier = 1.0f;
  Color m_startColor = Color::White();
  Color m_endColor = Color::White();
  int m_numCapVertices = 0;
  std::vector<Point> m_points;
};

}  // namespace engine
