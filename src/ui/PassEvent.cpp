/*
 * FindPassTarget raycasts at the event's position and picks the object to pass to, and
 * PassReceivers holds the stack that ExecutePassed pushes and pops around each handler.
 */
#include "ui/PassEvent.h"

#include "engine/ui/EventSystem.h"
#include "engine/ui/RaycastResult.h"

namespace kx {

namespace detail {
std::vector<const engine::GameObject*>& PassReceivers() {
  // A function-local static, so the header's templates share one list whatever their handler type.
  static std::vector<const engine::GameObject*> receivers;
  return receivers;
}
}  // namespace detail

engine::GameObject* FindPassTarget(const engine::PointerEventData& eventData, const engine::GameObject* reference) {
  engine::EventSystem* system = engine::EventSystem::GetCurrent();
  if (system == nullptr) return nullptr;
  std::vector<engine::RaycastResult> hits;
  system->RaycastAll(eventData, hits);
  if (hits.empty()) return nullptr;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].gameObject.Get() != reference) continue;
    // With hits A, B, C, reference B gives C and reference C gives null.
    return i + 1 < hits.size() ? hits[i + 1].gameObject.Get() : nullptr;
  }
  return hits.front().gameObject.Get();
}

}  // namespace kx
