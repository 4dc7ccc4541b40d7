/*
 * Decides from the signs of 32-bit cross products whether a ground point lies inside a
 * quadrilateral or a polygon. The quadrilateral's vector form truncates the corners and hands them
 * to the integer form; the polygon form selects edges on untruncated values and truncates only the
 * differences it multiplies.
 */
#include "core/AABB.h"

#include <cmath>

namespace kx {

namespace {

// Wrapping 32-bit arithmetic (through unsigned, so never undefined).
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t Mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// cross(p - o, q - o) in 32 bits.
std::int32_t Cross(std::int32_t px, std::int32_t py, std::int32_t ox, std::int32_t oy, std::int32_t qx,
                   std::int32_t qy) {
  const std::int32_t ux = Sub(px, ox), uy = Sub(py, oy);
  const std::int32_t wx = Sub(qx, ox), wy = Sub(qy, oy);
  return Sub(Mul(ux, wy), Mul(uy, wx));
}

// A zero product, with the point on one of the lines, is not the same side; this keeps the sides
// inside.
bool SameSideStrictly(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) * static_cast<std::int64_t>(b) > 0;
}

}  // namespace

std::int32_t AABB::Truncate(double value) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}

bool AABB::PointInRect(const engine::Vector2& left, const engine::Vector2& right, const engine::Vector2& rightEnd,
                       const engine::Vector2& leftEnd, int xTarget, int zTarget) {
  return PointInRect(Truncate(left.x), Truncate(left.y), Truncate(right.x), Truncate(right.y), Truncate(rightEnd.x),
                     Truncate(rightEnd.y), Truncate(leftEnd.x), Truncate(leftEnd.y), xTarget, zTarget);
}

// For the square (0,0), (10,0), (10,10), (0,10), the point (5,12) gives 120 and 20 in the first
// test and is outside; (5,5) gives 50 and -50 and passes.
bool AABB::PointInRect(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                       std::int32_t cy, std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t z) {
  // Between AB and CD: the point is not on the same strict side of both lines as seen from B and C.
  if (SameSideStrictly(Cross(x, z, bx, by, ax, ay), Cross(x, z, cx, cy, dx, dy))) return false;
  // Between BC and DA.
  if (SameSideStrictly(Cross(x, z, bx, by, cx, cy), Cross(x, z, ax, ay, dx, dy))) return false;
  return true;
}

bool AABB::PointInPolygon(const engine::Vector2& pnt, std::span<const engine::Vector2> plg) {
  if (plg.size() < 3) return false;
  bool inside = false;
  std::size_t j = plg.size() - 1;
  for (std::size_t i = 0; i < plg.size(); ++i) {
    const engine::Vector2& pi = plg[i];
    const engine::Vector2& pj = plg[j];
    // The lower end of an edge counts and the upper does not, so a vertex where the outline passes
    // through the point's height is crossed once.
    if ((pi.y <= pnt.y && pnt.y < pj.y) || (pj.y <= pnt.y && pnt.y < pi.y)) {
      const std::int32_t dx = Truncate(pj.x - pi.x), dy = Truncate(pj.y - pi.y);
      const std::int32_t ex = Truncate(pnt.x - pi.x), ey = Truncate(pnt.y - pi.y);
      // Finds without dividing whether the edge crosses to the right of the point; the sign of dy
      // turns the comparison. Edge (10,0) to (10,10) with point (5,5) gives s = 50 and toggles.
      const std::int32_t s = Sub(Mul(ey, dx), Mul(ex, dy));
      if (dy >= 1 ? s > 0 : s < 0) inside = !inside;
    }
    j = i;
  }
  return inside;
}

}  // namespace kx
