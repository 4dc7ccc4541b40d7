#pragma once
// A callback of the event bus: a delegate (core/Delegate.h), both callable and comparable. Two
// callbacks are equal when they call the same function on the same target object, so a subscriber
// can unsubscribe by building the same callback again:
//
//   GameEventManager::RegisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//   GameEventManager::UnregisterEvent(type, GameEventCallback(this, &Handler::OnConnected));
//
// The delegate does not own its target; the subscriber unsubscribes before the target goes away.

#include <vector>

#include "core/Delegate.h"
#include "core/GameEventTypes.h"
#include "core/Value.h"

namespace kx {

// The argument objects of one event.
using GameEventArgs = std::vector<Value>;

using GameEventCallback = Delegate<void(GameEventTypes eventType, const GameEventArgs& args)>;

}  // namespace kx
