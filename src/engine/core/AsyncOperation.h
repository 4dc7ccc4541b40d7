#pragma once
// An operation that finishes on a later frame (scene loads, bundle loads, HTTP requests). Tasks
// co_await it; others read its progress or add a completed callback.
//
// Ownership: the producer owns the operation and keeps it alive at least until it is done and the
// tasks awaiting it have resumed (they resume in the task phase after Complete()). Awaiting tasks
// only hold the operation's small shared state, so an operation destroyed too early never causes a
// dangling read in the scheduler: its awaiting tasks resume in the next task phase as if it had
// completed (they must not touch the destroyed operation, of course). Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace engine {

namespace detail {
// What an awaiting task needs to know, outliving the operation if it must.
struct AsyncState {
  bool done = false;
  bool abandoned = false;  // destroyed before it completed
  float progress = 0.0f;
};
}  // namespace detail

class AsyncOperation {
 public:
  using CompletedCallback = std::function<void(AsyncOperation&)>;

  AsyncOperation();
  virtual ~AsyncOperation();
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;

  bool IsDone() const;
  float Progress() const;  // 0..1; 1 once done

  // Producers may order their queues by it; the operation itself does nothing with it.
  int Priority() const;
  void SetPriority(int priority);

  // Called once when the operation completes, in the order added; at once if it is already done.
  // An exception from a callback is logged and does not stop the others.
  void AddCompletedCallback(CompletedCallback callback);

  // For producers. Progress is clamped to 0..1 and ignored once done. Complete() sets the progress to
  // 1, marks the operation done and calls the callbacks; a second call does nothing.
  void SetProgress(float progress);
  void Complete();

  // The state awaiting tasks share (used by the task scheduler).
  std::shared_ptr<const detail::AsyncState> SharedState() const;

 private:
  std::shared_ptr<detail::AsyncState> m_state;
  std::vector<CompletedCallback> m_callbacks;
  int m_priority = 0;
};

}  // namespace engine
