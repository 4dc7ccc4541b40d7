/*
 * Checks the arrays when called, then queues one job that runs the commands in order through
 * Physics. Colliders are therefore queried as they stand when the job runs, not when it was
 * scheduled.
 */
#include "engine/physics/RaycastCommand.h"

#include <algorithm>

namespace engine {

JobHandle RaycastCommand::ScheduleBatch(NativeArray<RaycastCommand> commands,
                                        NativeArray<RaycastHit> results, int /*minCommandsPerJob*/,
                                        JobHandle dependsOn) {
  if (!commands.IsCreated() || !results.IsCreated()) {
    throw ArgumentException("RaycastCommand.ScheduleBatch needs created command and result arrays");
  }
  int maxHits = 1;
  // Starting from 1 gives a command with maxHits of 0 or less a slot too. Commands asking for 1
  // and 4 share a stride of 4, so they need 8 results and the second starts at index 4.
  for (const RaycastCommand& c : commands.AsSpan()) maxHits = std::max(maxHits, c.maxHits);
  // Every command owns maxHits slots of the results; the widest one sets the stride.
  if (static_cast<long long>(results.Length()) < static_cast<long long>(commands.Length()) * maxHits) {
    throw ArgumentException("RaycastCommand.ScheduleBatch: the results array is too small");
  }
  return JobHandle::Schedule(
      [commands, results, maxHits]() mutable {
        std::span<RaycastHit> out = results.AsSpan();
        std::span<const RaycastCommand> in = commands.AsSpan();
        for (std::size_t i = 0; i < in.size(); ++i) {
          const RaycastCommand& c = in[i];
          const Ray ray(c.from, c.direction);
          const std::size_t base = i * static_cast<std::size_t>(maxHits);
          // RaycastNonAlloc writes only the hits it finds, so the whole stride is emptied first.
          for (int k = 0; k < maxHits; ++k) out[base + static_cast<std::size_t>(k)] = RaycastHit();
          if (c.maxHits <= 1) {
            Physics::Raycast(ray, out[base], c.distance, c.layerMask);
          } else {
            // The span is cut to this command's own maxHits, which may be below the stride.
            Physics::RaycastNonAlloc(ray, out.subspan(base, static_cast<std::size_t>(c.maxHits)),
                                     c.distance, c.layerMask);
          }
        }
      },
      dependsOn);
}

}  // namespace engine
