/*
 * Keeps one process-wide list of distinct reset functions behind a mutex and runs them on request
 * in the order they were added.
 */
#include "core/SingletonRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kx {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<SingletonRegistry::ResetFunction> functions;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

void SingletonRegistry::Register(ResetFunction reset) {
  if (reset == nullptr) return;
  Registry& registry = GetRegistry();
  std::lock_guard lock(registry.mutex);
  if (std::find(registry.functions.begin(), registry.functions.end(), reset) == registry.functions.end()) {
    registry.functions.push_back(reset);
  }
}

void SingletonRegistry::ResetAllForTests() {
  Registry& registry = GetRegistry();
  // The functions run from a copy with the mutex released, because a reset that calls Register
  // would otherwise block on the lock its own thread holds.
  std::vector<ResetFunction> functions;
  {
    std::lock_guard lock(registry.mutex);
    functions = registry.functions;
  }
  for (ResetFunction reset : functions) reset();
}

}  // namespace kx
