/*
 * Keeps a list of time-stamped world positions, which LateUpdate ages, extends and finally uses to
 * decide on self-destruction. Points are appended with the current time, whether by LateUpdate or
 * by a direct AddPosition call.
 */
#include "engine/render/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

Vector3 TrailRenderer::GetPosition(int index) const {
  if (index < 0 || index >= GetPositionCount()) {
    throw IndexOutOfRangeException("TrailRenderer position index " + std::to_string(index) +
                                   " out of bounds");
  }
  return m_points[static_cast<std::size_t>(index)].position;
}

std::vector<Vector3> TrailRenderer::GetPositions() const {
  std::vector<Vector3> result;
  result.reserve(m_points.size());
  for (const Point& p : m_points) result.push_back(p.position);
  return result;
}

void TrailRenderer::AddPosition(const Vector3& position) {
  m_points.push_back({position, Time::GetTime()});
  m_hadPoints = true;
}

Bounds TrailRenderer::GetBounds() const {
  if (m_points.empty()) return {};
  // Starts at a real point, so the origin is not drawn into the box.
  Bounds b(m_points.front().position, Vector3::Zero());
  for (const Point& p : m_points) b.Encapsulate(p.position);
  // Absolute values keep negative widths from shrinking the box: widths -2 and 1 with multiplier 3
  // give 6.
  b.Expand(std::max(std::abs(m_startWidth), std::abs(m_endWidth)) * std::abs(m_widthMultiplier));
  return b;
}

void TrailRenderer::LateUpdate() {
  const double now = Time::GetTime();
  // Expiry runs before emission, so the distance test below sees only surviving points.
  std::erase_if(m_points, [&](const Point& p) { return now - p.time > static_cast<double>(m_time); });
  if (m_emitting) {
    const Vector3 here = GetTransform()->GetPosition();
    if (m_points.empty() ||
        Vector3::Distance(m_points.back().position, here) >= m_minVertexDistance) {
      AddPosition(here);
    }
  }
  // While emitting, an empty list has just been refilled, so this fires only with emission off.
  // m_hadPoints spares a trail that never began.
  if (m_autodestruct && m_hadPoints && m_points.empty()) Object::Destroy(GetGameObject());
}

}  // namespace engine
