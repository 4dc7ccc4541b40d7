#pragma once
// The engine's internal object table: instance ids, generation-counted slots, ownership of engine
// objects, deferred destroys and the reclaiming of destroyed objects' memory. Only the engine's
// object files use it; everyone else goes through Object, GameObject and Ref.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class ObjectTable {
 public:
  static int NextInstanceId();
  static ObjectHandle Register(Object* o);
  static void Unregister(Object* o);  // from ~Object
  static void TakeOwnership(Object* o, std::unique_ptr<Object> owned);
  static bool IsOwned(const Object* o);

  static Object* Resolve(ObjectHandle h);     // live objects only
  static Object* ResolveAny(ObjectHandle h);  // also destroyed ones not yet reclaimed

  // Marks an object (a GameObject: its whole subtree) dead and queues it for the end of the frame.
  static void RequestDestroy(Object* o);
  static void ScheduleDestroy(Object* o, double dueTime);
  // Runs the teardown of an object now (once); the memory waits for Reclaim.
  static void Teardown(Object* o);
  // The end-of-frame destroy pass: every request whose due time has come.
  static void ProcessPendingDestroys(double now);
  static void ClearPendingDestroys();

  // While any guard lives (a frame step, a life-cycle dispatch, a teardown), memory is not reclaimed.
  // Only the outermost guard of a frame step or of a DestroyImmediate reclaims when it ends: other
  // calls (AddComponent, SetActive, Instantiate...) hand back or keep using objects that their
  // life-cycle calls may have destroyed, so what those destroyed waits for the next reclaim point.
  class BusyGuard {
   public:
    explicit BusyGuard(bool reclaimOnExit = false);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

   private:
    bool m_reclaimOnExit;
  };
  static bool IsBusy();
  static void Reclaim();

  // Every object in the table that is alive or not yet torn down (for Reset and Quit).
  static std::vector<Object*> AllObjects();

 private:
  static void MarkDead(Object* o, bool queue);
};

}  // namespace engine
