/*
 * Turns each thing a Task may co_await into a wait the scheduler can track, and passes coroutine
 * frames from one owner to the next. await_transform wraps the operand, then await_suspend copies
 * the wait into the running task's record and returns true to stay suspended or false to carry on
 * at once. That record is set by TaskScheduler::Start, so awaiting works only in a task started
 * there.
 */
#include "engine/core/Task.h"

#include <utility>

#include "engine/core/AsyncOperation.h"
#include "engine/core/TaskScheduler.h"

namespace engine {

Task Task::promise_type::get_return_object() noexcept { return Task(Handle::from_promise(*this)); }

WaitInstruction Task::promise_type::await_transform(Coroutine other) const { return WaitInstruction(other); }

WaitInstruction Task::promise_type::await_transform(AsyncOperation* operation) const {
  return WaitInstruction(operation);
}

WaitInstruction Task::promise_type::await_transform(AsyncOperation& operation) const {
  return WaitInstruction(operation);
}

detail::NestedTaskAwaiter Task::promise_type::await_transform(Task&& nested) const {
  return detail::NestedTaskAwaiter(std::move(nested));
}

Task::Task(Task&& other) noexcept : m_handle(other.Release()) {}

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    // Without the self check, a self-move would destroy the frame and then keep its dangling
    // handle.
    if (m_handle) m_handle.destroy();
    m_handle = other.Release();
  }
  return *this;
}

Task::~Task() {
  if (m_handle) m_handle.destroy();
}

// Leaves this Task empty, so just one holder ever destroys the frame.
Task::Handle Task::Release() noexcept { return std::exchange(m_handle, {}); }

WaitInstruction::WaitInstruction(Coroutine other) noexcept
    : m_kind(detail::WaitKind::Task), m_other(other) {}

WaitInstruction::WaitInstruction(AsyncOperation* operation) : m_kind(detail::WaitKind::Async) {
  // A null operation leaves m_async empty, which await_suspend takes as already done.
  if (operation) m_async = operation->SharedState();
}

WaitInstruction::WaitInstruction(AsyncOperation& operation)
    : m_kind(detail::WaitKind::Async), m_async(operation.SharedState()) {}

WaitInstruction::WaitInstruction(detail::WaitKind kind, std::function<bool()> predicate)
    : m_kind(kind), m_predicate(std::move(predicate)) {}

bool WaitInstruction::await_suspend(Task::Handle handle) const {
  detail::CoroutineRecord* self = handle.promise().record;
  // A task stopped inside its own step goes no further than its next wait.
  if (self->m_finished) return true;
  switch (m_kind) {
    case detail::WaitKind::Task: {
      // Resolved only now: the awaited task may have ended and been reclaimed since the wait was made.
      detail::CoroutineRecord* other = TaskScheduler::Find(m_other);
      if (!other || other->m_finished) return false;
      TaskScheduler::WaitFor(self, other);
      return true;
    }
    case detail::WaitKind::Async:
      if (!m_async || m_async->done || m_async->abandoned) return false;
      // The wait's data goes into the record first; BeginWait then adds the kind, frame and start
      // time without touching it.
      self->m_async = m_async;
      break;
    case detail::WaitKind::Until:
    case detail::WaitKind::While:
      self->m_predicate = m_predicate;
      break;
    default:
      self->m_waitSeconds = m_seconds;
      break;
  }
  TaskScheduler::BeginWait(self, m_kind);
  return true;
}

namespace detail {

bool NestedTaskAwaiter::await_suspend(Task::Handle handle) {
  CoroutineRecord* self = handle.promise().record;
  if (self->m_finished) return true;
  // The nested task's first step runs inside this call, while this task still counts as running,
  // so stopping it here only marks it finished and Step destroys its frame later.
  const Coroutine started = TaskScheduler::Start(self->m_owner, std::move(m_task));
  // The nested task's first step may have stopped this one.
  if (self->m_finished) return true;
  CoroutineRecord* nested = TaskScheduler::Find(started);
  // A task that ended inside Start has already released its waiters, so waiting for it now would
  // never end.
  if (!nested || nested->m_finished) return false;
  TaskScheduler::WaitFor(self, nested);
  return true;
}

}  // namespace detail
}  // namespace engine
