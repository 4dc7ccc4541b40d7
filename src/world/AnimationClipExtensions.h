#pragma once
// Callbacks at positions of a clip's timeline: binding one makes sure the clip carries an
// "OnTimelineEventRaised" event at that position (one event serves every callback there, on every
// object that plays the shared clip) and registers the callback in the object's
// AnimationEventReceiver, which is added when missing. Refusals are warnings in the engine log.

#include <string_view>

#include "engine/animation/AnimationClip.h"
#include "engine/core/GameObject.h"
#include "world/AnimationEventReceiver.h"

namespace kx {

class AnimationClipExtensions {
 public:
  static constexpr std::string_view OnTimelineEventRaisedMethodName = "OnTimelineEventRaised";

  static void BindCallback(engine::AnimationClip& clip, engine::GameObject* animEvtReceiverObject, float atPosition,
                           const AnimationTimelineCallback& callback) {
    BindOrUnbindCallback(clip, animEvtReceiverObject, atPosition, callback, true);
  }
  // The clip event goes with the last callback at that position on this object, even when another
  // object that plays the clip still has callbacks there (those then no longer fire).
  static void UnbindCallback(engine::AnimationClip& clip, engine::GameObject* animEvtReceiverObject, float atPosition,
                             const AnimationTimelineCallback& callback) {
    BindOrUnbindCallback(clip, animEvtReceiverObject, atPosition, callback, false);
  }
  // Positions from 0 to the clip's length, both included.
  static void BindOrUnbindCallback(engine::AnimationClip& clip, engine::GameObject* animEvtReceiverObject,
                                   float atPosition, const AnimationTimelineCallback& callback, bool bind);

  // Adds the event unless one with this function name, float argument and time (compared exactly)
  // is there already.
  static void AddEventIfNotExists(engine::AnimationClip& clip, std::string_view methodName, float floatParameter,
                                  float time);
  // Removes the first event that matches all three; none gives a warning.
  static void RemoveEvent(engine::AnimationClip& clip, std::string_view methodName, float floatParameter, float time);
};

}  // namespace kx
