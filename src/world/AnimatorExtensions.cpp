/*
 * Finds a clip for an Animator and binds or unbinds a timeline callback on it. Two searches lead
 * to the same last step: OnLayerClip looks among the clips a layer reports as current,
 * OnControllerClip among those of the runtime controller. A Position becomes a number only once
 * the clip is known, and AnimationClipExtensions then does the work on the animator's object. A
 * removal by layer therefore needs the clip to be current at that moment, while a removal through
 * the controller does not.
 */
#include "world/AnimatorExtensions.h"

#include <string>

#include "core/StringFormat.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Log.h"
#include "world/AnimationClipExtensions.h"

namespace kx {
namespace {

// Where a callback goes on the clip found: a fixed position, or the clip's length.
struct Position {
  float seconds = 0.0f;
  bool atEnd = false;
  // For a clip of length 1.2, {0.0f, true} gives 1.2 and {0.5f, false} gives 0.5; seconds counts
  // for nothing when atEnd is set.
  float Of(const engine::AnimationClip& clip) const { return atEnd ? clip.GetLength() : seconds; }
};

void OnLayerClip(engine::Animator& animator, int layerIndex, std::string_view clipName, Position at,
                 const AnimationTimelineCallback& callback, bool bind) {
  engine::AnimationClip* clip = AnimatorExtensions::GetAnimationClip(animator, layerIndex, clipName);
  if (clip == nullptr) {
    // The second warning for one miss: GetAnimationClip has already logged the clip name and the
    // layer index.
    engine::Log::Warning("Failed to get animation clip for Animator component");
    return;
  }
  AnimationClipExtensions::BindOrUnbindCallback(*clip, animator.GetGameObject(), at.Of(*clip), callback, bind);
}

// No controller has no clips, so it fails as a missing name does.
engine::AnimationClip* FindControllerClip(const engine::Animator& animator, std::string_view clipName) {
  const engine::RuntimeAnimatorController* controller = animator.GetRuntimeAnimatorController();
  if (controller == nullptr) return nullptr;
  for (engine::AnimationClip* clip : controller->GetAnimationClips()) {
    // Null entries are skipped before the name is read. When two clips share a name, the first in
    // the controller's order is taken.
    if (clip != nullptr && clip->GetName() == clipName) return clip;
  }
  return nullptr;
}

// Differs from OnLayerClip only in the search, so it also reaches clips that no layer is playing
// at the moment.
void OnControllerClip(engine::Animator& animator, std::string_view clipName, Position at,
                      const AnimationTimelineCallback& callback, bool bind) {
  engine::AnimationClip* clip = FindControllerClip(animator, clipName);
  if (clip == nullptr) {
    engine::Log::Warning("Failed to get animation clip for Animator component by clipName");
    return;
  }
  AnimationClipExtensions::BindOrUnbindCallback(*clip, animator.GetGameObject(), at.Of(*clip), callback, bind);
}

}  // namespace

engine::AnimationClip* AnimatorExtensions::GetAnimationClip(const engine::Animator& animator, int layerIndex,
                                                            std::string_view clipName) {
  for (const engine::AnimatorClipInfo& info : animator.GetCurrentAnimatorClipInfo(layerIndex)) {
    if (info.clip != nullptr && info.clip->GetName() == clipName) return info.clip;
  }
  engine::Log::Warning(StringFormat("Clip with name {0} not found in layer with index {1}", clipName, layerIndex));
  return nullptr;
}

void AnimatorExtensions::AddClipCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                         float atPosition, const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {atPosition, false}, callback, true);
}

void AnimatorExtensions::RemoveClipCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                            float atPosition, const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {atPosition, false}, callback, false);
}

void AnimatorExtensions::AddClipStartCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                              const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {0.0f, false}, callback, true);
}

void AnimatorExtensions::RemoveClipStartCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                                 const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {0.0f, false}, callback, false);
}

void AnimatorExtensions::AddClipEndCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                            const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {0.0f, true}, callback, true);
}

void AnimatorExtensions::RemoveClipEndCallback(engine::Animator& animator, int layerIndex, std::string_view clipName,
                                               const AnimationTimelineCallback& callback) {
  OnLayerClip(animator, layerIndex, clipName, {0.0f, true}, callback, false);
}

// Told apart from AddClipEndCallback by the capital B and the absent layer index: this form goes
// through the controller.
void AnimatorExtensions::AddClipEndCallBack(engine::Animator& animator, std::string_view clipName,
                                            const AnimationTimelineCallback& callback) {
  OnControllerClip(animator, clipName, {0.0f, true}, callback, true);
}

void AnimatorExtensions::RemoveClipEndCallBack(engine::Animator& animator, std::string_view clipName,
                                               const AnimationTimelineCallback& callback) {
  OnControllerClip(animator, clipName, {0.0f, true}, callback, false);
}

// The position is used as given and is not added to the clip's length, so it must lie between 0
// and that length, or the bind is refused with a warning.
void AnimatorExtensions::AddClipCallBackWithLength(engine::Animator& animator, std::string_view clipName,
                                                   float atPosition, const AnimationTimelineCallback& callback) {
  OnControllerClip(animator, clipName, {atPosition, false}, callback, true);
}

}  // namespace kx
