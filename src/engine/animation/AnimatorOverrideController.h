#pragma once
// A controller that runs another controller's state machine with some clips replaced, found by the
// original clip's name. Animators take it wherever they take a controller.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/animation/RuntimeAnimatorController.h"

namespace engine {

class AnimatorOverrideController : public RuntimeAnimatorController {
  KX_DATA_ASSET(AnimatorOverrideController, RuntimeAnimatorController)

  AnimatorOverrideController() = default;
  explicit AnimatorOverrideController(RuntimeAnimatorController* controller) { SetRuntimeAnimatorController(controller); }

  RuntimeAnimatorController* GetRuntimeAnimatorController() const { return m_controller.Get(); }
  // Keeps the overrides whose original clip the new controller also has. ArgumentException for a
  // controller that would wrap this one.
  void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);

  // The clip that replaces the original clip `name`, or the original itself when it is not
  // replaced; null when the controller has no clip of that name.
  AnimationClip* Get(std::string_view originalName) const;
  AnimationClip* operator[](std::string_view originalName) const { return Get(originalName); }
  // A null clip removes the override. A name that is not an original clip is refused with a warning.
  void Set(std::string_view originalName, AnimationClip* clip);

  // The originals, each once.
  int GetOverridesCount() const { return static_cast<int>(Originals().size()); }
  // (original, replacement or null) for every original clip.
  std::vector<std::pair<AnimationClip*, AnimationClip*>> GetOverrides() const;
  void ApplyOverrides(const std::vector<std::pair<AnimationClip*, AnimationClip*>>& overrides);

  const std::vector<AnimatorControllerLayer>& GetLayers() const override;
  const std::vector<AnimatorControllerParameter>& GetParameters() const override;
  AnimationClip* ResolveClip(AnimationClip* original) const override;
  // The wrapped controller's clips with the replacements in their places.
  std::vector<AnimationClip*> GetAnimationClips() const override;

 protected:
  void Awake() override;

 private:
  std::vector<AnimationClip*> Originals() const;
  AnimationClip* FindOverride(std::string_view originalName) const;

  Ref<RuntimeAnimatorController> m_controller;
  std::vector<std::pair<std::string, Ref<AnimationClip>>> m_overrides;
};

}  // namespace engine
