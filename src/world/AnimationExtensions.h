/*
 * Static helpers without state of their own, which take an animation, a clip name and a callback.
 * A removal has to name the same clip, position and callback as the add it undoes.
 */
#pragma once
// Timeline callbacks on a legacy animation's clips (found by their name in the animation), bound on
// the animation's object.

#include <string_view>

#include "engine/animation/Animation.h"
#include "world/AnimationEventReceiver.h"

namespace kx {

class AnimationExtensions {
 public:
  // A name the animation does not know, or a position outside the clip, gives a warning and binds
  // nothing.
  static void AddClipCallback(engine::Animation& animation, std::string_view clipName, float atPosition,
                              const AnimationTimelineCallback& callback);
  static void RemoveClipCallback(engine::Animation& animation, std::string_view clipName, float atPosition,
                                 const AnimationTimelineCallback& callback);
  static void AddClipStartCallback(engine::Animation& animation, std::string_view clipName,
                                   const AnimationTimelineCallback& callback);
  static void RemoveClipStartCallback(engine::Animation& animation, std::string_view clipName,
                                      const AnimationTimelineCallback& callback);
  // Takes no position: the clip's length at the time of the call is used.
  static void AddClipEndCallback(engine::Animation& animation, std::string_view clipName,
                                 const AnimationTimelineCallback& callback);
  static void RemoveClipEndCallback(engine::Animation& animation, std::string_view clipName,
                                    const AnimationTimelineCallback& callback);
};

}  // namespace kx
