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
#include "engine/Log.h"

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

void ResetBusForTests();

struct BusState {
  BusState() : eventPool(GameEventManager::EventPoolSize) { SingletonRegistry::Register(&ResetBusForTests); }

  // eventLock guards both queues, the pool and the overflow flag.
  std::mutex eventLock;
  EventQueue eventQueue;      // producers append here
  EventQueue eventBackQueue;  // the main thread drains this one
  ObjectPool<GameEventManager::GameEvent> eventPool;
  bool overflowWarned = false;  // one warning per main-thread overflow, until the next swap

  // Filled by InitManager; read by dispatch on the main thread.
  std::array<std::vector<GameEventCallback>, GameEventTypeCount> eventMap;
  bool eventMapFilled = false;
  bool draining = false;  // the per-frame step is running

  std::atomic<bool> enableEventFiring{true};
  std::atomic<std::thread::id> mainThreadID{};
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
    s.eventBackQueue.Clear();
    s.eventPool.Clear();
    s.overflowWarned = false;
    for (auto& list : s.eventMap) list.clear();
    s.eventMapFilled = false;
  }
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

// A queued event counts as dispatched whatever happens to it, so a bad record never blocks the queue.
void DispatchRecord(GameEventTypes eventType, const GameEventArgs& args, void (*raise)(GameEventTypes, const GameEventArgs&)) {
  try {
    raise(eventType, args);
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
}

// Drops the record's arguments outside the lock (they may own large messages), then returns it.
void Recycle(BusState& s, EventPtr event) {
  event->Reset();
  std::lock_guard lock(s.eventLock);
  s.eventPool.Put(std::move(event));
}

}  // namespace

void GameEventManager::GameEvent::Reset() {
  eventType = GameEventTypes::Inavlid;
  args = GameEventArgs{};
}

void GameEventManager::InitManager() {
  BusState& s = Bus();
  {
    std::lock_guard lock(s.eventLock);
    for (auto& list : s.eventMap) list.clear();
    s.eventMapFilled = true;
  }
  s.mainThreadID.store(std::this_thread::get_id());
}

bool GameEventManager::IsMainThread() {
  return Bus().mainThreadID.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool GameEventManager::EnableEventFiring() { return Bus().enableEventFiring.load(); }

void GameEventManager::SetEnableEventFiring(bool enable) { Bus().enableEventFiring.store(enable); }

int GameEventManager::QueuedEventCount() {
  BusState& s = Bus();
  std::lock_guard lock(s.eventLock);
  return static_cast<int>(s.eventQueue.Size() + s.eventBackQueue.Size());
}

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

void GameEventManager::QueueEvent(GameEventTypes eventType, GameEventArgs&& args) {
  BusState& s = Bus();
  // The main thread only queues while firing is off; waiting for itself would never end, so it
  // queues beyond the bound instead.
  const bool onMainThread = IsMainThread();
  for (;;) {
    bool queued = false;
    bool warn = false;
    {
      std::lock_guard lock(s.eventLock);
      const bool full = s.eventQueue.Size() >= static_cast<std::size_t>(QueuedCount);
      if (!full || onMainThread) {
        if (full && !s.overflowWarned) {
          s.overflowWarned = true;
          warn = true;
        }
        EventPtr event = s.eventPool.Fetch();
        event->eventType = eventType;
        event->args = std::move(args);
        s.eventQueue.Push(std::move(event));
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
      return;
    }
    // Full: back off until the main thread swaps the queues. No event is dropped.
    std::this_thread::yield();
  }
}

void GameEventManager::WaitQueue() {
  BusState& s = Bus();
  for (;;) {
    {
      std::lock_guard lock(s.eventLock);
      if (s.eventQueue.Empty() && s.eventBackQueue.Empty()) return;
    }
    std::this_thread::yield();
  }
}

void GameEventManager::Update() { DispatchQueued(); }

void GameEventManager::DispatchQueued() {
  BusState& s = Bus();
  if (!EnableEventFiring() || s.draining) return;
  s.draining = true;
  struct DrainGuard {
    bool& flag;
    ~DrainGuard() { flag = false; }
  } guard{s.draining};

  // Events left behind when firing was switched off go first, before anything newer.
  for (;;) {
    EventPtr event;
    {
      std::lock_guard lock(s.eventLock);
      if (s.eventBackQueue.Empty()) break;
      event = s.eventBackQueue.PopFront();
    }
    DispatchRecord(event->eventType, event->args, &RaiseEventNow);
    Recycle(s, std::move(event));
    if (!EnableEventFiring()) return;
  }

  {
    std::lock_guard lock(s.eventLock);
    if (s.eventQueue.Empty()) return;
    s.eventQueue.Swap(s.eventBackQueue);
    s.overflowWarned = false;
  }

  // Only this step touches the back queue's contents, so its head is read without the lock; an
  // event leaves the queue only once dispatched, which is what RaiseEventSync waits for.
  while (!s.eventBackQueue.Empty()) {
    GameEvent& head = *s.eventBackQueue.Front();
    DispatchRecord(head.eventType, head.args, &RaiseEventNow);
    head.Reset();
    {
      std::lock_guard lock(s.eventLock);
      s.eventPool.Put(s.eventBackQueue.PopFront());
    }
    if (!EnableEventFiring()) return;
  }
}

}  // namespace kx
