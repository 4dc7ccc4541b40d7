#include "core/GameEventManager.h"

#include <array>
#include <chrono>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace kx {

namespace {

using GameEvent = GameEventManager::GameEvent;

// First in, first out. Producers only ever push to the front queue and the main thread only ever
// pops the back queue, and the two are exchanged whole, so a vector with a read position is enough.
// Clearing keeps the array, so the queues stop allocating once they have grown.
// A queued event and where its arguments go once it is dispatched.
struct Record {
  GameEvent event;
  // Raised in a batch: its arguments go back to a batch producer to be freed there (the thread
  // that made them), or are freed on the main thread a step later.
  bool handBack = false;
};

class EventQueue {
 public:
  std::size_t Size() const { return m_items.size() - m_head; }
  bool Empty() const { return m_head == m_items.size(); }
  void Push(GameEvent&& event, bool handBack) { m_items.push_back({std::move(event), handBack}); }
  void Push(GameEventTypes type, GameEventArgs&& args) { m_items.push_back({GameEvent(type, std::move(args)), false}); }
  Record PopFront() {
    Record event = std::move(m_items[m_head++]);
    if (m_head == m_items.size()) Clear();
    return event;
  }
  void Clear() {
    m_items.clear();
    m_head = 0;
  }
  void Swap(EventQueue& other) noexcept {
    m_items.swap(other.m_items);
    std::swap(m_head, other.m_head);
  }

 private:
  std::vector<Record> m_items;
  std::size_t m_head = 0;
};

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}

// The bus's lock is held for a few dozen instructions at a time, so a waiter spins (reading, not
// writing, the flag) and then yields instead of sleeping: going to sleep and being woken costs far
// more than the work under the lock. Long waits (a full queue, a sync raise) do not spin here: they
// sleep on the bus's condition variable.
class EventLock {
 public:
  void lock() {
    for (;;) {
      if (!m_locked.exchange(true, std::memory_order_acquire)) return;
      for (int spins = 0; m_locked.load(std::memory_order_relaxed); ++spins) {
        if (spins < 256) {
          CpuRelax();
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() { m_locked.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> m_locked{false};
};

void ResetBusForTests();

// The static state of the bus. Threads meet only at the front queue (eventLock), at the atomics
// and at the wait; the back queue and the callback lists belong to the main thread.
struct BusState {
  BusState() { SingletonRegistry::Register(&ResetBusForTests); }

  // What producers touch, together on one cache line: the lock word, the front queue and the
  // counters written under the lock, so that queueing an event moves as few lines between cores
  // as possible.
  alignas(64) EventLock eventLock;  // guards eventQueue and overflowWarned
  bool overflowWarned = false;      // one warning per main-thread overflow, until the next swap
  std::atomic<int> frontCount{0};   // eventQueue's size, written under the lock
  // Events queued and not yet dispatched (both queues): what RaiseEventSync waits on. Raised under
  // the lock when an event is queued, lowered by the main thread at the end of the step that
  // dispatched it.
  std::atomic<int> pendingCount{0};
  EventQueue eventQueue;  // producers append here
  // Dispatched batch events with their arguments, for the next batch producer to free (handed
  // over at the end of a step); what nobody took by the end of the next step the main thread frees.
  std::vector<GameEvent> handBack;
  std::atomic<int> handBackCount{0};  // handBack's size, written under the lock

  // Where waiting producers sleep. `waiters` lets the main thread skip the wake-up when nobody
  // sleeps; it and the states waited on are sequentially consistent, so a wake-up is never lost.
  alignas(64) std::mutex waitLock;
  std::condition_variable wakeUp;
  std::atomic<int> waiters{0};

  // Set under the lock by the push that finds it clear, cleared by the main thread's swap: what
  // the main thread looks at each step to know whether to take the lock. It lives on a line of
  // its own, written once per swap, so the main thread's look does not pull the producers' line
  // away from them on every push.
  alignas(64) std::atomic<bool> frontFilled{false};

  alignas(64) std::atomic<bool> enableEventFiring{true};
  std::atomic<std::thread::id> mainThreadID{};

  EventQueue eventBackQueue;  // the main thread drains this one
  std::vector<GameEvent> dispatchedBatchEvents;  // this step's, for handBack
  std::chrono::steady_clock::time_point offeredSince;  // when the oldest in handBack was offered
  int idleSteps = 0;  // steps without new batch events since the last offer
  std::array<std::vector<GameEventCallback>, GameEventTypeCount> eventMap;  // filled by InitManager
  bool eventMapFilled = false;
  bool draining = false;  // the per-frame step is running
};

BusState& Bus() {
  static BusState state;
  return state;
}

// After a push, under the lock.
void MarkFilled(BusState& s) {
  s.frontCount.store(static_cast<int>(s.eventQueue.Size()), std::memory_order_relaxed);
  if (!s.frontFilled.load(std::memory_order_relaxed)) s.frontFilled.store(true, std::memory_order_release);
}

void ResetBusForTests() {
  BusState& s = Bus();
  {
    std::lock_guard lock(s.eventLock);
    s.eventQueue.Clear();
    s.handBack.clear();
    s.handBackCount = 0;
    s.overflowWarned = false;
    s.frontCount = 0;
    s.frontFilled = false;
    s.pendingCount = 0;
  }
  s.eventBackQueue.Clear();
  s.dispatchedBatchEvents.clear();
  s.idleSteps = 0;
  for (auto& list : s.eventMap) list.clear();
  s.eventMapFilled = false;
  s.draining = false;
  s.enableEventFiring.store(true);
  s.mainThreadID.store(std::thread::id{});
}

std::vector<GameEventCallback>& CallbackList(BusState& s, GameEventTypes eventType) {
  const int key = static_cast<int>(eventType);
  if (!s.eventMapFilled || key < 0 || key >= GameEventTypeCount) {
    throw KeyNotFoundException(fmt::format("The given key '{0}' was not present in the dictionary.", key));
  }
  return s.eventMap[static_cast<std::size_t>(key)];
}

bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// End of a step: this step's dispatched batch events join what is offered to the producers. What
// no producer takes while the offer grows beyond two queues' worth, or for a second, the main
// thread frees itself, so arguments are never held for long.
void OfferDispatchedBatchEvents(BusState& s) {
  if (s.dispatchedBatchEvents.empty()) {
    // Nothing new: the lock is taken only to free what has waited too long.
    if (s.handBackCount.load(std::memory_order_relaxed) == 0) return;
    // The clock is looked at once every 64 idle steps, not at each: a loop stepping the bus
    // back to back would spend its time reading it.
    if (++s.idleSteps % 64 != 0 || std::chrono::steady_clock::now() - s.offeredSince <= std::chrono::seconds(1)) return;
  }
  s.idleSteps = 0;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(s.eventLock);
    if (s.handBack.empty()) {
      s.handBack.swap(s.dispatchedBatchEvents);
      s.offeredSince = now;
    } else {
      for (GameEvent& event : s.dispatchedBatchEvents) s.handBack.push_back(std::move(event));
      if (s.handBack.size() > 2 * static_cast<std::size_t>(GameEventManager::QueuedCount) ||
          now - s.offeredSince > std::chrono::seconds(1)) {
        s.handBack.swap(s.dispatchedBatchEvents);
      }
    }
    s.handBackCount.store(static_cast<int>(s.handBack.size()), std::memory_order_relaxed);
  }
  s.dispatchedBatchEvents.clear();
}

// After a change a waiter may be waiting for (room, an empty bus, a stop flag).
void Notify(BusState& s) {
  if (s.waiters.load() == 0) return;
  { std::lock_guard lock(s.waitLock); }
  s.wakeUp.notify_all();
}

// Until `done` holds. The main thread usually swaps within microseconds, so a short spin comes
// first, then yields (on a busy machine the main thread may be waiting for a core); only then does
// the waiter sleep until the main thread (or a stop) wakes it.
template <class Done>
void WaitFor(BusState& s, Done done) {
  for (int spins = 0; spins < 2000; ++spins) {
    if (done()) return;
    CpuRelax();
  }
  for (int yields = 0; yields < 2000; ++yields) {
    if (done()) return;
    std::this_thread::yield();
  }
  std::unique_lock lock(s.waitLock);
  s.waiters.fetch_add(1);
  while (!done()) s.wakeUp.wait(lock);
  s.waiters.fetch_sub(1);
}

}  // namespace

void GameEventManager::GameEvent::Reset() {
  eventType = GameEventTypes::Inavlid;
  args = GameEventArgs{};
}

void GameEventManager::InitManager() {
  BusState& s = Bus();
  for (auto& list : s.eventMap) list.clear();
  s.eventMapFilled = true;
  s.mainThreadID.store(std::this_thread::get_id());
}

bool GameEventManager::IsMainThread() {
  BusState& s = Bus();
  const std::thread::id self = std::this_thread::get_id();
  const std::thread::id main = s.mainThreadID.load(std::memory_order_relaxed);
  if (main != std::thread::id{}) return main == self;
  // Before InitManager: the engine knows its main thread from its first use.
  if (!engine::Engine::IsMainThread()) return false;
  s.mainThreadID.store(self);
  return true;
}

bool GameEventManager::EnableEventFiring() { return Bus().enableEventFiring.load(); }

void GameEventManager::SetEnableEventFiring(bool enable) { Bus().enableEventFiring.store(enable); }

int GameEventManager::QueuedEventCount() { return Bus().pendingCount.load(std::memory_order_acquire); }

void GameEventManager::RegisterEvent(GameEventTypes eventType, GameEventCallback callback) {
  BusState& s = Bus();
  std::lock_guard lock(s.eventLock);
  CallbackList(s, eventType).push_back(callback);
}

void GameEventManager::UnregisterEvent(GameEventTypes eventType, GameEventCallback callback) {
  BusState& s = Bus();
  std::lock_guard lock(s.eventLock);
  auto& list = CallbackList(s, eventType);
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i] == callback) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

namespace {
// Dispatching at once needs the callback lists; before InitManager even the main thread queues.
bool DispatchesAtOnce() {
  return GameEventManager::IsMainThread() && GameEventManager::EnableEventFiring() && Bus().eventMapFilled;
}
}  // namespace

void GameEventManager::RaiseEvent(GameEventTypes eventType, GameEventArgs args) {
  if (DispatchesAtOnce()) {
    RaiseEventNow(eventType, args);
  } else {
    QueueEvent(eventType, std::move(args));
  }
}

bool GameEventManager::RaiseEvent(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop) {
  if (DispatchesAtOnce()) {
    RaiseEventNow(eventType, args);
    return true;
  }
  return QueueEvent(eventType, std::move(args), &stop);
}

bool GameEventManager::RaiseEventUnbounded(GameEventTypes eventType, GameEventArgs args,
                                           const std::atomic<bool>& stop) {
  if (DispatchesAtOnce()) {
    RaiseEventNow(eventType, args);
    return true;
  }
  return QueueEvent(eventType, std::move(args), &stop, true);
}

void GameEventManager::RaiseEventBehindQueued(GameEventTypes eventType, GameEventArgs args) {
  BusState& s = Bus();
  if (DispatchesAtOnce()) {
    bool waiting;
    {
      // Under the lock: a producer that queues after this look sees whatever stop flag the
      // caller set before, so nothing it was told to drop slips in ahead.
      std::lock_guard lock(s.eventLock);
      waiting = !s.eventQueue.Empty() || !s.eventBackQueue.Empty();
      if (waiting) {
        s.eventQueue.Push(eventType, std::move(args));
        MarkFilled(s);
        s.pendingCount.fetch_add(1);
      }
    }
    if (!waiting) RaiseEventNow(eventType, args);
    return;
  }
  QueueEvent(eventType, std::move(args), nullptr, true);
}

bool GameEventManager::RaiseEvents(EventBatch& batch, const std::atomic<bool>& stop) {
  BusState& s = Bus();
  struct Emptied {
    EventBatch& batch;
    ~Emptied() { batch.clear(); }
  } emptied{batch};
  if (DispatchesAtOnce()) {
    for (GameEvent& event : batch) {
      if (stop.load()) return false;
      RaiseEventNow(event.eventType, event.args);
    }
    return true;
  }
  const bool onMainThread = IsMainThread();
  const std::size_t total = batch.size();  // the batch's array may take other events below
  std::size_t next = 0;
  while (next < total) {
    {
      std::lock_guard lock(s.eventLock);
      if (stop.load()) return false;
      std::size_t room = total - next;
      if (!onMainThread) {
        const std::size_t size = s.eventQueue.Size();
        const auto bound = static_cast<std::size_t>(QueuedCount);
        room = size >= bound ? 0 : std::min(room, bound - size);
      }
      for (std::size_t end = next + room; next < end; ++next) s.eventQueue.Push(std::move(batch[next]), true);
      MarkFilled(s);
      s.pendingCount.fetch_add(static_cast<int>(room));
      if (next == total && s.handBackCount.load(std::memory_order_relaxed) != 0) {
        // The batch's array takes the dispatched events; they are freed below, on this thread.
        batch.clear();
        batch.swap(s.handBack);
        s.handBackCount.store(0, std::memory_order_relaxed);
      }
    }
    if (next < total) {
      WaitFor(s, [&] { return s.frontCount.load() < QueuedCount || stop.load(); });
    }
  }
  return true;
}

void GameEventManager::RaiseEventSync(GameEventTypes eventType, GameEventArgs args) {
  if (IsMainThread()) {
    RaiseEventNow(eventType, args);
  } else {
    QueueEvent(eventType, std::move(args));
    WaitQueue(nullptr);
  }
}

bool GameEventManager::RaiseEventSync(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop) {
  if (IsMainThread()) {
    RaiseEventNow(eventType, args);
    return true;
  }
  if (!QueueEvent(eventType, std::move(args), &stop)) return false;
  return WaitQueue(&stop);
}

void GameEventManager::WakeWaiters() {
  BusState& s = Bus();
  // Unconditionally: the flag that changed is the caller's, not one Notify's callers order.
  { std::lock_guard lock(s.waitLock); }
  s.wakeUp.notify_all();
}

void GameEventManager::RaiseEventNow(GameEventTypes eventType, const GameEventArgs& args) {
  auto& list = CallbackList(Bus(), eventType);
  try {
    // By index with the count re-read: callbacks may register or unregister during the dispatch,
    // and one registered now runs in this dispatch.
    for (std::size_t i = 0; i < list.size(); ++i) {
      const GameEventCallback callback = list[i];
      callback(eventType, args);
    }
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
}

bool GameEventManager::QueueEvent(GameEventTypes eventType, GameEventArgs&& args, const std::atomic<bool>* stop,
                                  bool unbounded) {
  BusState& s = Bus();
  // The main thread only queues while firing is off (or before InitManager); waiting for itself
  // would never end, so it queues beyond the bound instead.
  const bool onMainThread = IsMainThread();
  for (;;) {
    bool warn = false;
    bool queued = false;
    {
      std::lock_guard lock(s.eventLock);
      // Looked at under the lock: whoever set the flag and then looked at the queue under the lock
      // knows this event is not behind what it saw.
      if (Stopped(stop)) return false;
      const bool full = s.eventQueue.Size() >= static_cast<std::size_t>(QueuedCount);
      if (!full || onMainThread || unbounded) {
        if (full && onMainThread && !s.overflowWarned) {
          s.overflowWarned = true;
          warn = true;
        }
        s.eventQueue.Push(eventType, std::move(args));
        MarkFilled(s);
        s.pendingCount.fetch_add(1);
        queued = true;
      }
    }
    if (queued) {
      if (warn) {
        engine::Log::Warning(fmt::format(
            "GameEventManager: the event queue is full ({0} events) while event firing is off; "
            "queueing beyond the limit",
            QueuedCount));
      }
      return true;
    }
    // Full: wait until the main thread swaps the queues. No event is dropped, unless the producer
    // is told to stop.
    WaitFor(s, [&] { return s.frontCount.load() < QueuedCount || Stopped(stop); });
  }
}

bool GameEventManager::WaitQueue(const std::atomic<bool>* stop) {
  BusState& s = Bus();
  WaitFor(s, [&] { return s.pendingCount.load() == 0 || Stopped(stop); });
  return !Stopped(stop) || s.pendingCount.load() == 0;
}

void GameEventManager::Update() { DispatchQueued(); }

void GameEventManager::DispatchQueued() {
  BusState& s = Bus();
  if (!EnableEventFiring() || s.draining) return;
  s.draining = true;
  // Dispatched events are taken off pendingCount once, when the step ends, rather than one by one:
  // a waiting producer only ever needs to see the count reach zero, and a step never waits for one.
  struct StepGuard {
    BusState& s;
    int dispatched = 0;
    ~StepGuard() {
      if (dispatched > 0) {
        s.pendingCount.fetch_sub(dispatched);
        Notify(s);
      }
      OfferDispatchedBatchEvents(s);
      s.draining = false;
    }
  } guard{s};

  // Each event leaves the queue before it is dispatched; its arguments go with it.
  auto drain = [&]() {
    while (!s.eventBackQueue.Empty()) {
      Record record = s.eventBackQueue.PopFront();
      ++guard.dispatched;
      // A queued event counts as dispatched whatever happens, so a bad record never blocks the queue.
      try {
        RaiseEventNow(record.event.eventType, record.event.args);
      } catch (const std::exception& e) {
        engine::Log::Error(e.what());
      }
      if (record.handBack) s.dispatchedBatchEvents.push_back(std::move(record.event));
      if (!EnableEventFiring()) return false;
    }
    return true;
  };

  // Events left behind when firing was switched off go first, before anything newer.
  if (!drain()) return;

  if (!s.frontFilled.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(s.eventLock);
    s.frontFilled.store(false, std::memory_order_relaxed);
    if (s.eventQueue.Empty()) return;
    s.eventQueue.Swap(s.eventBackQueue);
    s.frontCount.store(0);
    s.overflowWarned = false;
  }
  Notify(s);  // room again for producers waiting on a full queue

  // Events queued from now on wait for the next step.
  drain();
}

}  // namespace kx
