#pragma once
// Batched raycasts run as a job: ScheduleBatch queues the casts, and the results array holds them
// once the job has run (the frame's job-completion phase, or JobHandle::Complete). Each command
// writes its nearest hit to results[i * maxHits]; a miss leaves a hit without collider.

#include <cstdint>

#include "engine/core/JobHandle.h"
#include "engine/core/NativeArray.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RaycastHit.h"
#include "engine/math/Vector3.h"

namespace engine {

struct RaycastCommand {
  Vector3 from;
  Vector3 direction = Vector3::Forward();
  float distance = Mathf::Infinity;
  std::int32_t layerMask = Physics::kDefaultRaycastLayers;
  int maxHits = 1;

  RaycastCommand() = default;
  RaycastCommand(const Vector3& from_, const Vector3& direction_, float distance_ = Mathf::Infinity,
                 std::int32_t layerMask_ = Physics::kDefaultRaycastLayers, int maxHits_ = 1)
      : from(from_), direction(direction_), distance(distance_), layerMask(layerMask_), maxHits(maxHits_) {}

  // results needs commands.Length() * maxHits elements (ArgumentException otherwise). With maxHits
  // above 1 a command writes its hits nearest first and, when fewer, ends them with a hit without
  // collider. minCommandsPerJob is accepted for the usual call shape; everything runs as one job.
  static JobHandle ScheduleBatch(NativeArray<RaycastCommand> commands, NativeArray<RaycastHit> results,
                                 int minCommandsPerJob, JobHandle dependsOn = {});
};

}  // namespace engine
