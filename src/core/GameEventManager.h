#pragma once
// The event bus: the one hand-over point between the socket's threads and the main thread, and the
// system's internal notification bus. Events may be raised on any thread; callbacks always run on
// the main thread, at once when the event is raised there while firing is on, otherwise in the
// manager's per-frame step (Update), in raising order.
//
// All members are static; the component exists to receive the per-frame step and to run
// InitManager once (it creates the callback lists). The main thread is known before that: it is
// the engine's main thread (the thread that first used the engine), so a main-thread raise never
// waits for room in the queue whatever the order of creation.
//
// Producers that find the queue full, and RaiseEventSync callers on other threads, sleep on a
// condition variable after a short spin; the main thread wakes them when it swaps the queues or
// has emptied them. A stoppable wait also ends when its flag is set and WakeWaiters is called.

#include <atomic>
#include <memory>
#include <vector>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "core/IPoolableObject.h"
#include "core/ManagerTemplate.h"
#include "core/Value.h"

namespace kx {

class GameEventManager : public ManagerTemplate<GameEventManager> {
  KX_COMPONENT(GameEventManager)

 public:
  // A queued event. The queues hold the records themselves and keep their arrays between frames,
  // so queueing allocates nothing once they have grown.
  class GameEvent : public IPoolableObject {
   public:
    GameEvent() = default;
    GameEvent(GameEventTypes type, GameEventArgs arguments) : eventType(type), args(std::move(arguments)) {}
    GameEventTypes eventType = GameEventTypes::Inavlid;
    GameEventArgs args;
    void Reset() override;
  };
  // Events a producer gathers and hands over together, under one lock.
  using EventBatch = std::vector<GameEvent>;

  // The most events the front queue holds before producers on other threads wait.
  static constexpr int QueuedCount = 100;

  // Main thread. The same callback may be registered several times and is then called as often;
  // Unregister removes the most recent equal registration. KeyNotFoundException before InitManager
  // or for a type outside GameEventTypes.
  static void RegisterEvent(GameEventTypes eventType, GameEventCallback callback);
  static void UnregisterEvent(GameEventTypes eventType, GameEventCallback callback);

  // Any thread. Dispatched inside the call on the main thread while firing is on, else queued;
  // a producer on another thread waits (yielding) while the front queue is full.
  static void RaiseEvent(GameEventTypes eventType, GameEventArgs args = {});
  // RaiseEvent for a producer that must stay stoppable (the socket's I/O thread, which shutdown
  // joins): waiting on a full queue gives up, dropping the event, once `stop` turns true. Returns
  // whether the event was raised.
  static bool RaiseEvent(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop);
  // The events of the batch in their order, as RaiseEvent would raise them one by one, but handed
  // over under one lock for as many as there is room for. Stoppable as above: once `stop` is true
  // the rest is dropped and false returned. The batch is left empty (its array kept).
  static bool RaiseEvents(EventBatch& batch, const std::atomic<bool>& stop);
  // RaiseEvent for an event that must not wait for room (one per connection state change, raised
  // while the raiser holds its own lock): queued beyond the bound if need be. Not queued, and
  // false, when `stop` is already true.
  static bool RaiseEventUnbounded(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop);
  // RaiseEvent for an event that ends what queued events began (a connection's end): on the main
  // thread with firing on it is dispatched at once only when no queued event is waiting, else it
  // is queued behind them (beyond the bound if need be), so it never overtakes them.
  static void RaiseEventBehindQueued(GameEventTypes eventType, GameEventArgs args = {});
  // On the main thread dispatches at once whatever the switch says; on another thread queues the
  // event, then waits until the main thread has emptied both queues.
  static void RaiseEventSync(GameEventTypes eventType, GameEventArgs args = {});
  // RaiseEventSync whose queueing and waiting give up once `stop` is true. Returns whether the
  // event was queued (or dispatched).
  static bool RaiseEventSync(GameEventTypes eventType, GameEventArgs args, const std::atomic<bool>& stop);
  // Wakes every waiting producer so that it looks at its stop flag again; call after setting one.
  static void WakeWaiters();

  // Off holds all queued dispatch back, and main-thread RaiseEvent calls are queued too. Written on
  // the main thread only.
  static bool EnableEventFiring();
  static void SetEnableEventFiring(bool enable);

  // Events waiting in both queues.
  static int QueuedEventCount();
  // The engine's main thread, from the start.
  static bool IsMainThread();

  // The per-frame step: dispatches the queued events.
  void Update() override;

 protected:
  void InitManager() override;

 private:
  static void RaiseEventNow(GameEventTypes eventType, const GameEventArgs& args);
  static bool QueueEvent(GameEventTypes eventType, GameEventArgs&& args, const std::atomic<bool>* stop = nullptr,
                         bool unbounded = false);
  static bool WaitQueue(const std::atomic<bool>* stop);
  static void DispatchQueued();
};

}  // namespace kx
