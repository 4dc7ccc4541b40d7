#pragma once
// A task wrapped for the profiler: it gets the next sequence number and reports its creation, the
// time of every step (measured with one stopwatch shared by all tracked tasks) and its end to
// RuntimeCoroutineStats. A task stopped before it ends reports no end.

#include <string>
#include <string_view>

#include "engine/core/Stopwatch.h"
#include "engine/core/Task.h"

namespace engine {
class Component;
}  // namespace engine

namespace kx {

class TrackedCoroutine {
 public:
  // C++ routines carry no type name, so the caller names the routine; the name is mangled
  // (CoroutineNameCache). Reports the creation at once.
  explicit TrackedCoroutine(engine::Task routine, std::string_view routineName = "Task");

  int GetSeqID() const { return _seqID; }
  const std::string& GetMangledName() const { return _mangledName; }

  // Starts the wrapped routine on the owner, running it to its first wait. An owner that may not run
  // tasks (destroyed or inactive) is refused by the engine's own start, which logs why and gives null.
  // Throws NullReferenceException for a null owner and ArgumentNullException for an empty routine.
  engine::Coroutine Start(engine::Component* owner);

 private:
  static engine::Stopwatch& StopWatch();

  int _seqID;
  engine::Task _routine;
  std::string _mangledName;

  static int _seqNext;
};

}  // namespace kx
