/*
 * Stores a line's points and derives its widths, world positions and bounds from them on demand,
 * with nothing cached. The world-space flag decides whether the points are taken as they are or go
 * through the transform.
 */
#include "engine/render/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/core/Transform.h"

namespace engine {

void LineRenderer::SetPositionCount(int count) {
  if (count < 0) throw ArgumentOutOfRangeException("positionCount must not be negative");
  m_positions.resize(static_cast<std::size_t>(count), Vector3::Zero());
}

void LineRenderer::CheckIndex(int index) const {
  if (index < 0 || index >= GetPositionCount()) {
    throw IndexOutOfRangeException("LineRenderer position index " + std::to_string(index) +
                                   " out of bounds (positionCount " +
                                   std::to_string(GetPositionCount()) + ")");
  }
}

Vector3 LineRenderer::GetPosition(int index) const {
  CheckIndex(index);
  return m_positions[static_cast<std::size_t>(index)];
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
  CheckIndex(index);
  m_positions[static_cast<std::size_t>(index)] = position;
}

float LineRenderer::WidthAt(float t) const {
  return Mathf::Lerp(m_startWidth, m_endWidth, t) * m_widthMultiplier;
}

std::vector<Vector3> LineRenderer::GetWorldPositions() const {
  const Transform* t = GetTransform();
  // World-space points need no conversion, and without a transform the stored points are returned
  // unchanged.
  if (m_useWorldSpace || t == nullptr) return m_positions;
  std::vector<Vector3> world;
  world.reserve(m_positions.size());
  for (const Vector3& p : m_positions) world.push_back(t->TransformPoint(p));
  return world;
}

Bounds LineRenderer::GetLocalBounds() const {
  if (m_positions.empty()) return {};
  // Starts from the first point, so the origin is not pulled into the box when the line lies
  // elsewhere.
  Bounds b(m_positions.front(), Vector3::Zero());
  for (const Vector3& p : m_positions) b.Encapsulate(p);
  // Widths 1 and -3 with multiplier 2 give 3 * 2 = 6. The absolute values keep a negative width
  // from shrinking the box.
  b.Expand(std::max(std::abs(m_startWidth), std::abs(m_endWidth)) * std::abs(m_widthMultiplier));
  return b;
}

Bounds LineRenderer::GetBounds() const {
  // For world-space points the box built from them is already in world space.
  return m_useWorldSpace ? GetLocalBounds() : Renderer::GetBounds();
}

}  // namespace engine
