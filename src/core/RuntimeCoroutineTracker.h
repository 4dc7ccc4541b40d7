#pragma once
// Starts tasks, tracked by the profiler when CoroutineRuntimeTrackingConfig::EnableTracking is on
// (it is off, and then these are plain starts).
//
// Starting by name: C++ has no reflection, so the routines a class offers by name are registered
// here, per component class name (Component::GetClassName()):
//   RuntimeCoroutineTracker::RegisterRoutine("Spawner", "SpawnWave",
//       [](engine::Component& self, const kx::Value& arg) {
//         return static_cast<Spawner&>(self).SpawnWave(arg);   // arg is null when none is given
//       });
// A factory that gives an empty Task counts as a method that is not a routine.

#include <functional>
#include <string>
#include <string_view>

#include "core/Value.h"
#include "engine/core/Task.h"

namespace engine {
class Component;
}  // namespace engine

namespace kx {

class RuntimeCoroutineTracker {
 public:
  using RoutineFactory = std::function<engine::Task(engine::Component& initiator, const Value& arg)>;

  // Tracking off: initiator->StartCoroutine(routine). Tracking on: starts a TrackedCoroutine named
  // routineName; any error is logged at exception level and null returned.
  static engine::Coroutine InvokeStart(engine::Component* initiator, engine::Task routine,
                                        std::string_view routineName = "Task");
  // The registered routine methodName of the initiator's class, called with arg. Tracking off: a
  // plain start (an unknown name logs an error and gives null). Tracking on: the routine is tracked as
  // "<Class>+<methodName>" (mangled); an unknown class or name, or a factory that gives no routine,
  // is an ArgumentException, logged at exception level, and null is returned.
  static engine::Coroutine InvokeStart(engine::Component* initiator, std::string_view methodName, const Value& arg);

  // Registers (or replaces) a routine of a component class by name.
  static void RegisterRoutine(std::string_view className, std::string_view methodName, RoutineFactory factory);
  static void UnregisterRoutine(std::string_view className, std::string_view methodName);
};

}  // namespace kx
