#pragma once
// Cooperative per-frame tasks as C++20 coroutines.
//
//   engine::Task Blink(Light* light) {
//     for (;;) {
//       light->Toggle();
//       co_await engine::WaitForSeconds(0.5f);
//     }
//   }
//   engine::Coroutine c = component->StartCoroutine(Blink(light));
//   ...
//   c.Stop();  // safe at any time, also long after the task ended
//
// A Task only describes the coroutine; TaskScheduler::Start (or Component::StartCoroutine) runs it to
// its first wait and hands back a Coroutine: a small value naming that start, which may be kept,
// copied and compared freely. Inside a Task these can be awaited, and nothing else:
//   WaitForNextFrame()            the next frame's task phase
//   WaitForSeconds(s)             scaled time, counted from the frame of the wait (s <= 0: next frame)
//   WaitForSecondsRealtime(s)     the same in unscaled time
//   WaitForEndOfFrame()           this frame's end-of-frame phase (outside a frame: the next one's)
//   WaitUntil(pred), WaitWhile(pred)   checked once per task phase, from the next frame on
//                                 (the predicate should own nothing: GCC 12 may destroy the
//                                 temporaries of a co_await expression twice, so a lambda holding
//                                 a shared_ptr by value drops that reference twice)
//   Coroutine                     another started task: the task phase after it ended (ended or null:
//                                 at once)
//   AsyncOperation& / *           the task phase after it is done (done or null: at once)
//   Task (an rvalue)              starts it on the same owner as a nested task and waits for it
//   WaitInstruction               any of the above but a nested Task, chosen at run time (a default
//                                 one waits for the next frame)
// Main thread only.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class AsyncOperation;
class Component;
class TaskScheduler;
class WaitInstruction;

namespace detail {
struct AsyncState;
class CoroutineRecord;
class NestedTaskAwaiter;

enum class WaitKind : std::uint8_t {
  NextFrame,
  ScaledSeconds,
  RealtimeSeconds,
  EndOfFrame,
  Until,
  While,
  Task,   // another Coroutine to end
  Async,  // an AsyncOperation to be done
  Ready,  // what it waited for has happened: resume in the coming task phase
};
}  // namespace detail

// A started task, as a value: the slot and generation of its record in the scheduler's table, never a
// pointer, so it cannot dangle (like Ref for objects). Once the task has ended, failed or been stopped
// the handle goes dead for good, also after the scheduler reclaimed the record and gave its slot to
// a new task: IsFinished() is true, GetOwner() null, Stop() does nothing and awaiting it goes on at
// once. The null handle (no task was started, e.g. a refused start) behaves the same.
class Coroutine {
 public:
  Coroutine() noexcept = default;
  Coroutine(std::nullptr_t) noexcept {}  // NOLINT: implicit on purpose, like a null pointer

  bool IsFinished() const noexcept;     // ended, failed, stopped or null
  Component* GetOwner() const noexcept;  // null once finished
  void Stop() const;                     // TaskScheduler::Stop(*this)

  // Null means no task was started; a finished task's handle is not null (it still names its start).
  bool IsNull() const noexcept { return m_slot == 0; }
  bool operator==(const Coroutine&) const noexcept = default;  // the same start
  bool operator==(std::nullptr_t) const noexcept { return IsNull(); }

 private:
  friend class TaskScheduler;
  Coroutine(std::uint32_t slot, std::uint32_t generation) noexcept : m_slot(slot), m_generation(generation) {}

  std::uint32_t m_slot = 0;  // 1 + index into the scheduler's table; 0 is the null handle
  std::uint32_t m_generation = 0;
};

// The coroutine return type. Move-only; owns the coroutine frame until the task is started.
class Task {
 public:
  struct promise_type {
    Task get_return_object() noexcept;
    // Suspended at first so that the scheduler runs the first step itself.
    std::suspend_always initial_suspend() const noexcept { return {}; }
    // Suspended at the end so that the scheduler sees the end and destroys the frame.
    std::suspend_always final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    // The only things a Task may co_await.
    const WaitInstruction& await_transform(const WaitInstruction& wait) const noexcept { return wait; }
    WaitInstruction await_transform(Coroutine other) const;
    WaitInstruction await_transform(AsyncOperation* operation) const;
    WaitInstruction await_transform(AsyncOperation& operation) const;
    detail::NestedTaskAwaiter await_transform(Task&& nested) const;

    detail::CoroutineRecord* record = nullptr;  // set by the scheduler when the task starts
    std::exception_ptr exception;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() noexcept = default;  // empty: cannot be started
  Task(Task&& other) noexcept;
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();  // destroys a coroutine that was never started

  bool IsValid() const noexcept { return static_cast<bool>(m_handle); }

 private:
  friend class TaskScheduler;
  explicit Task(Handle handle) noexcept : m_handle(handle) {}
  Handle Release() noexcept;

  Handle m_handle;
};

// A wait chosen at run time, and the base of the named waits below (which add no data, so they may be
// copied into a WaitInstruction freely).
class WaitInstruction {
 public:
  WaitInstruction() noexcept = default;        // the next frame
  WaitInstruction(Coroutine other) noexcept;  // NOLINT: implicit on purpose
  WaitInstruction(AsyncOperation* operation);  // NOLINT
  WaitInstruction(AsyncOperation& operation);  // NOLINT

  detail::WaitKind Kind() const noexcept { return m_kind; }
  float Seconds() const noexcept { return m_seconds; }

  // Always suspends: await_suspend resumes at once when the wait is already over, unless the
  // awaiting task has been stopped meanwhile.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Task::Handle handle) const;
  void await_resume() const noexcept {}

 protected:
  WaitInstruction(detail::WaitKind kind, float seconds) noexcept : m_kind(kind), m_seconds(seconds) {}
  WaitInstruction(detail::WaitKind kind, std::function<bool()> predicate);

 private:
  detail::WaitKind m_kind = detail::WaitKind::NextFrame;
  float m_seconds = 0.0f;
  std::function<bool()> m_predicate;
  Coroutine m_other;
  std::shared_ptr<const detail::AsyncState> m_async;
};

class WaitForNextFrame : public WaitInstruction {
 public:
  WaitForNextFrame() noexcept : WaitInstruction(detail::WaitKind::NextFrame, 0.0f) {}
};

class WaitForSeconds : public WaitInstruction {
 public:
  explicit WaitForSeconds(float seconds) noexcept
      : WaitInstruction(detail::WaitKind::ScaledSeconds, seconds) {}
};

class WaitForSecondsRealtime : public WaitInstruction {
 public:
  explicit WaitForSecondsRealtime(float seconds) noexcept
      : WaitInstruction(detail::WaitKind::RealtimeSeconds, seconds) {}
};

class WaitForEndOfFrame : public WaitInstruction {
 public:
  WaitForEndOfFrame() noexcept : WaitInstruction(detail::WaitKind::EndOfFrame, 0.0f) {}
};

// A predicate that throws ends the task like an exception in its body.
class WaitUntil : public WaitInstruction {
 public:
  explicit WaitUntil(std::function<bool()> predicate)
      : WaitInstruction(detail::WaitKind::Until, std::move(predicate)) {}
};

class WaitWhile : public WaitInstruction {
 public:
  explicit WaitWhile(std::function<bool()> predicate)
      : WaitInstruction(detail::WaitKind::While, std::move(predicate)) {}
};

namespace detail {
// co_await of a Task: start it on the awaiting task's owner, then wait for it unless it already ended.
class NestedTaskAwaiter {
 public:
  explicit NestedTaskAwaiter(Task task) noexcept : m_task(std::move(task)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(Task::Handle handle);
  void await_resume() const noexcept {}

 private:
  Task m_task;
};
}  // namespace detail

namespace detail {
// The scheduler's bookkeeping of one started task. Owned by the TaskScheduler's table and reclaimed at
// the end of the frame in which the task finished; only the scheduler and the awaiters see it (users
// hold a Coroutine).
class CoroutineRecord {
 public:
  CoroutineRecord(const CoroutineRecord&) = delete;
  CoroutineRecord& operator=(const CoroutineRecord&) = delete;

 private:
  friend class engine::Coroutine;
  friend class engine::TaskScheduler;
  friend class engine::WaitInstruction;
  friend class NestedTaskAwaiter;
  CoroutineRecord() = default;

  Coroutine m_id;  // the handle naming this record
  Task::Handle m_handle;
  Component* m_owner = nullptr;
  std::function<void()> m_before;
  std::function<void(bool)> m_after;
  bool m_finished = false;
  bool m_running = false;            // inside a step: its frame may not be destroyed yet
  std::uint64_t m_steppedPhase = 0;  // the last task phase that resumed it

  // The current wait.
  WaitKind m_waitKind = WaitKind::NextFrame;
  int m_waitFrame = 0;       // the frame the wait began in
  double m_waitStart = 0.0;  // clock value when the wait began (seconds waits)
  float m_waitSeconds = 0.0f;
  std::function<bool()> m_predicate;
  // Raw pointers between live records: a record leaves its awaited task's waiter list when its wait
  // ends (ClearWait) and every waiter is let go when the awaited task finishes, so neither outlives
  // the record it points to.
  CoroutineRecord* m_awaited = nullptr;
  std::shared_ptr<const AsyncState> m_async;
  std::vector<CoroutineRecord*> m_waiters;  // tasks waiting for this one to end
};
}  // namespace detail

}  // namespace engine
