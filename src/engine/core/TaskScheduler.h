#pragma once
// Runs the started tasks: the task phase and the end-of-frame phase of every frame. Main thread only.
//
// Order and timing rules:
// - Start runs the task at once to its first wait, like a plain call; a task that never waits ends
//   inside Start (its Coroutine is then already finished).
// - A phase resumes the tasks that were started before it began, in start order, each at most once.
//   Tasks started during a phase wait for the next one.
// - A task waiting for another task or for an operation that ends during the task phase resumes later
//   in the same phase (unless it has already been resumed in it).
// - An exception from a task (or its wait predicate) is logged and ends the task; tasks waiting for it
//   resume as if it had ended normally.
// - Stop destroys the coroutine frame, so objects living in it are destroyed. A task stopped while it
//   runs (it stopped itself, or a task it started stopped it) runs on to its next wait, is never
//   resumed after that, and its frame is destroyed there. Stopping a task does not stop the tasks it
//   is waiting for.
// - Finished records are reclaimed at the end of ResumeEndOfFrame. Their slots are reused by later
//   starts under a new generation, so a Coroutine kept from before stays dead (see Coroutine).

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/Task.h"

namespace engine {

class Component;

class TaskScheduler {
 public:
  struct StepHooks {                           // optional observers of every step of one task
    std::function<void()> before;              // just before the coroutine is resumed
    std::function<void(bool finished)> after;  // just after it suspended (false) or ended (true)
  };

  // Throws ArgumentNullException for an empty task. The owner is only stored (for StopAll and
  // GetOwner); it may be null.
  static Coroutine Start(Component* owner, Task task, StepHooks hooks = {});
  // Null and finished tasks are ignored.
  static void Stop(Coroutine c);
  static void StopAll(Component* owner);  // when the owner is destroyed or its GameObject deactivated
  static void ResumeFrame();              // task phase of RunFrame
  static void ResumeEndOfFrame();         // end-of-frame phase, before deferred destroys
  // Stops every task and forgets every record (Engine::Reset). Throws InvalidOperationException when
  // called from inside a task.
  static void Clear();
  static std::size_t ActiveCount();  // started and not yet finished

 private:
  friend class Coroutine;
  friend class WaitInstruction;
  friend class detail::NestedTaskAwaiter;
  using Record = detail::CoroutineRecord;

  // The record a handle names, or null when the handle is null or its record was reclaimed.
  static Record* Find(Coroutine c) noexcept;
  static void StopRecord(Record* c);
  static void BeginWait(Record* c, detail::WaitKind kind);
  static void WaitFor(Record* c, Record* other);
  static void Step(Record* c);
  static void Finish(Record* c);
  static void ClearWait(Record* c);
  static bool IsDue(Record* c);
};

}  // namespace engine
