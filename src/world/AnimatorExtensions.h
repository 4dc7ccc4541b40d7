#pragma once
// Timeline callbacks on a state-machine animator's clips, bound on the animator's object. The
// layer forms find the clip among the layer's current clips (what it plays now); the "CallBack"
// forms search every clip of the animator's controller.

#include <string_view>

#include "engine/animation/Animator.h"
#include "world/AnimationEventReceiver.h"

namespace kx {

class AnimatorExtensions {
 public:
  // The first of the layer's current clips named clipName; null with a warning when none is.
  static engine::AnimationClip* GetAnimationClip(const engine::Animator& animator, int layerIndex,
                                                 std::string_view clipName);

  static void AddClipCallback(engine::Animator& animator, int layerIndex, std::string_view clipName, float atPosition,
                              const AnimationTimelineCallback& callback);
  static void RemoveClipCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                 float atPosition, const AnimationTimelineCallback& callback);
  static void AddClipStartCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                   const AnimationTimelineCallback& callback);
  static void RemoveClipStartCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                      const AnimationTimelineCallback& callback);
  static void AddClipEndCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                 const AnimationTimelineCallback& callback);
  static void RemoveClipEndCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                    const AnimationTimelineCallback& callback);

  static void AddClipEndCallBack(engine::Animator& animator, std::string_view clipName,
                                 const AnimationTimelineCallback& callback);
  static void RemoveClipEndCallBack(engine::Animator& animator, std::string_view clipName,
                                    const AnimationTimelineCallback& callback);
  static void AddClipCallBackWithLength(engine::Animator& animator, std::string_view clipName, float atPosition,
                                        const AnimationTimelineCallback& callback);
};

}  // namespace kx
