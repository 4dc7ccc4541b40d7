#pragma once
// Hands out pooled effect objects to the scripts, steps every live one once a frame, tells the
// scripts when a timer falls due (prepare, process, complete) and recycles finished or expired
// objects into a pool used last in, first out. The state is class-wide; the instance is the
// manager on its scene object, whose frame step walks and whose transform holds free containers.

#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "world/EffectObject.h"

namespace kx {

class EffectManager : public ManagerTemplate<EffectManager> {
  KX_COMPONENT(EffectManager)

 public:
  using EffectCallback = std::function<void(int ownerID, int effectID)>;

  // The last pooled object, else a new one; its owner and effect ids set. Handed out during a walk
  // it waits in `pending` and joins the live list when the walk ends.
  static std::shared_ptr<EffectObject> GetEffectObject(int ownerID, int effectID);

  static void SetOnEffectComplete(EffectCallback callback) { OnEffectComplete = std::move(callback); }
  static void SetOnEffectPrepare(EffectCallback callback) { OnEffectPrepare = std::move(callback); }
  static void SetOnEffectProcess(EffectCallback callback) { OnEffectProcess = std::move(callback); }
  static const EffectCallback& GetOnEffectComplete() { return OnEffectComplete; }
  static const EffectCallback& GetOnEffectPrepare() { return OnEffectPrepare; }
  static const EffectCallback& GetOnEffectProcess() { return OnEffectProcess; }

  static inline int ENTITY_POOL_SIZE = 500;

  // One walk over as many live objects as the list held at its start, each successor taken first.
  // A walk asked for from inside a walk (a callback) is refused.
  static void UpdateEffects();
  // Every object and callback forgotten (tests and a full reset); the pool size stays.
  static void Clear();

  static const std::vector<std::shared_ptr<EffectObject>>& Pool() { return pool; }
  static const std::list<std::shared_ptr<EffectObject>>& ActiveEffects() { return activeEffects; }
  static const std::vector<std::shared_ptr<EffectObject>>& Pending() { return pending; }
  static bool Updating() { return updateing; }

  void Update() override { UpdateEffects(); }

 protected:
  void InitManager() override {}

 private:
  static void ProcessExpiredEffect(const std::shared_ptr<EffectObject>& effect);
  static void Raise(const EffectCallback& callback, int ownerID, int effectID);

  static inline std::vector<std::shared_ptr<EffectObject>> pool;
  static inline std::list<std::shared_ptr<EffectObject>> activeEffects;
  static inline std::vector<std::shared_ptr<EffectObject>> pending;
  static inline bool updateing = false;
  static inline EffectCallback OnEffectComplete;
  static inline EffectCallback OnEffectPrepare;
  static inline EffectCallback OnEffectProcess;
};

}  // namespace kx
