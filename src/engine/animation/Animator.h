#pragma once
// The animator component: runs a controller's state machine on its object. Each frame (in its
// Update) it advances the current state of every layer, follows the transitions whose conditions
// hold, blends a cross-fade, writes the clips' curves to the object and its descendants, and
// delivers the clip events it passed, by method name, to the components of its object
// (engine/core/MessageRouter.h) — once per pass of a looping clip.
//
// State changes from Play and CrossFade take effect at once: the state info reads the new state
// right away, and the next Update plays it (its events at the start time included).

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/animation/RuntimeAnimatorController.h"

namespace engine {

enum class AnimatorUpdateMode { Normal = 0, AnimatePhysics = 1, UnscaledTime = 2 };
// Kept for content; headless, nothing is ever culled.
enum class AnimatorCullingMode { AlwaysAnimate = 0, CullUpdateTransforms = 1, CullCompletely = 2 };

struct AnimatorStateInfo {
  int fullPathHash = 0;  // of "<layer name>.<state name>"
  int shortNameHash = 0;
  int tagHash = 0;
  float normalizedTime = 0.0f;  // passes so far: 2.5 is halfway through the third pass
  float length = 0.0f;          // seconds of one pass at the state's speed
  float speed = 1.0f;
  float speedMultiplier = 1.0f;
  bool loop = false;

  int nameHash() const { return fullPathHash; }
  // By the short name or the full path.
  bool IsName(std::string_view name) const;
  bool IsTag(std::string_view tag) const;
};

struct AnimatorClipInfo {
  AnimationClip* clip = nullptr;
  float weight = 0.0f;
};

class Animator : public Component {
  KX_COMPONENT(Animator)

  static constexpr float kDefaultTime = -std::numeric_limits<float>::infinity();

  Animator() = default;
  Animator(const Animator& other) = default;

  static int StringToHash(std::string_view name) { return AnimatorStringToHash(name); }

  RuntimeAnimatorController* GetRuntimeAnimatorController() const { return m_controller.Get(); }
  // A new controller starts over: parameters at their defaults, every layer in its default state.
  void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
  bool IsInitialized() const;  // has a controller and is bound to it
  void Rebind();               // starts the current controller over

  float GetSpeed() const { return m_speed; }
  void SetSpeed(float speed) { m_speed = speed; }
  AnimatorUpdateMode GetUpdateMode() const { return m_updateMode; }
  void SetUpdateMode(AnimatorUpdateMode mode) { m_updateMode = mode; }
  AnimatorCullingMode GetCullingMode() const { return m_cullingMode; }
  void SetCullingMode(AnimatorCullingMode mode) { m_cullingMode = mode; }

  // Layer -1: the first layer that has the state. With the default time a state that is already
  // playing goes on and another starts at 0; else it starts at normalizedTime. An unknown state
  // logs a warning and changes nothing.
  void Play(std::string_view stateName, int layer = -1, float normalizedTime = kDefaultTime);
  void Play(int stateNameHash, int layer = -1, float normalizedTime = kDefaultTime);
  void PlayInFixedTime(std::string_view stateName, int layer = -1, float fixedTime = kDefaultTime);
  // Blends from the current state into `stateName` over a fraction of the current state's length
  // (CrossFade) or over seconds (CrossFadeInFixedTime). Fading to the state already playing or
  // already faded to, with the default offset, changes nothing.
  void CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = kDefaultTime);
  void CrossFade(int stateNameHash, float normalizedTransitionDuration, int layer = -1,
                 float normalizedTimeOffset = kDefaultTime);
  void CrossFadeInFixedTime(std::string_view stateName, float fixedTransitionDuration, int layer = -1,
                            float fixedTimeOffset = 0.0f);
  void CrossFadeInFixedTime(int stateNameHash, float fixedTransitionDuration, int layer = -1,
                            float fixedTimeOffset = 0.0f);

  // Parameters by name or hash. A missing parameter, or one of another type, logs a warning; reads
  // then give 0 / false.
  void SetFloat(std::string_view name, float value);
  void SetFloat(int hash, float value);
  float GetFloat(std::string_view name) const;
  float GetFloat(int hash) const;
  void SetInteger(std::string_view name, int value);
  void SetInteger(int hash, int value);
  int GetInteger(std::string_view name) const;
  int GetInteger(int hash) const;
  void SetBool(std::string_view name, bool value);
  void SetBool(int hash, bool value);
  bool GetBool(std::string_view name) const;
  bool GetBool(int hash) const;
  // A trigger stays set until a transition consumes it or it is reset.
  void SetTrigger(std::string_view name);
  void SetTrigger(int hash);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int hash);
  int GetParameterCount() const;
  std::vector<AnimatorControllerParameter> GetParameters() const;

  // A bad layer index logs a warning and gives a default value.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // default unless in a transition
  bool IsInTransition(int layer) const;
  std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
  std::vector<AnimatorClipInfo> GetNextAnimatorClipInfo(int layer) const;
  bool HasState(int layer, int stateHash) const;

  int GetLayerCount() const;
  std::string GetLayerName(int layer) const;    // "" for a bad index
  int GetLayerIndex(std::string_view name) const;  // -1 when missing
  // A layer of weight 0 is not applied; any other weight writes its properties over the layers below.
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // Advances by deltaTime (before the animator's speed) and applies the result: what the frame's
  // Update does with the frame's delta time.
  void Update(float deltaTime);
  void Update() override;

 private:
  struct Playing {
    int state = -1;
    double time = 0.0;   // seconds along the clip, not wrapped
    bool fresh = true;   // the start time itself has not been played yet
  };
  struct Layer {
    Playing current;
    Playing next;        // next.state >= 0 while cross-fading
    float fadeElapsed = 0.0f;
    float fadeDuration = 0.0f;
    float weight = 1.0f;
  };
  struct Parameter {
    AnimatorControllerParameter definition;
    int hash = 0;
    float floatValue = 0.0f;
    int intValue = 0;
    bool boolValue = false;
  };

  bool EnsureBound() const;  // false without a controller
  void Bind();
  const std::vector<AnimatorControllerLayer>& ControllerLayers() const;
  const AnimatorState* StateOf(int layer, int state) const;
  AnimationClip* ClipOf(const AnimatorState& state) const;
  float StateLength(const AnimatorState& state) const;  // seconds of one pass at speed 1
  bool IsLooping(const AnimatorState& state) const;
  bool FindState(std::string_view stateName, int& layer, int& state) const;
  bool FindState(int hash, int& layer, int& state) const;
  bool CheckLayer(int layer, const char* caller) const;
  void StartState(int layer, int state, double time);
  void StartFade(int layer, int state, float seconds, double timeOffset);
  void CrossFadeAt(int layer, int state, float seconds, double timeOffset, bool defaultOffset);
  void Advance(int layer, Playing& playing, double delta, std::vector<AnimationEvent>& events);
  void FollowTransitions(int layer);
  bool ConditionHolds(const AnimatorCondition& condition) const;
  AnimatorStateInfo InfoOf(int layer, const Playing& playing) const;
  Parameter* FindParameter(std::string_view name, AnimatorControllerParameterType type, const char* caller) const;
  Parameter* FindParameter(int hash, AnimatorControllerParameterType type, const char* caller) const;

  Ref<RuntimeAnimatorController> m_controller;
  float m_speed = 1.0f;
  AnimatorUpdateMode m_updateMode = AnimatorUpdateMode::Normal;
  AnimatorCullingMode m_cullingMode = AnimatorCullingMode::AlwaysAnimate;

  // Bound state: mutable so that reads can bind lazily to a controller set through a field.
  mutable Ref<RuntimeAnimatorController> m_bound;
  mutable std::vector<Layer> m_layers;
  mutable std::vector<Parameter> m_parameters;
};

}  // namespace engine
