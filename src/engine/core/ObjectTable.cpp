#include "engine/core/ObjectTable.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

struct Slot {
  Object* object = nullptr;
  std::unique_ptr<Object> owned;
  std::uint32_t generation = 1;
};

struct PendingDestroy {
  ObjectHandle handle;
  double due;
};

struct TableState {
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is the null handle
  std::vector<std::uint32_t> freeSlots;
  std::vector<PendingDestroy> pending;
  std::vector<ObjectHandle> reclaim;
  int busy = 0;
};

// Never destroyed: objects still alive at process exit must not unregister from a dead table.
TableState& State() {
  static TableState* state = new TableState;
  return *state;
}

std::atomic<int> g_nextInstanceId{1};

// Scaled time is a sum of float steps; a delay that should end exactly on a frame must not slip to
// the next one by a rounding error.
constexpr double kDueTolerance = 1e-6;

}  // namespace

void ObjectTable::MarkDead(Object* o, bool queue) {
  if (o == nullptr) return;
  if (o->m_destroyState == Object::DestroyState::Alive) {
    o->m_destroyState = Object::DestroyState::Requested;
    if (queue) State().pending.push_back({o->m_handle, -std::numeric_limits<double>::infinity()});
  } else if (o->m_destroyState != Object::DestroyState::Requested) {
    return;
  }
  // Every object of a GameObject's subtree dies with it. Queued too, so that one moved out of the
  // subtree before the end of the frame is still torn down.
  if (auto* go = dynamic_cast<GameObject*>(o)) {
    for (Component* c : go->GetAllComponents()) MarkDead(c, queue);
    if (Transform* t = go->GetTransform()) {
      for (Transform* child : t->GetChildren()) MarkDead(child->GetGameObject(), queue);
    }
  }
}

int ObjectTable::NextInstanceId() { return g_nextInstanceId.fetch_add(1, std::memory_order_relaxed); }

ObjectHandle ObjectTable::Register(Object* o) {
  TableState& s = State();
  std::uint32_t index;
  if (!s.freeSlots.empty()) {
    index = s.freeSlots.back();
    s.freeSlots.pop_back();
  } else {
    index = static_cast<std::uint32_t>(s.slots.size());
    s.slots.emplace_back();
  }
  s.slots[index].object = o;
  return {index, s.slots[index].generation};
}

void ObjectTable::Unregister(Object* o) {
  TableState& s = State();
  const ObjectHandle h = o->m_handle;
  if (h.slot == 0 || h.slot >= s.slots.size()) return;
  Slot& slot = s.slots[h.slot];
  if (slot.object != o || slot.generation != h.generation) return;
  slot.object = nullptr;
  // An owned object is only deleted by Reclaim, which moves the owner out of the slot first.
  slot.owned.release();
  ++slot.generation;
  s.freeSlots.push_back(h.slot);
}

void ObjectTable::TakeOwnership(Object* o, std::unique_ptr<Object> owned) {
  TableState& s = State();
  Slot& slot = s.slots[o->m_handle.slot];
  slot.owned = std::move(owned);
  if (o->m_destroyState == Object::DestroyState::Done) s.reclaim.push_back(o->m_handle);
}

bool ObjectTable::IsOwned(const Object* o) {
  const TableState& s = State();
  const ObjectHandle h = o->m_handle;
  return h.slot != 0 && h.slot < s.slots.size() && s.slots[h.slot].owned.get() == o;
}

Object* ObjectTable::ResolveAny(ObjectHandle h) {
  const TableState& s = State();
  if (h.slot == 0 || h.slot >= s.slots.size()) return nullptr;
  const Slot& slot = s.slots[h.slot];
  return slot.generation == h.generation ? slot.object : nullptr;
}

Object* ObjectTable::Resolve(ObjectHandle h) {
  Object* o = ResolveAny(h);
  return o != nullptr && !o->IsDestroyed() ? o : nullptr;
}

void ObjectTable::RequestDestroy(Object* o) { MarkDead(o, true); }

void ObjectTable::ScheduleDestroy(Object* o, double dueTime) {
  if (o == nullptr || o->IsDestroyed()) return;
  State().pending.push_back({o->m_handle, dueTime});
}

void ObjectTable::Teardown(Object* o) {
  if (o == nullptr) return;
  if (o->m_destroyState == Object::DestroyState::TearingDown ||
      o->m_destroyState == Object::DestroyState::Done) {
    return;
  }
  BusyGuard guard;
  // Dead before any OnDisable/OnDestroy runs, so they see the whole subtree as gone.
  MarkDead(o, false);
  o->m_destroyState = Object::DestroyState::TearingDown;
  o->DestroyNow();
  o->m_destroyState = Object::DestroyState::Done;
  if (IsOwned(o)) State().reclaim.push_back(o->m_handle);
}

void ObjectTable::ProcessPendingDestroys(double now) {
  TableState& s = State();
  BusyGuard guard;
  // OnDestroy may destroy more objects; those due now are torn down in this pass too. The bound
  // only stops an object that keeps creating and destroying others every round.
  for (int round = 0; round < 64 && !s.pending.empty(); ++round) {
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (const PendingDestroy& p : s.pending) (p.due <= now + kDueTolerance ? due : later).push_back(p);
    if (due.empty()) break;
    s.pending = std::move(later);
    for (const PendingDestroy& p : due) Teardown(ResolveAny(p.handle));
  }
}

void ObjectTable::ClearPendingDestroys() { State().pending.clear(); }

ObjectTable::BusyGuard::BusyGuard(bool reclaimOnExit) : m_reclaimOnExit(reclaimOnExit) { ++State().busy; }

ObjectTable::BusyGuard::~BusyGuard() {
  if (--State().busy == 0 && m_reclaimOnExit) Reclaim();
}

bool ObjectTable::IsBusy() { return State().busy > 0; }

void ObjectTable::Reclaim() {
  TableState& s = State();
  if (s.busy > 0) return;
  while (!s.reclaim.empty()) {
    std::vector<ObjectHandle> batch;
    batch.swap(s.reclaim);
    for (const ObjectHandle& h : batch) {
      if (h.slot >= s.slots.size() || s.slots[h.slot].generation != h.generation) continue;
      std::unique_ptr<Object> owned = std::move(s.slots[h.slot].owned);
      owned.reset();  // ~Object unregisters the slot
    }
  }
}

std::vector<Object*> ObjectTable::AllObjects() {
  std::vector<Object*> out;
  for (const Slot& slot : State().slots) {
    if (slot.object != nullptr && slot.object->m_destroyState != Object::DestroyState::Done) {
      out.push_back(slot.object);
    }
  }
  return out;
}

}  // namespace engine
