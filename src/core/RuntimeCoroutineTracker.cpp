/*
 * Starts coroutines on a component, either from a ready task or by looking up a registered factory
 * under the component's class name and a method name. With tracking off, the component starts the
 * task directly. With tracking on, the lookup overload builds a display name and passes the task
 * to the other overload, which wraps it in a TrackedCoroutine.
 */
#include "core/RuntimeCoroutineTracker.h"

#include <map>

#include "core/CoroutineRuntimeTrackingConfig.h"
#include "core/Exceptions.h"
#include "core/StringFormat.h"
#include "core/TrackedCoroutine.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace kx {

namespace {

// class name -> method name -> factory
using RoutineTable = std::map<std::string, std::map<std::string, RuntimeCoroutineTracker::RoutineFactory, std::less<>>,
                              std::less<>>;

// Built on the first call, so a registration made during static initialization finds the table
// ready.
RoutineTable& Routines() {
  static RoutineTable table;
  return table;
}

// The transparent std::less<> lets both lookups use string views without building strings. The
// returned pointer stays valid until that routine is unregistered, as map entries do not move when
// others are added.
const RuntimeCoroutineTracker::RoutineFactory* FindRoutine(std::string_view className, std::string_view methodName) {
  auto& table = Routines();
  auto cls = table.find(className);
  if (cls == table.end()) return nullptr;
  auto method = cls->second.find(methodName);
  return method == cls->second.end() ? nullptr : &method->second;
}

}  // namespace

engine::Coroutine RuntimeCoroutineTracker::InvokeStart(engine::Component* initiator, engine::Task routine,
                                                        std::string_view routineName) {
  if (!CoroutineRuntimeTrackingConfig::EnableTracking) {
    // With tracking off this reaches the caller, whereas with tracking on errors are logged and
    // become a null result.
    if (initiator == nullptr) throw NullReferenceException();
    return initiator->StartCoroutine(std::move(routine));
  }
  try {
    TrackedCoroutine tracked(std::move(routine), routineName);
    return tracked.Start(initiator);
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
    return nullptr;
  }
}

engine::Coroutine RuntimeCoroutineTracker::InvokeStart(engine::Component* initiator, std::string_view methodName,
                                                        const Value& arg) {
  if (!CoroutineRuntimeTrackingConfig::EnableTracking) {
    if (initiator == nullptr) throw NullReferenceException();
    const RoutineFactory* factory = FindRoutine(initiator->GetClassName(), methodName);
    if (factory == nullptr) {
      engine::Log::Error(StringFormat("Coroutine '{0}' couldn't be started: {1} has no routine of that name.",
                                      methodName, initiator->GetClassName()),
                         initiator);
      return nullptr;
    }
    return initiator->StartCoroutine((*factory)(*initiator, arg));
  }
  // Each failed check throws into the one catch below, so all of them are logged the same way and
  // give null.
  try {
    if (initiator == nullptr) throw ArgumentException("invalid initiator (null type)", "initiator");
    const RoutineFactory* factory = FindRoutine(initiator->GetClassName(), methodName);
    if (factory == nullptr) {
      throw ArgumentException(StringFormat("Invalid method {0} (method not found)", methodName), "methodName");
    }
    engine::Task routine = (*factory)(*initiator, arg);
    if (!routine.IsValid()) {
      throw ArgumentException(StringFormat("Invalid method {0} (not an IEnumerator)", methodName), "methodName");
    }
    // Class Spawner with method SpawnWave gives "Spawner+<SpawnWave>".
    const std::string rawName = StringFormat("{0}+<{1}>", initiator->GetClassName(), methodName);
    // Picks the task overload, which catches its own errors; the catch here serves the lookup, the
    // factory and the checks.
    return InvokeStart(initiator, std::move(routine), rawName);
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
    return nullptr;
  }
}

void RuntimeCoroutineTracker::RegisterRoutine(std::string_view className, std::string_view methodName,
                                              RoutineFactory factory) {
  // Creates the class entry when it is the first routine of that class, and overwrites a factory
  // already stored under the same name.
  Routines()[std::string(className)][std::string(methodName)] = std::move(factory);
}

void RuntimeCoroutineTracker::UnregisterRoutine(std::string_view className, std::string_view methodName) {
  auto& table = Routines();
  auto cls = table.find(className);
  if (cls == table.end()) return;
  if (auto method = cls->second.find(methodName); method != cls->second.end()) cls->second.erase(method);
  // Drops a class with its last routine, so the table holds no empty classes.
  if (cls->second.empty()) table.erase(cls);
}

}  // namespace kx
