#pragma once
// Scene queries against the colliders: enabled colliders on active objects whose layer is in the
// mask. The layer mask defaults to every layer but "Ignore Raycast"; trigger colliders are hit
// while queriesHitTriggers is on (the default) unless a query says otherwise.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/math/Mathf.h"
#include "engine/math/Ray.h"
#include "engine/physics/RaycastHit.h"

namespace engine {

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

class Physics {
 public:
  static constexpr std::int32_t kIgnoreRaycastLayer = 1 << 2;
  static constexpr std::int32_t kDefaultRaycastLayers = ~kIgnoreRaycastLayer;
  static constexpr std::int32_t kAllLayers = -1;

  // The nearest hit; ties keep the collider created first. A zero direction hits nothing; a negative
  // maxDistance hits nothing.
  static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                      std::int32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = Mathf::Infinity,
                      std::int32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity,
                      std::int32_t layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider the ray hits (one hit each), nearest first.
  static std::vector<RaycastHit> RaycastAll(
      const Ray& ray, float maxDistance = Mathf::Infinity,
      std::int32_t layerMask = kDefaultRaycastLayers,
      QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // RaycastAll into the buffer: the nearest results.size() hits, nearest first; returns how many.
  static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results,
                             float maxDistance = Mathf::Infinity,
                             std::int32_t layerMask = kDefaultRaycastLayers,
                             QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Whether the segment from start to end crosses a collider (hit at the first one).
  static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                       std::int32_t layerMask = kDefaultRaycastLayers);

  static bool GetQueriesHitTriggers();
  static void SetQueriesHitTriggers(bool value);
  static void Reset();  // settings back to their defaults
};

}  // namespace engine
