#include "engine/core/JobHandle.h"

#include <deque>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {

struct JobHandle::Job {
  std::function<void()> work;
  std::shared_ptr<Job> dependsOn;
  bool done = false;
  bool running = false;
};

namespace {

struct JobQueue {
  std::deque<std::shared_ptr<void>> jobs;  // JobHandle::Job, type-erased to keep it private
};

JobQueue& Queue() {
  static JobQueue queue;
  return queue;
}

}  // namespace

JobHandle JobHandle::Schedule(std::function<void()> work, JobHandle dependsOn) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  job->dependsOn = dependsOn.m_job;
  Queue().jobs.push_back(job);
  EnsurePhaseHandler();
  return JobHandle(job);
}

void JobHandle::EnsurePhaseHandler() {
  // A one-shot handler per scheduled job (later ones of the same frame find the queue empty):
  // engine resets drop phase handlers, so none is kept installed across frames.
  auto id = std::make_shared<int>(0);
  *id = Engine::AddPhaseHandler(FramePhase::JobCompletion, [id] {
    Engine::RemovePhaseHandler(*id);
    RunPending();
  });
}

void JobHandle::Run(const std::shared_ptr<Job>& job) {
  if (!job || job->done || job->running) return;  // running: a cycle through dependencies
  job->running = true;
  Run(job->dependsOn);
  std::function<void()> work = std::move(job->work);
  job->done = true;
  job->running = false;
  job->dependsOn.reset();
  if (work) work();
}

void JobHandle::RunPending() {
  // Only the jobs queued before this run; what they schedule waits for the next frame.
  std::deque<std::shared_ptr<void>> jobs;
  jobs.swap(Queue().jobs);
  for (const std::shared_ptr<void>& j : jobs) {
    try {
      Run(std::static_pointer_cast<Job>(j));
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
}

void JobHandle::Complete() {
  Run(m_job);
  auto& jobs = Queue().jobs;
  std::erase_if(jobs, [](const std::shared_ptr<void>& j) { return std::static_pointer_cast<Job>(j)->done; });
}

bool JobHandle::IsCompleted() const { return !m_job || m_job->done; }

void JobHandle::CompleteAll() {
  while (!Queue().jobs.empty()) RunPending();
}

int JobHandle::PendingCount() { return static_cast<int>(Queue().jobs.size()); }

}  // namespace engine
