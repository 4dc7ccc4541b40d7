/*
 * Keeps the process-wide list of enabled raycasters, which the event system reads to find pointer
 * hits. Enabling appends and disabling removes, with m_registered guarding against a double entry.
 */
#include "engine/ui/BaseRaycaster.h"

#include <algorithm>
#include <limits>

namespace engine {
namespace {

std::vector<BaseRaycaster*>& Raycasters() {
  // Never freed, so a raycaster destroyed late in shutdown can still remove itself.
  static auto* list = new std::vector<BaseRaycaster*>;
  return *list;
}

}  // namespace

BaseRaycaster::BaseRaycaster() = default;
BaseRaycaster::BaseRaycaster(const BaseRaycaster& other) : ScriptComponent(other) {}

BaseRaycaster::~BaseRaycaster() {
  if (m_registered) std::erase(Raycasters(), this);
}

// The lowest value, so a raycaster without its own priority never outranks another.
int BaseRaycaster::GetSortOrderPriority() const { return std::numeric_limits<int>::min(); }
int BaseRaycaster::GetRenderOrderPriority() const { return std::numeric_limits<int>::min(); }

const std::vector<BaseRaycaster*>& BaseRaycaster::GetRaycasters() { return Raycasters(); }

void BaseRaycaster::OnEnable() {
  if (m_registered) return;
  m_registered = true;
  Raycasters().push_back(this);
}

void BaseRaycaster::OnDisable() {
  if (!m_registered) return;
  m_registered = false;
  std::erase(Raycasters(), this);
}

void BaseRaycaster::OnDestroy() { OnDisable(); }

}  // namespace engine
