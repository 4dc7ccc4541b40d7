/*
 * Passes callbacks from the threads that enqueue them to the thread that calls Execute, with the
 * mutex guarding the queue but not the callbacks as they run.
 */
#include "native/sound/SoundCallbackQueue.h"

#include <exception>
#include <utility>

#include "engine/core/Log.h"

namespace native::sound {

void SoundCallbackQueue::Enqueue(std::function<void()> callback) {
  if (!callback) return;
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(callback));
}

std::size_t SoundCallbackQueue::Execute() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole queue out lets the callbacks run unlocked, so one of them can call Enqueue
    // without deadlocking.
    batch.swap(queue_);
  }
  for (auto& callback : batch) {
    try {
      callback();
    } catch (const std::exception& e) {
      engine::Log::Exception(e);
    }
  }
  return batch.size();
}

std::size_t SoundCallbackQueue::Size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void SoundCallbackQueue::Clear() {
  std::lock_guard lock(mutex_);
  queue_.clear();
}

}  // namespace native::sound
