/*
 * Answers ray queries by walking all colliders, filtering them with Takes and asking each
 * remaining one to intersect the ray itself. Raycast keeps the nearest result in a single pass,
 * while RaycastAll gathers and sorts them; the other queries are built on these two. The only
 * state is the global trigger setting, read anew for each collider that a query leaves to it.
 */
#include "engine/physics/Physics.h"

#include <algorithm>

#include "engine/core/GameObject.h"

namespace engine {

namespace {

bool g_queriesHitTriggers = true;

bool Takes(const Collider* c, std::int32_t layerMask, QueryTriggerInteraction triggers) {
  // The liveness tests come first because the calls after them go through the collider and its
  // object.
  if (!Object::IsAlive(c) || !Object::IsAlive(c->GetGameObject()) || !c->IsQueryable()) return false;
  const int layer = c->GetGameObject()->GetLayer();
  if (layer < 0 || layer > 31) return false;
  // The shift binds tighter than the &, so this tests one bit. With the default mask ~4, layer 2
  // yields 0 and is refused.
  if ((static_cast<std::uint32_t>(layerMask) >> layer & 1u) == 0) return false;
  if (c->GetIsTrigger()) {
    if (triggers == QueryTriggerInteraction::Ignore) return false;
    // Collide matches neither test, so it accepts triggers whatever the global setting is.
    if (triggers == QueryTriggerInteraction::UseGlobal && !g_queriesHitTriggers) return false;
  }
  return true;
}

bool Usable(const Ray& ray, float maxDistance) {
  // A NaN distance fails the comparison too, and infinity passes.
  return maxDistance >= 0.0f && ray.direction.SqrMagnitude() > 0.0f;
}

}  // namespace

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, std::int32_t layerMask,
                      QueryTriggerInteraction triggers) {
  // Cleared before any return, so a miss never leaves the caller with an earlier hit.
  hit = RaycastHit();
  if (!Usable(ray, maxDistance)) return false;
  bool found = false;
  for (const Collider* c : Collider::AllColliders()) {
    if (!Takes(c, layerMask, triggers)) continue;
    RaycastHit candidate;
    // The strict comparison is what keeps the earlier collider on a tie.
    if (c->Raycast(ray, candidate, maxDistance) && (!found || candidate.distance < hit.distance)) {
      hit = candidate;
      found = true;
    }
  }
  return found;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, std::int32_t layerMask, QueryTriggerInteraction triggers) {
  return Raycast(Ray(origin, direction), hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(const Ray& ray, float maxDistance, std::int32_t layerMask,
                      QueryTriggerInteraction triggers) {
  RaycastHit ignored;
  return Raycast(ray, ignored, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance,
                                            std::int32_t layerMask,
                                            QueryTriggerInteraction triggers) {
  std::vector<RaycastHit> hits;
  if (!Usable(ray, maxDistance)) return hits;
  for (const Collider* c : Collider::AllColliders()) {
    if (!Takes(c, layerMask, triggers)) continue;
    RaycastHit hit;
    if (c->Raycast(ray, hit, maxDistance)) hits.push_back(hit);
  }
  // A stable sort keeps equal distances in walking order, so the first element agrees with what
  // Raycast would pick.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return hits;
}

int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance,
                             std::int32_t layerMask, QueryTriggerInteraction triggers) {
  const std::vector<RaycastHit> hits = RaycastAll(ray, maxDistance, layerMask, triggers);
  // With 5 hits and room for 3, the nearest 3 are copied and 3 is returned. Elements past the
  // returned count keep their old contents.
  const std::size_t n = std::min(hits.size(), results.size());
  std::copy_n(hits.begin(), n, results.begin());
  return static_cast<int>(n);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                       std::int32_t layerMask) {
  const Vector3 span = end - start;
  // The segment's length is the distance limit: from (0,0,0) to (0,0,5) nothing beyond 5 is hit.
  return Raycast(Ray(start, span), hit, span.Magnitude(), layerMask);
}

bool Physics::GetQueriesHitTriggers() { return g_queriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool value) { g_queriesHitTriggers = value; }
void Physics::Reset() { g_queriesHitTriggers = true; }

}  // namespace engine
