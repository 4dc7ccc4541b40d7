#include "engine/math/Bounds.h"

#include <algorithm>
#include <limits>

namespace engine {

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
  // Slab test: intersect the ray's parameter interval with each axis's pair of planes.
  const Vector3 lo = Min(), hi = Max();
  float tEnter = -std::numeric_limits<float>::infinity();
  float tExit = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const float o = ray.origin[axis], d = ray.direction[axis];
    if (d == 0.0f) {
      // Parallel to this slab: inside it for every t or for none.
      if (o < lo[axis] || o > hi[axis]) {
        distance = 0.0f;
        return false;
      }
      continue;
    }
    float t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    tEnter = std::max(tEnter, t0);
    tExit = std::min(tExit, t1);
  }
  if (tEnter > tExit || tExit < 0.0f) {
    distance = 0.0f;
    return false;
  }
  distance = std::max(tEnter, 0.0f);
  return true;
}

}  // namespace engine
