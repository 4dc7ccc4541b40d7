#pragma once
// The event bus: the one hand-over point between the socket's threads and the main thread, and the
// system's internal notification bus. Events may be raised on any thread; callbacks always run on
// the main thread, at once when the event is raised there while firing is on, otherwise in the
// manager's per-frame step (Update), in raising order.
//
// All members are static; the component exists to receive the per-frame step and to run
// InitManager once (it records the main thread and creates the callback lists).

#include <atomic>
#include <memory>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "core/IPoolableObject.h"
#include "core/ManagerTemplate.h"
#include "core/Value.h"

namespace kx {

class GameEventManager : public ManagerTemplate<GameEventManager> {
  KX_COMPONENT(GameEventManager)

 public:
  // A queued event.
  class GameEvent : public IPoolableObject {
   public:
    GameEventTypes eventType = GameEventTypes::Inavlid;
    GameEventArgs args;
    void Reset() override;
  };

  // The most events the front queue holds before producers on other threads wait.
  static constexpr int QueuedCount = 100;
  static constexpr int EventPoolSize = 20;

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
  // On the main thread dispatches at once whatever the switch says; on another thread queues the
  // event, then waits until the main thread has emptied both queues.
  static void RaiseEventSync(GameEventTypes eventType, GameEventArgs args = {});

  // Off holds all queued dispatch back, and main-thread RaiseEvent calls are queued too. Written on
  // the main thread only.
  static bool EnableEventFiring();
  static void SetEnableEventFiring(bool enable);

  // Events waiting in both queues.
  static int QueuedEventCount();
  // The thread that ran InitManager; no thread before.
  static bool IsMainThread();

  // The per-frame step: dispatches the queued events.
  void Update() override;

 protected:
  void InitManager() override;

 private:
  static void RaiseEventNow(GameEventTypes eventType, const GameEventArgs& args);
  static bool QueueEvent(GameEventTypes eventType, GameEventArgs&& args, const std::atomic<bool>* stop = nullptr);
  static void WaitQueue();
  static void DispatchQueued();
};

}  // namespace kx
