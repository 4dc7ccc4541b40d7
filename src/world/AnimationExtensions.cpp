/*
 * Turns the add and remove calls on a legacy Animation into one path: each public method chooses a
 * position and a bind flag, then OnClip finds the clip by name and passes it on with the
 * animation's object. Nothing is stored here; the clip's events and the object's receiver hold the
 * state.
 */
#include "world/AnimationExtensions.h"

#include "engine/core/Log.h"
#include "world/AnimationClipExtensions.h"

namespace kx {
namespace {

// atEnd: at the clip's length, whatever atPosition says.
void OnClip(engine::Animation& animation, std::string_view clipName, float atPosition, bool atEnd,
            const AnimationTimelineCallback& callback, bool bind) {
  engine::AnimationClip* clip = animation.GetClipByName(clipName);
  if (clip == nullptr) {
    engine::Log::Warning("Failed to get animation clip for Animation component");
    return;
  }
  // The length can be read only after the null check above. For a clip of length 2.5 with atEnd
  // set, 2.5 is passed on and atPosition is ignored.
  AnimationClipExtensions::BindOrUnbindCallback(*clip, animation.GetGameObject(),
                                                atEnd ? clip->GetLength() : atPosition, callback, bind);
}

}  // namespace

void AnimationExtensions::AddClipCallback(engine::Animation& animation, std::string_view clipName, float atPosition,
                                          const AnimationTimelineCallback& callback) {
  OnClip(animation, clipName, atPosition, false, callback, true);
}

void AnimationExtensions::RemoveClipCallback(engine::Animation& animation, std::string_view clipName, float atPosition,
                                             const AnimationTimelineCallback& callback) {
  OnClip(animation, clipName, atPosition, false, callback, false);
}

void AnimationExtensions::AddClipStartCallback(engine::Animation& animation, std::string_view clipName,
                                               const AnimationTimelineCallback& callback) {
  OnClip(animation, clipName, 0.0f, false, callback, true);
}

void AnimationExtensions::RemoveClipStartCallback(engine::Animation& animation, std::string_view clipName,
                                                  const AnimationTimelineCallback& callback) {
  OnClip(animation, clipName, 0.0f, false, callback, false);
}

void AnimationExtensions::AddClipEndCallback(engine::Animation& animation, std::string_view clipName,
                                             const AnimationTimelineCallback& callback) {
  OnClip(animation, clipName, 0.0f, true, callback, true);
}

void AnimationExtensions::RemoveClipEndCallback(engine::Animation& animation, std::string_view clipName,
                                                const AnimationTimelineCallback& callback) {
  // The length is read anew here, so this finds the callback added at the end only while the
  // clip's length is unchanged.
  OnClip(animation, clipName, 0.0f, true, callback, false);
}

}  // namespace kx
