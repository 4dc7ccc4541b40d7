#pragma once
// The engine's internal driver of component life cycles: the update list (by execution order, then
// creation order), the per-frame start/update/late-update passes, and the transitions (awake,
// enable, disable, destroy). Every call into a component goes through Call, which logs what it
// throws. Only the engine's object files use it.

#include <cstdint>
#include <exception>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace engine {

class ComponentLifecycle {
 public:
  template <class F>
  static void Call(Component* c, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      Log::Exception(e, c);
    } catch (...) {
      LogUnknown(c);
    }
  }

  static std::uint64_t NextSequence();
  static void Register(Component* c);
  static void Unregister(Component* c);
  static std::vector<Component*> Snapshot();  // the update list, in update order

  // The GameObject is active in the hierarchy: Awake the first time, then OnEnable when enabled.
  static void Activate(Component* c);
  // OnDisable when OnEnable ran; the GameObject's deactivation also stops the component's tasks.
  static void Deactivate(Component* c, bool stopTasks);
  // OnDisable, OnDestroy (if awoken), tasks stopped, out of the update list and the GameObject.
  static void Teardown(Component* c);

  static void StartPhase();
  static void UpdatePhase();
  static void LateUpdatePhase();

 private:
  static void LogUnknown(Component* c);
};

}  // namespace engine
