/*
 * Shared steps for input modules: telling the event system when a module comes or goes, moving a
 * pointer's hover from one object to another, and lending out reusable event data. The hover state
 * lives in the PointerEventData passed in, while the axis and base event data belong to the module
 * and are tied to its event system on first use.
 */
#include "engine/ui/BaseInputModule.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerEventData.h"

namespace engine {

BaseInputModule::BaseInputModule() = default;
// Event data and the raycast list are not copied: the copy starts unbound and ties its data to its
// own event system when first asked.
BaseInputModule::BaseInputModule(const BaseInputModule& other) : ScriptComponent(other) {}
BaseInputModule::~BaseInputModule() = default;

EventSystem* BaseInputModule::GetEventSystem() const { return GetComponent<EventSystem>(); }

void BaseInputModule::OnEnable() {
  if (EventSystem* system = GetEventSystem()) system->UpdateModules();
}

void BaseInputModule::OnDisable() {
  if (EventSystem* system = GetEventSystem()) system->UpdateModules();
}

RaycastResult BaseInputModule::FindFirstRaycast(const std::vector<RaycastResult>& candidates) {
  for (const RaycastResult& candidate : candidates) {
    if (candidate.gameObject.Get() != nullptr) return candidate;
  }
  return {};
}

GameObject* BaseInputModule::FindCommonRoot(GameObject* g1, GameObject* g2) {
  if (g1 == nullptr || g2 == nullptr) return nullptr;
  // Walks up from g1 and compares each step with the whole chain above g2, so the first match is
  // the nearest. Two buttons in one panel give the panel; separate trees give null, which lets the
  // walks below run to the top.
  for (Transform* t1 = g1->GetTransform(); t1 != nullptr; t1 = t1->GetParent()) {
    for (Transform* t2 = g2->GetTransform(); t2 != nullptr; t2 = t2->GetParent()) {
      if (t1 == t2) return t1->GetGameObject();
    }
  }
  return nullptr;
}

void BaseInputModule::HandlePointerExitAndEnter(PointerEventData& data, GameObject* newEnterTarget) {
  // With no old target there is no path to walk, so the hovered list alone tells who still needs
  // an exit.
  if (newEnterTarget == nullptr || data.pointerEnter.Get() == nullptr) {
    const auto hovered = data.hovered;  // handlers may change the pointer's state
    for (const Ref<GameObject>& go : hovered) {
      ExecuteEvents::Execute<IPointerExitHandler>(go.Get(), data, ExecuteEvents::pointerExitHandler);
    }
    data.hovered.clear();
    if (newEnterTarget == nullptr) {
      data.pointerEnter.Reset();
      return;
    }
  }
  if (data.pointerEnter.Get() == newEnterTarget) return;

  // Moving from button A to button B in one panel exits A and enters B; the panel gets neither
  // event and stays in hovered. With no old target the root is null and every ancestor is entered.
  GameObject* commonRoot = FindCommonRoot(data.pointerEnter.Get(), newEnterTarget);
  if (GameObject* entered = data.pointerEnter.Get()) {
    for (Transform* t = entered->GetTransform(); t != nullptr; t = t->GetParent()) {
      GameObject* go = t->GetGameObject();
      if (go == commonRoot) break;
      ExecuteEvents::Execute<IPointerExitHandler>(go, data, ExecuteEvents::pointerExitHandler);
      std::erase_if(data.hovered, [go](const Ref<GameObject>& h) { return h.Get() == go || h.Get() == nullptr; });
    }
  }
  // Set before the enter handlers run, so they already see the new target.
  data.pointerEnter = newEnterTarget;
  for (Transform* t = newEnterTarget->GetTransform(); t != nullptr; t = t->GetParent()) {
    GameObject* go = t->GetGameObject();
    if (go == commonRoot) break;
    ExecuteEvents::Execute<IPointerEnterHandler>(go, data, ExecuteEvents::pointerEnterHandler);
    data.hovered.emplace_back(go);
  }
}

void BaseInputModule::BindEventData() {
  // The data is rebuilt when the module's event system is no longer the one it was made with.
  if (m_eventDataBound && m_baseEventData.GetEventSystem() == GetEventSystem()) return;
  m_axisEventData = AxisEventData(GetEventSystem());
  m_baseEventData = BaseEventData(GetEventSystem());
  m_eventDataBound = true;
}

AxisEventData& BaseInputModule::GetAxisEventData(float x, float y, float moveDeadZone) {
  BindEventData();
  m_axisEventData.Reset();
  m_axisEventData.moveVector = Vector2(x, y);
  m_axisEventData.moveDir = DetermineMoveDirection(x, y, moveDeadZone);
  return m_axisEventData;
}

BaseEventData& BaseInputModule::GetBaseEventData() {
  BindEventData();
  m_baseEventData.Reset();
  return m_baseEventData;
}

}  // namespace engine
