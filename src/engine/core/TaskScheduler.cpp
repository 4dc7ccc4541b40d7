#include "engine/core/TaskScheduler.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

using detail::CoroutineRecord;
using detail::WaitKind;

// Frame steps are floats: a wait of exactly n steps must not slip a frame because their sum rounds a
// hair below it.
constexpr double kSecondsTolerance = 1e-5;

// A place in the record table. The generation moves on whenever the slot's record is reclaimed, so
// handles to the old record stop matching before the slot is given to another task.
struct Slot {
  std::unique_ptr<CoroutineRecord> record;
  std::uint32_t generation = 0;
};

struct SchedulerState {
  std::vector<Slot> slots;               // a Coroutine's m_slot is 1 + the index
  std::vector<std::uint32_t> freeSlots;  // indexes, reused last-freed first
  std::vector<CoroutineRecord*> records;  // the live records, in start order
  std::uint64_t phase = 0;                          // serial number of the latest task phase
  int lastEndFrame = 0;                             // frame count at the latest end-of-frame phase
  int runningDepth = 0;                             // tasks inside a step (nested starts stack up)
  bool inPhase = false;
};

SchedulerState& S() {
  static SchedulerState state;
  return state;
}

// Marks a phase as running, and ends it however the phase is left.
class PhaseScope {
 public:
  PhaseScope() { S().inPhase = true; }
  ~PhaseScope() { S().inPhase = false; }
  PhaseScope(const PhaseScope&) = delete;
  PhaseScope& operator=(const PhaseScope&) = delete;
};

// The owner is the log line's context (identity only).
void LogCurrent(const std::exception_ptr& error, const Component* owner) {
  const Object* context = owner;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    Log::Exception(e, context);
  } catch (...) {
    Log::Error("A task threw something that is not an exception.", context);
  }
}

bool SecondsPassed(double elapsed, float seconds) {
  if (elapsed <= 0.0) return seconds <= 0.0f;
  return elapsed + kSecondsTolerance >= static_cast<double>(seconds);
}

void DestroyFrame(Task::Handle& handle) {
  Task::Handle h = std::exchange(handle, {});
  if (h) h.destroy();
}

std::uint32_t AcquireSlot() {
  SchedulerState& s = S();
  if (!s.freeSlots.empty()) {
    const std::uint32_t index = s.freeSlots.back();
    s.freeSlots.pop_back();
    return index;
  }
  s.slots.emplace_back();
  return static_cast<std::uint32_t>(s.slots.size() - 1);
}

// Moves the record out of its slot (the caller destroys it, once the tables are consistent again:
// destroying its hooks may start tasks) and frees the slot under a new generation.
std::unique_ptr<CoroutineRecord> ReleaseSlot(std::uint32_t index) {
  SchedulerState& s = S();
  Slot& slot = s.slots[index];
  std::unique_ptr<CoroutineRecord> record = std::move(slot.record);
  // A slot whose generation wrapped around is retired: an old handle must never match a new task.
  if (++slot.generation != 0) s.freeSlots.push_back(index);
  return record;
}

}  // namespace

bool Coroutine::IsFinished() const noexcept {
  const CoroutineRecord* r = TaskScheduler::Find(*this);
  return r == nullptr || r->m_finished;
}

Component* Coroutine::GetOwner() const noexcept {
  const CoroutineRecord* r = TaskScheduler::Find(*this);
  return r != nullptr && !r->m_finished ? r->m_owner : nullptr;
}

void Coroutine::Stop() const { TaskScheduler::Stop(*this); }

CoroutineRecord* TaskScheduler::Find(Coroutine c) noexcept {
  const SchedulerState& s = S();
  if (c.m_slot == 0 || c.m_slot > s.slots.size()) return nullptr;
  const Slot& slot = s.slots[c.m_slot - 1];
  return slot.generation == c.m_generation ? slot.record.get() : nullptr;
}

Coroutine TaskScheduler::Start(Component* owner, Task task, StepHooks hooks) {
  if (!task.IsValid()) throw ArgumentNullException("The task is empty.", "task");
  SchedulerState& s = S();
  std::unique_ptr<CoroutineRecord> record(new CoroutineRecord());
  CoroutineRecord* c = record.get();
  c->m_handle = task.Release();
  c->m_owner = owner;
  c->m_before = std::move(hooks.before);
  c->m_after = std::move(hooks.after);
  c->m_handle.promise().record = c;
  s.records.reserve(s.records.size() + 1);  // nothing below may throw once the slot is taken
  const std::uint32_t index = AcquireSlot();
  c->m_id = Coroutine(index + 1, s.slots[index].generation);
  s.slots[index].record = std::move(record);
  s.records.push_back(c);
  const Coroutine id = c->m_id;
  Step(c);
  return id;
}

void TaskScheduler::Stop(Coroutine c) {
  if (Record* r = Find(c)) StopRecord(r);
}

void TaskScheduler::StopRecord(Record* c) {
  if (c->m_finished) return;
  Finish(c);
  // A running frame is destroyed by its step once it has suspended.
  if (!c->m_running) DestroyFrame(c->m_handle);
}

void TaskScheduler::StopAll(Component* owner) {
  // By index: destructors in a destroyed frame may start tasks, which grows the list.
  auto& records = S().records;
  for (std::size_t i = 0; i < records.size(); ++i) {
    CoroutineRecord* c = records[i];
    if (c->m_owner == owner) StopRecord(c);
  }
}

void TaskScheduler::ResumeFrame() {
  SchedulerState& s = S();
  if (s.runningDepth > 0 || s.inPhase)
    throw InvalidOperationException("Task phase started from inside a task.");
  const std::uint64_t phase = ++s.phase;
  PhaseScope scope;
  const std::vector<CoroutineRecord*> snapshot = s.records;

  auto tryStep = [phase](CoroutineRecord* c, bool onlyEvents) {
    if (c->m_finished || c->m_steppedPhase == phase) return false;
    if (onlyEvents && c->m_waitKind != WaitKind::Ready && c->m_waitKind != WaitKind::Async) return false;
    bool due = false;
    try {
      due = IsDue(c);
    } catch (...) {
      // A failing wait predicate ends the task like an exception in its body.
      LogCurrent(std::current_exception(), c->m_owner);
      StopRecord(c);
      return false;
    }
    if (!due) return false;
    c->m_steppedPhase = phase;
    Step(c);
    return true;
  };

  for (CoroutineRecord* c : snapshot) tryStep(c, false);
  // Tasks that ended or operations that completed during this phase release their waiters in it too.
  for (bool progress = true; progress;) {
    progress = false;
    for (CoroutineRecord* c : snapshot) progress = tryStep(c, true) || progress;
  }
}

void TaskScheduler::ResumeEndOfFrame() {
  SchedulerState& s = S();
  if (s.runningDepth > 0 || s.inPhase) {
    throw InvalidOperationException("End-of-frame phase started from inside a task.");
  }
  const int frame = Time::FrameCount();
  s.lastEndFrame = frame;  // from here on, waiting for the end of frame means the next frame's
  {
    PhaseScope scope;
    const std::vector<CoroutineRecord*> snapshot = s.records;
    for (CoroutineRecord* c : snapshot) {
      if (!c->m_finished && c->m_waitKind == WaitKind::EndOfFrame && c->m_waitFrame <= frame) Step(c);
    }
  }
  // Reclaimed records are destroyed only after the list is settled: destroying their hooks may start
  // tasks.
  std::vector<std::unique_ptr<CoroutineRecord>> reclaimed;
  std::erase_if(s.records, [&reclaimed](CoroutineRecord* r) {
    if (!r->m_finished || r->m_running) return false;
    reclaimed.push_back(ReleaseSlot(r->m_id.m_slot - 1));
    return true;
  });
}

void TaskScheduler::Clear() {
  SchedulerState& s = S();
  if (s.runningDepth > 0 || s.inPhase) throw InvalidOperationException("Tasks cleared from inside a task.");
  for (std::size_t i = 0; i < s.records.size(); ++i) StopRecord(s.records[i]);
  // Moved out first: destroying a record's hooks may start a task, which then survives the clear.
  // The slots stay (under new generations), so handles from before the clear never name a new task.
  std::vector<std::unique_ptr<CoroutineRecord>> old;
  old.reserve(s.records.size());
  for (CoroutineRecord* r : s.records) old.push_back(ReleaseSlot(r->m_id.m_slot - 1));
  s.records.clear();
  s.lastEndFrame = 0;
}

std::size_t TaskScheduler::ActiveCount() {
  const auto& records = S().records;
  return static_cast<std::size_t>(
      std::count_if(records.begin(), records.end(), [](const CoroutineRecord* r) { return !r->m_finished; }));
}

void TaskScheduler::BeginWait(Record* c, WaitKind kind) {
  if (c->m_finished) return;
  const int frame = Time::FrameCount();
  c->m_waitKind = kind;
  c->m_waitFrame = frame;
  switch (kind) {
    case WaitKind::ScaledSeconds:
      c->m_waitStart = Time::GetTime();
      break;
    case WaitKind::RealtimeSeconds:
      c->m_waitStart = Time::UnscaledTime();
      break;
    case WaitKind::EndOfFrame:
      // Inside a frame whose end has not come yet: that end; otherwise the next frame's.
      c->m_waitFrame = frame > S().lastEndFrame ? frame : frame + 1;
      break;
    default:
      break;
  }
}

void TaskScheduler::WaitFor(Record* c, Record* other) {
  if (c->m_finished) return;
  BeginWait(c, WaitKind::Task);
  c->m_awaited = other;
  other->m_waiters.push_back(c);
}

void TaskScheduler::Step(Record* c) {
  SchedulerState& s = S();
  ClearWait(c);
  c->m_running = true;
  ++s.runningDepth;
  if (c->m_before) {
    try {
      c->m_before();
    } catch (const std::exception& e) {
      Log::Exception(e, c->m_owner);
    }
  }
  // A hook may have stopped it.
  if (!c->m_finished) c->m_handle.resume();
  c->m_running = false;

  Task::promise_type& promise = c->m_handle.promise();
  bool ended = c->m_handle.done();
  if (promise.exception) {
    LogCurrent(std::exchange(promise.exception, nullptr), c->m_owner);
    ended = true;
  }
  if (ended && !c->m_finished) Finish(c);
  if (c->m_finished) {
    // Stopped while running: it has suspended at its next wait and is never resumed.
    ClearWait(c);
    DestroyFrame(c->m_handle);
  } else if (c->m_waitKind == WaitKind::Ready) {
    // Suspended without an engine wait (not possible through await_transform): the next frame.
    BeginWait(c, WaitKind::NextFrame);
  }
  if (c->m_after) {
    try {
      c->m_after(c->m_finished);
    } catch (const std::exception& e) {
      Log::Exception(e, c->m_owner);
    }
  }
  // Only now: the hooks count as inside the step, so they cannot start a phase that reclaims c.
  --s.runningDepth;
}

void TaskScheduler::Finish(Record* c) {
  c->m_finished = true;
  ClearWait(c);
  for (CoroutineRecord* waiter : std::exchange(c->m_waiters, {})) {
    waiter->m_awaited = nullptr;
    waiter->m_waitKind = WaitKind::Ready;
  }
}

void TaskScheduler::ClearWait(Record* c) {
  if (c->m_waitKind == WaitKind::Task && c->m_awaited) {
    std::erase(c->m_awaited->m_waiters, c);
  }
  c->m_awaited = nullptr;
  c->m_predicate = nullptr;
  c->m_async.reset();
  c->m_waitKind = WaitKind::Ready;
}

bool TaskScheduler::IsDue(Record* c) {
  const int frame = Time::FrameCount();
  switch (c->m_waitKind) {
    case WaitKind::NextFrame:
      return frame > c->m_waitFrame;
    case WaitKind::ScaledSeconds:
      return frame > c->m_waitFrame && SecondsPassed(Time::GetTime() - c->m_waitStart, c->m_waitSeconds);
    case WaitKind::RealtimeSeconds:
      return frame > c->m_waitFrame && SecondsPassed(Time::UnscaledTime() - c->m_waitStart, c->m_waitSeconds);
    case WaitKind::EndOfFrame:
      return false;
    case WaitKind::Until:
    case WaitKind::While: {
      if (frame <= c->m_waitFrame) return false;
      if (!c->m_predicate) return true;
      // Held outside the record while it runs: the predicate may stop this very task.
      std::function<bool()> predicate = std::move(c->m_predicate);
      const bool value = predicate();
      if (!c->m_finished) c->m_predicate = std::move(predicate);
      return c->m_waitKind == WaitKind::Until ? value : !value;
    }
    case WaitKind::Task:
      return false;
    case WaitKind::Async:
      return !c->m_async || c->m_async->done || c->m_async->abandoned;
    case WaitKind::Ready:
      return true;
  }
  return false;
}

}  // namespace engine
