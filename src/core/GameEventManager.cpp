#include "core/GameEventManager.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/ObjectPool.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Log.h"

namespace kx {

namespace {

using EventPtr = ObjectPool<GameEventManager::GameEvent>::Item;

// First in, first out. Producers only ever push to the front queue and the main thread only ever
// pops the back queue, and the two are exchanged whole, so a vector with a read position is enough.
class EventQueue {
 public:
  std::size_t Size() const { return m_items.size() - m_head; }
  bool Empty() const { return m_head == m_items.size(); }
  void Push(EventPtr event) { m_items.push_back(std::move(event)); }
  EventPtr& Front() { return m_items[m_head]; }
  EventPtr PopFront() {
    EventPtr event = std::move(m_items[m_head++]);
    if (m_head == m_items.size()) {
      m_items.clear();
      m_head = 0;
    }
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
  std::vector<EventPtr> m_items;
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
// more than the work under the lock.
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

// The static state of the bus. Threads meet only at the front queue and the pool (eventLock) and
// at the atomics; the back queue, the callback lists and the recycling list belong to the main
// thread.
struct BusState {
  BusState() : eventPool(GameEventManager::EventPoolSize) {
    recycled.reserve(GameEventManager::EventPoolSize);
    SingletonRegistry::Register(&ResetBusForTests);
  }

  // What producers touch, together on one cache line: the lock word, the front queue and the
  // counters written under the lock, so that queueing an event moves as few lines between cores
  // as possible.
  alignas(64) EventLock eventLock;  // guards eventQueue, eventPool and overflowWarned
  bool overflowWarned = false;      // one warning per main-thread overflow, until the next swap
  std::atomic<int> frontCount{0};   // eventQueue's size, written under the lock
  // Events queued and not yet dispatched (both queues): what RaiseEventSync waits on. Raised under
  // the lock when an event is queued, lowered by the main thread at the end of the step that
  // dispatched it.
  std::atomic<int> pendingCount{0};
  std::atomic<int> idleRecords{0};  // eventPool's size, written under the lock
  EventQueue eventQueue;            // producers append here
  ObjectPool<GameEventManager::GameEvent> eventPool;

  alignas(64) std::atomic<bool> enableEventFiring{true};
  std::atomic<std::thread::id> mainThreadID{};

  EventQueue eventBackQueue;      // the main thread drains this one
  std::vector<EventPtr> recycled;  // dispatched records, returned to the pool at the next swap
  std::array<std::vector<GameEventCallback>, GameEventTypeCount> eventMap;  // filled by InitManager
  bool eventMapFilled = false;
  bool draining = false;  // the per-frame step is running
};

BusState& Bus() {
  static BusState state;
  return state;
}

void ResetBusForTests() {
  BusState& s = Bus();
  {
    std::lock_guard lock(s.eventLock);
    s.eventQueue.Clear();
    s.eventPool.Clear();
    s.overflowWarned = false;
    s.frontCount = 0;
    s.pendingCount = 0;
    s.idleRecords = 0;
  }
  s.eventBackQueue.Clear();
  s.recycled.clear();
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

// Keeps a dispatched record for the pool. Its arguments, which may own large messages, are dropped
// here, outside the lock; records beyond the pool's size are simply freed.
void KeepForPool(BusState& s, EventPtr event) {
  event->Reset();
  if (s.recycled.size() < static_cast<std::size_t>(GameEventManager::EventPoolSize)) {
    s.recycled.push_back(std::move(event));
  }
}

// Under eventLock. The records come back in the critical section of the next swap, which the
// step takes anyway, so recycling costs no extra trip through the lock.
void ReturnRecordsToPool(BusState& s) {
  for (std::size_t i = 0; i < s.recycled.size() && s.eventPool.Count() < s.eventPool.PoolSize(); ++i) {
    s.eventPool.Put(std::move(s.recycled[i]));
  }
  s.idleRecords.store(s.eventPool.Count(), std::memory_order_relaxed);
  s.recycled.clear();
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
  return Bus().mainThreadID.load(std::memory_order_relaxed) == std::this_thread::get_id();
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

void GameEventManager::RaiseEvent(GameEventTypes eventType, GameEventArgs args) {
  if (IsMainThread() && EnableEventFiring()) {
    RaiseEventNow(eventType, args);
  } else {
    QueueEvent(eventType, std::move(args));
  }
}

bool GameEventManager::RaiseEvent(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop) {
  if (IsMainThread() && EnableEventFiring()) {
    RaiseEventNow(eventType, args);
    return true;
  }
  return QueueEvent(eventType, std::move(args), &stop);
}

void GameEventManager::RaiseEventSync(GameEventTypes eventType, GameEventArgs args) {
  if (IsMainThread()) {
    RaiseEventNow(eventType, args);
  } else {
    QueueEvent(eventType, std::move(args));
    WaitQueue();
  }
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

bool GameEventManager::QueueEvent(GameEventTypes eventType, GameEventArgs&& args, const std::atomic<bool>* stop) {
  BusState& s = Bus();
  // The main thread only queues while firing is off; waiting for itself would never end, so it
  // queues beyond the bound instead.
  const bool onMainThread = IsMainThread();
  EventPtr fresh;
  for (;; std::this_thread::yield()) {
    // Full: back off until the main thread swaps the queues. No event is dropped, unless the
    // producer is told to stop.
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
    if (!onMainThread && s.frontCount.load(std::memory_order_relaxed) >= QueuedCount) continue;
    // When the pool looks empty a new record is made and filled outside the lock, which keeps the
    // time under the lock short while producers crowd in.
    if (!fresh && s.idleRecords.load(std::memory_order_relaxed) == 0) {
      fresh = std::make_shared<GameEvent>();
      fresh->eventType = eventType;
      fresh->args = std::move(args);
    }
    bool warn = false;
    {
      std::lock_guard lock(s.eventLock);
      const bool full = s.eventQueue.Size() >= static_cast<std::size_t>(QueuedCount);
      if (full && !onMainThread) continue;
      if (full && !s.overflowWarned) {
        s.overflowWarned = true;
        warn = true;
      }
      if (fresh) {
        s.eventQueue.Push(std::move(fresh));
      } else {
        EventPtr event = s.eventPool.Fetch();
        s.idleRecords.store(s.eventPool.Count(), std::memory_order_relaxed);
        event->eventType = eventType;
        event->args = std::move(args);
        s.eventQueue.Push(std::move(event));
      }
      s.frontCount.store(static_cast<int>(s.eventQueue.Size()), std::memory_order_relaxed);
      s.pendingCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (warn) {
      engine::Log::Warning(fmt::format(
          "GameEventManager: the event queue is full ({0} events) while event firing is off; "
          "queueing beyond the limit",
          QueuedCount));
    }
    return true;
  }
}

void GameEventManager::WaitQueue() {
  BusState& s = Bus();
  while (s.pendingCount.load(std::memory_order_acquire) != 0) std::this_thread::yield();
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
      if (dispatched > 0) s.pendingCount.fetch_sub(dispatched, std::memory_order_release);
      s.draining = false;
    }
  } guard{s};

  auto dispatch = [](GameEvent& event) {
    // A queued event counts as dispatched whatever happens, so a bad record never blocks the queue.
    try {
      RaiseEventNow(event.eventType, event.args);
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
    }
  };

  // Events left behind when firing was switched off go first, before anything newer. Each leaves
  // the queue before it is dispatched.
  while (!s.eventBackQueue.Empty()) {
    EventPtr event = s.eventBackQueue.PopFront();
    ++guard.dispatched;
    dispatch(*event);
    KeepForPool(s, std::move(event));
    if (!EnableEventFiring()) return;
  }

  if (s.frontCount.load(std::memory_order_acquire) == 0) return;
  {
    std::lock_guard lock(s.eventLock);
    if (s.eventQueue.Empty()) return;
    ReturnRecordsToPool(s);
    s.eventQueue.Swap(s.eventBackQueue);
    s.frontCount.store(0, std::memory_order_relaxed);
    s.overflowWarned = false;
  }

  // Events queued from now on wait for the next step. Here an event leaves the queue only once
  // dispatched, which is what RaiseEventSync waits for.
  while (!s.eventBackQueue.Empty()) {
    dispatch(*s.eventBackQueue.Front());
    KeepForPool(s, s.eventBackQueue.PopFront());
    ++guard.dispatched;
    if (!EnableEventFiring()) return;
  }
}

}  // namespace kx
