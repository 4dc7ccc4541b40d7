#pragma once
// Shows warning markers for the scripts: each an instance of its shape type's template, pooled per
// shape type (last in, first out), stepped once a frame and recycled once its lifetime passes or
// the scripts complete it. The state is class-wide; the instance is the manager on its scene
// object, whose frame step walks and whose transform holds every marker instance.

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "world/EffectWarningObject.h"

namespace kx {

class EffectWarningManager : public ManagerTemplate<EffectWarningManager> {
  KX_COMPONENT(EffectWarningManager)

 public:
  // A free marker of the shape type, else a new one, shown at (x, y, z) stretched to (rangeX, 1,
  // rangeZ) for `lifetime` seconds (-1: until completed). Shown during a walk it waits in
  // `pending` and joins the live list when the walk ends. A template that cannot be loaded throws,
  // and the marker stays free.
  static std::shared_ptr<EffectWarningObject> ShowWarning(int shapeType, float x, float y, float z, float rangeX,
                                                          float rangeZ, float lifetime);
  // Every live marker recycled and its instance destroyed, then every free marker's instance
  // destroyed (the markers stay in their lists), then the templates forgotten.
  static void ClearAll();

  static inline int ENTITY_POOL_SIZE = 50;

  static void UpdateWarnings();
  // Every marker forgotten and the templates dropped (tests and a full reset); the size stays.
  static void Clear();

  static const std::map<int, std::vector<std::shared_ptr<EffectWarningObject>>>& Pool() { return pool; }
  static const std::list<std::shared_ptr<EffectWarningObject>>& ActiveEffects() { return activeEffects; }
  static const std::vector<std::shared_ptr<EffectWarningObject>>& Pending() { return pending; }
  static bool Updating() { return updateing; }

  void Update() override { UpdateWarnings(); }

 protected:
  void InitManager() override {}

 private:
  static void ProcessExpiredEffect(const std::shared_ptr<EffectWarningObject>& marker);

  static inline std::map<int, std::vector<std::shared_ptr<EffectWarningObject>>> pool;
  static inline std::list<std::shared_ptr<EffectWarningObject>> activeEffects;
  static inline std::vector<std::shared_ptr<EffectWarningObject>> pending;
  static inline bool updateing = false;
};

}  // namespace kx
