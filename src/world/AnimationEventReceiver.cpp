/*
 * Stores callbacks in lists keyed by timeline position and runs a list when the event for its
 * position arrives. OnMessage filters by method name and passes the float argument to
 * OnTimelineEventRaised, which finds the list and gives FireCallbacks a copy. Registering and
 * unregistering change the map and the running count together, so the count stays equal to the sum
 * of the list sizes.
 */
#include "world/AnimationEventReceiver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "core/StringFormat.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "world/AnimationClipExtensions.h"

namespace kx {

void AnimationEventReceiver::Register() { engine::ComponentRegistry::Register<AnimationEventReceiver>(); }

bool AnimationEventReceiver::RegisterTimelineCallback(float atPosition, const AnimationTimelineCallback& callback) {
  if (!callback) {
    engine::Log::Warning("Trying to register null animation timeline callback");
    return false;
  }
  // NaN compares false with every number, which would break the ordering that the map's lookups
  // rest on.
  if (std::isnan(atPosition)) {
    engine::Log::Warning("Trying to register animation timeline callback at a position that is not a number");
    return false;
  }
  // Checked before the map is touched, so a refusal leaves no empty list behind. With 4095 held
  // one more is accepted; with 4096 it is refused.
  if (m_callbackCount >= kMaxTimelineCallbacks) {
    engine::Log::Warning(StringFormat("Trying to register more than {0} animation timeline callbacks on one object",
                                      static_cast<int>(kMaxTimelineCallbacks)));
    return false;
  }
  m_animationTimelineCallbacks[atPosition].push_back(callback);
  ++m_callbackCount;
  return true;
}

bool AnimationEventReceiver::UnregisterTimelineCallback(float atPosition, const AnimationTimelineCallback& callback) {
  if (!callback) {
    engine::Log::Warning("Trying to unregister null animation timeline callback");
    return false;
  }
  const auto list = m_animationTimelineCallbacks.find(atPosition);
  if (list == m_animationTimelineCallbacks.end()) {
    engine::Log::Warning(
        StringFormat("Trying to unregister animation timeline callback not registered at timeline position {0}", atPosition));
    return false;
  }
  CallbackList& callbacks = list->second;
  const auto it = std::find(callbacks.begin(), callbacks.end(), callback);
  if (it == callbacks.end()) {
    engine::Log::Warning("Failed to unregister animation timeline callback since it was not registered");
    return false;
  }
  callbacks.erase(it);
  --m_callbackCount;
  // False here is not a failure: the callback is gone but others remain, so the caller must keep
  // the clip event.
  if (!callbacks.empty()) return false;
  // Dropping the emptied list keeps the rule that every key in the map has at least one callback.
  m_animationTimelineCallbacks.erase(list);
  return true;
}

void AnimationEventReceiver::OnTimelineEventRaised(float atPosition) {
  const auto list = m_animationTimelineCallbacks.find(atPosition);
  if (list == m_animationTimelineCallbacks.end()) {
    engine::Log::Warning(StringFormat("Callbacks not registered for timeline position {0}", atPosition));
    return;
  }
  FireCallbacks(list->second);
}

void AnimationEventReceiver::FireCallbacks(CallbackList callbacks) {
  // A copy: callbacks may unbind themselves or others (or destroy this object) while it runs.
  for (const AnimationTimelineCallback& callback : callbacks) {
    try {
      callback();
    } catch (const std::exception& e) {
      engine::Log::Exception(e);
    }
  }
}

bool AnimationEventReceiver::OnMessage(std::string_view method, const engine::MessageArgument& argument) {
  if (method != AnimationClipExtensions::OnTimelineEventRaisedMethodName) return false;
  OnTimelineEventRaised(argument.floatValue);
  return true;
}

}  // namespace kx
