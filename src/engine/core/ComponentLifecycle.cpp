/*
 * Runs the life-cycle callbacks of registered components in a fixed order. Register keeps a sorted
 * list, and each frame phase walks a copy of it, checking each component's state just before its
 * call. Activate, Deactivate and Teardown handle the transitions, and flags on the component keep
 * a callback from running twice.
 */
#include "engine/core/ComponentLifecycle.h"

#include <algorithm>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

struct Entry {
  int order;
  std::uint64_t sequence;
  Component* component;
};

struct LifecycleState {
  std::vector<Entry> entries;  // sorted by (order, sequence)
  std::uint64_t nextSequence = 1;
};

LifecycleState& State() {
  // Never deleted, so components destroyed during program exit can still unregister.
  static LifecycleState* state = new LifecycleState;
  return *state;
}

// With order and sequence pairs (0, 3), (-5, 4) and (0, 1), the result is (-5, 4), (0, 1), (0, 3).
bool Before(const Entry& a, const Entry& b) {
  return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
}

bool Runs(const Component* c) { return Object::IsAlive(c) && c->IsActiveAndEnabled(); }

}  // namespace

void ComponentLifecycle::LogUnknown(Component* c) {
  Log::Error(std::string(c->GetClassName()) + ": unknown exception in a life-cycle call", c);
}

std::uint64_t ComponentLifecycle::NextSequence() { return State().nextSequence++; }

void ComponentLifecycle::Register(Component* c) {
  if (c->m_registered) return;
  std::vector<Entry>& entries = State().entries;
  int order = 0;
  // The order is read once, here; a different value returned later does not move the entry.
  Call(c, [&] { order = c->GetExecutionOrder(); });
  const Entry e{order, c->m_sequence, c};
  entries.insert(std::upper_bound(entries.begin(), entries.end(), e, Before), e);
  c->m_registered = true;
}

void ComponentLifecycle::Unregister(Component* c) {
  if (!c->m_registered) return;
  std::vector<Entry>& entries = State().entries;
  auto it = std::find_if(entries.begin(), entries.end(), [c](const Entry& e) { return e.component == c; });
  if (it != entries.end()) entries.erase(it);
  c->m_registered = false;
}

// Callbacks may add or remove components, which would invalidate iterators into the live list.
std::vector<Component*> ComponentLifecycle::Snapshot() {
  const std::vector<Entry>& entries = State().entries;
  std::vector<Component*> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.component);
  return out;
}

void ComponentLifecycle::Activate(Component* c) {
  if (!Object::IsAlive(c)) return;
  if (!c->m_awoken) {
    // Raised before the call, so an Awake that leads back here does not run again.
    c->m_awoken = true;
    Call(c, [c] { c->Awake(); });
  }
  // Awake may have disabled, deactivated or destroyed it.
  if (Runs(c) && !c->m_enableCalled) {
    c->m_enableCalled = true;
    Call(c, [c] { c->OnEnable(); });
  }
}

void ComponentLifecycle::Deactivate(Component* c, bool stopTasks) {
  if (c->m_enableCalled) {
    // Cleared first, so an OnDisable that triggers another deactivation is not called twice.
    c->m_enableCalled = false;
    Call(c, [c] { c->OnDisable(); });
  }
  if (stopTasks) TaskScheduler::StopAll(c);
}

void ComponentLifecycle::Teardown(Component* c) {
  // OnDisable comes before OnDestroy, and only if OnEnable ran without a matching OnDisable.
  Deactivate(c, true);
  if (c->m_awoken) Call(c, [c] { c->OnDestroy(); });
  TaskScheduler::StopAll(c);  // OnDestroy may have started one
  Unregister(c);
  if (GameObject* go = c->m_gameObject) {
    auto& list = go->m_components;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
  }
}

void ComponentLifecycle::StartPhase() {
  // A component added during a frame (even before this pass) starts in the next one.
  const int frame = Time::FrameCount();
  for (Component* c : Snapshot()) {
    // Added in frame 10, a component can start in frame 11 at the earliest; if inactive then, it
    // waits for a later pass.
    if (Runs(c) && c->m_awoken && !c->m_started && c->m_addedFrame < frame) {
      c->m_started = true;
      Call(c, [c] { c->Start(); });
    }
  }
}

void ComponentLifecycle::UpdatePhase() {
  for (Component* c : Snapshot()) {
    if (Runs(c) && c->m_started) Call(c, [c] { c->Update(); });
  }
}

void ComponentLifecycle::LateUpdatePhase() {
  for (Component* c : Snapshot()) {
    // A component disabled during the update phase is skipped here.
    if (Runs(c) && c->m_started) Call(c, [c] { c->LateUpdate(); });
  }
}

}  // namespace engine
