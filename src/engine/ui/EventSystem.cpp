/*
 * Enabled event systems share one list, whose last entry is current, and one input-phase handler
 * that exists while the list is not empty. Each frame the handler refreshes the input and ticks
 * the current system, which updates its modules, picks the active one and lets it process.
 * Selection changes send their events from here under a guard against nesting. RaycastAll gathers
 * hits from the enabled raycasters and sorts them front to back.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/BaseInputModule.h"
#include "engine/ui/BaseRaycaster.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/HierarchyOrder.h"
#include "engine/ui/PointerEventData.h"

namespace engine {
namespace {

struct SystemRegistry {
  std::vector<EventSystem*> systems;  // enabled, oldest first; the last is the current one
  // 0 means that no handler is installed.
  int handlerId = 0;
};

SystemRegistry& Registry() {
  // Allocated once and never freed, so an event system destroyed during program shutdown can still
  // reach the list.
  static auto* registry = new SystemRegistry;
  return *registry;
}

// Brings the handler in line with the list, so it must follow each addition or removal. Calling it
// again without a change does nothing.
void UpdateHandler() {
  SystemRegistry& r = Registry();
  if (!r.systems.empty() && r.handlerId == 0) {
    r.handlerId = Engine::AddPhaseHandler(FramePhase::Input, [] {
      // Input is refreshed first, so the modules ticked below read this frame's state.
      Input::Update();
      if (EventSystem* current = EventSystem::GetCurrent()) current->Tick();
    });
  } else if (r.systems.empty() && r.handlerId != 0) {
    Engine::RemovePhaseHandler(r.handlerId);
    r.handlerId = 0;
  }
}

// Front to back: the camera drawn last, an overlay canvas over every camera, a higher canvas
// sorting order, then (on one canvas order) the graphic drawn later (the later one in hierarchy
// order), then the nearer hit, then the order found.
bool RaycastBefore(const RaycastResult& lhs, const RaycastResult& rhs) {
  const BaseRaycaster* lm = lhs.module.Get();
  const BaseRaycaster* rm = rhs.module.Get();
  // Camera and canvas priorities belong to the raycaster, so they can only separate hits from two
  // different ones.
  if (lm != rm && lm != nullptr && rm != nullptr) {
    const Camera* lc = lm->GetEventCamera();
    const Camera* rc = rm->GetEventCamera();
    // Depth counts only when both sides have a camera; if either has none, the sort order priority
    // decides next.
    if (lc != nullptr && rc != nullptr && lc->GetDepth() != rc->GetDepth()) return lc->GetDepth() > rc->GetDepth();
    if (lm->GetSortOrderPriority() != rm->GetSortOrderPriority()) {
      return lm->GetSortOrderPriority() > rm->GetSortOrderPriority();
    }
    if (lm->GetRenderOrderPriority() != rm->GetRenderOrderPriority()) {
      return lm->GetRenderOrderPriority() > rm->GetRenderOrderPriority();
    }
  }
  if (lhs.sortingLayer != rhs.sortingLayer) return lhs.sortingLayer > rhs.sortingLayer;
  if (lhs.sortingOrder != rhs.sortingOrder) return lhs.sortingOrder > rhs.sortingOrder;
  // Depth is compared only within one raycaster; hits from different ones are placed by hierarchy
  // order instead.
  if (lm == rm) {
    if (lhs.depth != rhs.depth) return lhs.depth > rhs.depth;
  } else if (const GameObject *lg = lhs.gameObject.Get(), *rg = rhs.gameObject.Get(); lg != nullptr && rg != nullptr) {
    const int order = CompareHierarchyOrder(lg, rg);
    if (order != 0) return order > 0;
  }
  if (lhs.distance != rhs.distance) return lhs.distance < rhs.distance;
  return lhs.index < rhs.index;
}

}  // namespace

EventSystem::EventSystem() = default;
// The selection, the module list and the registration are left at their defaults: a copy joins the
// list only through its own OnEnable.
EventSystem::EventSystem(const EventSystem& other)
    : ScriptComponent(other),
      m_firstSelected(other.m_firstSelected),
      m_sendNavigationEvents(other.m_sendNavigationEvents),
      m_dragThreshold(other.m_dragThreshold) {}

EventSystem::~EventSystem() {
  // Covers destruction while still registered, which would leave a dangling pointer in the list
  // and possibly a handler with nothing to tick.
  if (m_registered) {
    std::erase(Registry().systems, this);
    UpdateHandler();
  }
}

EventSystem* EventSystem::GetCurrent() {
  const auto& systems = Registry().systems;
  return systems.empty() ? nullptr : systems.back();
}

void EventSystem::SetCurrent(EventSystem* eventSystem) {
  auto& systems = Registry().systems;
  auto it = std::find(systems.begin(), systems.end(), eventSystem);
  // Null is never in the list, so this check turns it away along with disabled systems.
  if (it == systems.end()) return;
  systems.erase(it);
  systems.push_back(eventSystem);
}

void EventSystem::OnEnable() {
  // The flag keeps a system from entering the list twice when OnEnable is repeated.
  if (!m_registered) {
    m_registered = true;
    Registry().systems.push_back(this);
    UpdateHandler();
  }
  UpdateModules();
}

void EventSystem::OnDisable() {
  if (BaseInputModule* module = m_currentInputModule.Get()) module->DeactivateModule();
  m_currentInputModule.Reset();
  if (m_registered) {
    m_registered = false;
    std::erase(Registry().systems, this);
    UpdateHandler();
  }
}

// OnDisable can run twice without harm: the second time there is no current module left and the
// flag is already cleared.
void EventSystem::OnDestroy() { OnDisable(); }

void EventSystem::UpdateModules() {
  m_modules.clear();
  if (GetGameObject() == nullptr) return;
  for (BaseInputModule* module : GetGameObject()->GetComponents<BaseInputModule>()) {
    if (module->IsActiveAndEnabled() && !module->IsDestroyed()) m_modules.emplace_back(module);
  }
}

void EventSystem::SetSelectedGameObject(GameObject* selected, BaseEventData* pointer) {
  if (m_selectionGuard) {
    Log::Error("Attempting to select " + (selected != nullptr ? selected->GetName() : std::string("null")) +
                   " while already selecting an object.",
               this);
    return;
  }
  // Checked after the guard, so even reselecting the same object from inside a handler logs the
  // error.
  if (selected == m_currentSelected.Get()) return;
  BaseEventData plain(this);
  BaseEventData& data = pointer != nullptr ? *pointer : plain;
  // Stays up across both events. During deselect the current selection is still the old object,
  // during select it is already the new one.
  m_selectionGuard = true;
  ExecuteEvents::Execute<IDeselectHandler>(m_currentSelected.Get(), data, ExecuteEvents::deselectHandler);
  m_currentSelected = selected;
  ExecuteEvents::Execute<ISelectHandler>(m_currentSelected.Get(), data, ExecuteEvents::selectHandler);
  m_selectionGuard = false;
}

void EventSystem::RaycastAll(const PointerEventData& eventData, std::vector<RaycastResult>& raycastResults) const {
  raycastResults.clear();
  // A raycaster may be disabled by a handler run from another raycast; walk a snapshot.
  const std::vector<BaseRaycaster*> raycasters = BaseRaycaster::GetRaycasters();
  for (BaseRaycaster* raycaster : raycasters) {
    // The snapshot holds raw pointers, so the alive check has to come before any call on the
    // raycaster.
    if (!Object::IsAlive(raycaster) || !raycaster->IsActiveAndEnabled()) continue;
    raycaster->Raycast(eventData, raycastResults);
  }
  std::stable_sort(raycastResults.begin(), raycastResults.end(), RaycastBefore);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  const BaseInputModule* module = m_currentInputModule.Get();
  return module != nullptr && module->IsPointerOverGameObject(pointerId);
}

void EventSystem::ChangeEventModule(BaseInputModule* module) {
  if (m_currentInputModule.Get() == module) return;
  // The old module is deactivated before the new one is activated, and m_currentInputModule still
  // names the old one during both calls.
  if (BaseInputModule* old = m_currentInputModule.Get()) old->DeactivateModule();
  if (module != nullptr) module->ActivateModule();
  m_currentInputModule = module;
}

void EventSystem::Tick() {
  if (GetCurrent() != this) return;
  // Modules may enable or disable modules: walk a snapshot.
  const std::vector<Ref<BaseInputModule>> modules = m_modules;
  for (const Ref<BaseInputModule>& ref : modules) {
    // Every active module is updated, not just the chosen one, before any is asked whether it
    // wants to take over.
    if (BaseInputModule* module = ref.Get(); module != nullptr && module->IsActiveAndEnabled()) module->UpdateModule();
  }

  bool changed = false;
  for (const Ref<BaseInputModule>& ref : modules) {
    BaseInputModule* module = ref.Get();
    if (module == nullptr || !module->IsActiveAndEnabled()) continue;
    if (module->IsModuleSupported() && module->ShouldActivateModule()) {
      if (m_currentInputModule.Get() != module) {
        ChangeEventModule(module);
        changed = true;
      }
      // The first willing module ends the search even when it is already current, so later modules
      // cannot displace it.
      break;
    }
  }
  // The fallback runs only when there is no current module. One that no longer wants to be active
  // therefore stays current until another asks for the role.
  if (m_currentInputModule.Get() == nullptr) {
    for (const Ref<BaseInputModule>& ref : modules) {
      BaseInputModule* module = ref.Get();
      if (module != nullptr && module->IsActiveAndEnabled() && module->IsModuleSupported()) {
        ChangeEventModule(module);
        changed = true;
        break;
      }
    }
  }
  // A module activated in this tick is first processed in the next one.
  if (!changed) {
    if (BaseInputModule* module = m_currentInputModule.Get()) module->Process();
  }
}

}  // namespace engine
