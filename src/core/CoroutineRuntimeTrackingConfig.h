#pragma once
// Switches of the task profiler. Tracking is off and nothing in the system turns it on.

namespace kx {

struct CoroutineRuntimeTrackingConfig {
  static inline bool EnableTracking = false;
  static inline float BroadcastInterval = 0.5f;  // seconds of game time between hand-overs
};

}  // namespace kx
