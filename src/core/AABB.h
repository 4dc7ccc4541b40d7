#pragma once
// Integer point-in-area tests on the ground plane (x and z as a 2-vector's x and y).
//
// Coordinates are truncated toward zero to 32-bit integers; a value beyond that range saturates at
// its end and NaN reads as 0, so every input has a defined answer. The 32-bit differences and cross
// products wrap (two's complement) as the integer arithmetic of the tests always has; the product of
// two cross products is taken in 64 bits, where it cannot overflow.

#include <cstdint>
#include <span>

#include "engine/math/Vector2.h"

namespace kx {

class AABB {
 public:
  // Corners in order around a convex quadrilateral (A = left, B = right, C = rightEnd, D = leftEnd):
  // inside when the point lies between the lines AB and CD and between BC and DA; a point on a side
  // is inside.
  static bool PointInRect(const engine::Vector2& left, const engine::Vector2& right, const engine::Vector2& rightEnd,
                          const engine::Vector2& leftEnd, int xTarget, int zTarget);
  // The integer form, on corners already truncated.
  static bool PointInRect(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                          std::int32_t cy, std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t z);
  // Even-odd rule; false for fewer than three vertices.
  static bool PointInPolygon(const engine::Vector2& pnt, std::span<const engine::Vector2> plg);

  // Truncation toward zero, saturating; NaN gives 0.
  static std::int32_t Truncate(double value);
};

}  // namespace kx
