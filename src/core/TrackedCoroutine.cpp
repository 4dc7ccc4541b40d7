/*
 * Wraps a task so that the scheduler's step hooks report its progress to the shared statistics
 * under one sequence number. Construction takes the number and reports the creation; Start hands
 * the task over with hooks that time each step. Start moves the task out, so a wrapper is good for
 * one start.
 */
#include "core/TrackedCoroutine.h"

#include "core/CoroutineNameCache.h"
#include "core/Exceptions.h"
#include "core/RuntimeCoroutineStats.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/TaskScheduler.h"

namespace kx {

int TrackedCoroutine::_seqNext = 0;

engine::Stopwatch& TrackedCoroutine::StopWatch() {
  static engine::Stopwatch _stopWatch;
  return _stopWatch;
}

TrackedCoroutine::TrackedCoroutine(engine::Task routine, std::string_view routineName)
    : _seqID(_seqNext++), _routine(std::move(routine)), _mangledName(CoroutineNameCache::Mangle(routineName)) {
  RuntimeCoroutineStats::Instance().MarkCreation(_seqID, _mangledName);
}

engine::Coroutine TrackedCoroutine::Start(engine::Component* owner) {
  if (owner == nullptr) throw NullReferenceException();
  engine::GameObject* gameObject = owner->GetGameObject();
  // This path installs no hooks, so a refused task leaves just its creation in the statistics.
  if (!engine::Object::IsAlive(owner) || gameObject == nullptr || !gameObject->IsActiveInHierarchy()) {
    return owner->StartCoroutine(std::move(_routine));
  }
  // The hooks capture the number by value, not this wrapper, which may be gone while the task
  // still runs.
  const int seq = _seqID;
  engine::TaskScheduler::StepHooks hooks;
  hooks.before = [] { StopWatch().Restart(); };
  hooks.after = [seq](bool finished) {
    engine::Stopwatch& watch = StopWatch();
    // Stopped before the statistics are touched, so their cost is not counted in the step.
    watch.Stop();
    RuntimeCoroutineStats& stats = RuntimeCoroutineStats::Instance();
    stats.MarkMoveNext(seq, static_cast<float>(watch.ElapsedSeconds()));
    if (finished) stats.MarkTermination(seq);
  };
  return engine::TaskScheduler::Start(owner, std::move(_routine), std::move(hooks));
}

}  // namespace kx
