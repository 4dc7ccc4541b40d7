/*
 * Hands out one shared instance of each telemetry collection through a single template, so all the
 * getters behave alike. An instance lives until the singleton registry resets it, and the next
 * call then makes a new one.
 */
#include "launch/CollectionManager.h"

#include "core/SingletonRegistry.h"

namespace kx {

namespace {

// Made on first use (reading its switch from the preference store then) and kept for the process.
template <class T>
const std::shared_ptr<T>& Lazy() {
  // One pointer per T. It has no initialiser, because after a reset the test below must be able to
  // fill it again.
  static std::shared_ptr<T> instance;
  // Runs once per T, so repeated calls and later re-creations do not register the reset again.
  static const bool registered = [] {
    SingletonRegistry::Register([] { instance.reset(); });
    return true;
  }();
  (void)registered;
  if (!instance) instance = std::make_shared<T>();
  return instance;
}

}  // namespace

const std::shared_ptr<StartupCollection>& CollectionManager::GetStartupCollection() { return Lazy<StartupCollection>(); }
const std::shared_ptr<PatchCollection>& CollectionManager::GetPatchCollection() { return Lazy<PatchCollection>(); }
const std::shared_ptr<ExceptionCollection>& CollectionManager::GetExceptionCollection() {
  return Lazy<ExceptionCollection>();
}
const std::shared_ptr<PageEventCollection>& CollectionManager::GetPageEventCollection() {
  return Lazy<PageEventCollection>();
}
const std::shared_ptr<FullCollection>& CollectionManager::GetFullCollection() { return Lazy<FullCollection>(); }
const std::shared_ptr<GameAFCollection>& CollectionManager::GetGameAFCollection() { return Lazy<GameAFCollection>(); }

}  // namespace kx
