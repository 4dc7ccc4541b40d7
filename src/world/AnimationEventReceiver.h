#pragma once
// On an animated object: the callbacks bound to points of its clips' timelines. The clips carry one
// "OnTimelineEventRaised" event per bound position, whose float argument is that position; when the
// engine delivers it, the receiver calls every callback registered there.

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "core/Delegate.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"

namespace kx {

// A callback at a timeline position. Delegates compare by target and function, so the one that was
// bound unbinds again; a script function is known by its own identity (Delegate::FromShared with it).
using AnimationTimelineCallback = Delegate<void()>;

class AnimationEventReceiver : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(AnimationEventReceiver)
 public:
  using CallbackList = std::vector<AnimationTimelineCallback>;

  // A receiver holds at most this many registrations over all its positions: scripts bind them, and
  // every one is also a clip event that each step of a playing clip walks.
  static constexpr std::size_t kMaxTimelineCallbacks = 4096;

  AnimationEventReceiver() = default;
  // A copy starts empty: callbacks belong to the object they were bound on.
  AnimationEventReceiver(const AnimationEventReceiver& other)
      : engine::ScriptComponent(other), engine::IMessageReceiver() {}
  static void Register();

  // Appends the callback to the list of atPosition (the same callback twice runs twice). False when
  // refused with a warning (no callback, a position that is not a number, the receiver full).
  bool RegisterTimelineCallback(float atPosition, const AnimationTimelineCallback& callback);
  // Removes the first registration of the callback at atPosition; true only when that emptied the
  // position (which is then gone). Refusals warn and give false.
  bool UnregisterTimelineCallback(float atPosition, const AnimationTimelineCallback& callback);
  // What the clip event calls.
  void OnTimelineEventRaised(float atPosition);
  // Calls each callback of the list as it stands now, in order; one that throws is logged and the
  // rest still run.
  static void FireCallbacks(CallbackList callbacks);

  const std::map<float, CallbackList>& animationTimelineCallbacks() const { return m_animationTimelineCallbacks; }
  std::size_t CallbackCount() const { return m_callbackCount; }

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;

 private:
  // Positions are compared exactly, as floats; NaN never gets in, so the order is total.
  std::map<float, CallbackList> m_animationTimelineCallbacks;
  std::size_t m_callbackCount = 0;
};

}  // namespace kx
