#pragma once
// The pass-through of pointer events to the object right below a reference object: buttons, the
// polygon button, the touch listener and the tutorial guide hand an event on with it.
//
// The current event system's raycast at the event's position gives the hits front to back. The
// target is the hit right after the reference object's hit; the first hit when the reference is
// not hit; nothing when it is the last hit or nothing is hit. The handler runs on the target's own
// components only (no search up its parents), with the same event data.
//
// A pass never reaches the object that asked for it, nor an object that is already receiving a
// passed event further up the call stack: two pass-through widgets answering each other (a guide
// whose reference is a child drawn in front of it) would otherwise pass for ever.

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerEventData.h"

namespace kx {

// The object the routine would pass to; null for none.
engine::GameObject* FindPassTarget(const engine::PointerEventData& eventData, const engine::GameObject* reference);

namespace detail {
// The objects receiving a passed event right now, outermost first.
std::vector<const engine::GameObject*>& PassReceivers();
}  // namespace detail

// Runs the handler on `target` as a passed event (the same guard as PassEvent). False when the
// target is null, is `from`, or is receiving a passed event already.
template <class T>
bool ExecutePassed(engine::GameObject* target, const engine::GameObject* from, engine::PointerEventData& eventData,
                   engine::ExecuteEvents::EventFunction<T> functor) {
  if (target == nullptr || target == from) return false;
  auto& receivers = detail::PassReceivers();
  if (std::find(receivers.begin(), receivers.end(), target) != receivers.end()) return false;
  receivers.push_back(target);
  struct Pop {
    std::vector<const engine::GameObject*>& list;
    ~Pop() { list.pop_back(); }
  } pop{receivers};
  engine::ExecuteEvents::Execute<T>(target, eventData, functor);
  return true;
}

// Passes the event below `reference`, asked by a component on `from`; the object it went to, or null.
template <class T>
engine::GameObject* PassEvent(engine::PointerEventData& eventData, const engine::GameObject* reference,
                              const engine::GameObject* from, engine::ExecuteEvents::EventFunction<T> functor) {
  engine::GameObject* target = FindPassTarget(eventData, reference);
  return ExecutePassed<T>(target, from, eventData, functor) ? target : nullptr;
}

}  // namespace kx
