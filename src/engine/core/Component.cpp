/*
 * Connects a component to its GameObject, the life-cycle code and the task scheduler. It decides
 * whether a request applies in the current state, then leaves callbacks and tasks to those
 * helpers.
 */
#include "engine/core/Component.h"

#include "engine/core/ComponentLifecycle.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTable.h"
#include "engine/core/Task.h"
#include "engine/core/TaskScheduler.h"

namespace engine {

Component::Component() = default;

// Everything not listed takes its default, so the copy starts detached, unregistered and with no
// life-cycle call made.
Component::Component(const Component& other) : Object(other), m_enabled(other.m_enabled) {}

Component::~Component() = default;

Transform* Component::GetTransform() const {
  return m_gameObject != nullptr ? m_gameObject->GetTransform() : nullptr;
}

bool Component::IsActiveAndEnabled() const {
  return m_enabled && m_gameObject != nullptr && m_gameObject->IsActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (m_enabled == enabled) return;
  m_enabled = enabled;
  // Until the object is active and Awake has begun, only the flag is recorded; Activate reads it
  // later to decide on OnEnable.
  if (m_gameObject == nullptr || !m_gameObject->IsActiveInHierarchy() || !m_awoken) return;
  ObjectTable::BusyGuard guard;
  if (enabled) {
    ComponentLifecycle::Activate(this);
  } else {
    ComponentLifecycle::Deactivate(this, false);  // a disabled component keeps its tasks
  }
}

Coroutine Component::StartCoroutine(Task task) {
  // The enabled flag is not tested, so a disabled component on an active object can still start
  // tasks.
  if (!IsAlive(this) || m_gameObject == nullptr || !m_gameObject->IsActiveInHierarchy()) {
    Log::Error("Coroutine couldn't be started because the game object '" +
                   (m_gameObject != nullptr ? m_gameObject->GetName() : GetName()) + "' is inactive!",
               this);
    return nullptr;
  }
  return TaskScheduler::Start(this, std::move(task));
}

void Component::StopCoroutine(Coroutine coroutine) { TaskScheduler::Stop(coroutine); }

void Component::StopAllCoroutines() { TaskScheduler::StopAll(this); }

void Component::DestroyNow() { ComponentLifecycle::Teardown(this); }

}  // namespace engine
