#pragma once
// The binding's callback queue: callbacks the sound engine raises on any of its threads are queued
// here and run on the main thread, in the order they were queued, when the binding renders audio
// (or terminates the engine). What it holds is bounded by its sources (the engine's pending loads
// and owed event callbacks).

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace native::sound {

class SoundCallbackQueue {
 public:
  // Any thread.
  void Enqueue(std::function<void()> callback);
  // Main thread. Runs what was queued before the call; callbacks queued meanwhile (also by the
  // callbacks themselves) wait for the next call. A callback that throws is logged and the rest
  // still run. Returns how many ran.
  std::size_t Execute();
  std::size_t Size() const;
  void Clear();  // drops what waits, unrun

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace native::sound
