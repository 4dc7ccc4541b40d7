#pragma once
// The records of the task profiler: a task was created, ran one step, or ended.

#include <string>

#include "engine/core/Time.h"

namespace kx {

class CoroutineActivity {
 public:
  virtual ~CoroutineActivity() = default;

  int seqID = 0;
  float timestamp = 0.0f;  // real time since start-up when the record was made, in seconds
  int curFrame = 0;        // the frame counter, set when the record is stored
  std::string typeName;    // "Creation", "Execution" or "Termination"

 protected:
  CoroutineActivity(int seq, std::string type)
      : seqID(seq), timestamp(static_cast<float>(engine::Time::RealtimeSinceStartup())), typeName(std::move(type)) {}
};

class CoroutineCreation : public CoroutineActivity {
 public:
  CoroutineCreation(int seq, std::string mangled, std::string stack)
      : CoroutineActivity(seq, "Creation"), mangledName(std::move(mangled)), stacktrace(std::move(stack)) {}

  std::string mangledName;
  std::string stacktrace;  // the engine keeps no call-stack text: always empty
};

class CoroutineExecution : public CoroutineActivity {
 public:
  CoroutineExecution(int seq, float consumed) : CoroutineActivity(seq, "Execution"), timeConsumed(consumed) {}

  float timeConsumed;  // seconds spent in the step
};

class CoroutineTermination : public CoroutineActivity {
 public:
  explicit CoroutineTermination(int seq) : CoroutineActivity(seq, "Termination") {}
};

}  // namespace kx
