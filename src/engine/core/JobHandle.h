#pragma once
// Jobs run on the main thread in the frame's job-completion phase (after the task phase, before the
// late updates), in the order scheduled; Complete() runs a job (and what it depends on) at once.
// A job scheduled during that phase or later in the frame runs in the next frame's phase. Results
// are therefore there for LateUpdate of the frame that scheduled them, or after Complete().

#include <functional>
#include <memory>

namespace engine {

class JobHandle {
 public:
  JobHandle() = default;  // a finished, empty job

  // Queues work to run after dependsOn.
  static JobHandle Schedule(std::function<void()> work, JobHandle dependsOn = {});

  // Runs the job now when it has not run yet.
  void Complete();
  bool IsCompleted() const;
  // Completes every queued job.
  static void CompleteAll();
  static int PendingCount();

 private:
  struct Job;
  explicit JobHandle(std::shared_ptr<Job> job) : m_job(std::move(job)) {}

  static void RunPending();
  static void Run(const std::shared_ptr<Job>& job);
  static void EnsurePhaseHandler();

  std::shared_ptr<Job> m_job;
};

}  // namespace engine
