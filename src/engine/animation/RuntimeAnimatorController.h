#pragma once
// The state machine an Animator runs: layers of states (each playing one clip at a speed),
// transitions between them on parameter conditions, and the parameters with their defaults. It is
// an asset shared by every animator that uses it; the per-animator state lives in the Animator.
// Bundles load it from its JSON form (docs/bundle-format.md).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"

namespace engine {

// The hash by which animators name states and parameters (CRC-32 of the UTF-8 text, as an int).
int AnimatorStringToHash(std::string_view name);

enum class AnimatorControllerParameterType { Float = 1, Int = 3, Bool = 4, Trigger = 9 };

struct AnimatorControllerParameter {
  std::string name;
  AnimatorControllerParameterType type = AnimatorControllerParameterType::Float;
  float defaultFloat = 0.0f;
  int defaultInt = 0;
  bool defaultBool = false;  // triggers too: set at the start
  int nameHash() const;
};

enum class AnimatorConditionMode { If = 1, IfNot = 2, Greater = 3, Less = 4, Equals = 6, NotEqual = 7 };

struct AnimatorCondition {
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  std::string parameter;
  float threshold = 0.0f;
};

// From a state (or from any state when `from` is empty) to a state, when every condition holds and,
// with an exit time, once the source has played that far (normalised). A trigger that a transition
// tests is consumed when the transition starts.
struct AnimatorStateTransition {
  std::string from;
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1.0f;
  float duration = 0.0f;         // seconds with a fixed duration, else a fraction of the source's length
  bool hasFixedDuration = true;
  float offset = 0.0f;           // normalised start time in the destination
};

struct AnimatorState {
  std::string name;
  Ref<AnimationClip> clip;
  float speed = 1.0f;
  std::optional<bool> loop;  // unset: the clip's own wrap mode decides
  std::string tag;
};

struct AnimatorControllerLayer {
  std::string name = "Base Layer";
  std::vector<AnimatorState> states;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorStateTransition> transitions;
  float defaultWeight = 1.0f;

  const AnimatorState* FindState(std::string_view stateName) const;
  int FindStateIndex(std::string_view stateName) const;  // -1 when missing
  int DefaultStateIndex() const;                          // -1 without states
};

class RuntimeAnimatorController : public DataAsset {
  KX_DATA_ASSET(RuntimeAnimatorController, DataAsset)

  RuntimeAnimatorController() = default;
  explicit RuntimeAnimatorController(std::string name) { SetName(std::move(name)); }
  ~RuntimeAnimatorController() override;

  virtual const std::vector<AnimatorControllerLayer>& GetLayers() const { return m_layers; }
  virtual const std::vector<AnimatorControllerParameter>& GetParameters() const { return m_parameters; }
  void AddLayer(AnimatorControllerLayer layer) { m_layers.push_back(std::move(layer)); }
  // Replaces a parameter of the same name.
  void AddParameter(AnimatorControllerParameter parameter);

  // The clip a state's clip plays as (an override controller substitutes its own).
  virtual AnimationClip* ResolveClip(AnimationClip* original) const { return original; }
  // Every clip the states play, each once, in layer and state order.
  virtual std::vector<AnimationClip*> GetAnimationClips() const;

 protected:
  void Awake() override;
  void DestroyNow() override;
  // Clips written inside the record and clips it refers to, by name and by reference key.
  AnimationClip* FindPooledClip(std::string_view name) const;
  void ReadClipPool();

 private:
  std::vector<AnimatorControllerLayer> m_layers;
  std::vector<AnimatorControllerParameter> m_parameters;
  std::vector<Ref<AnimationClip>> m_ownedClips;  // made from the record; destroyed with the controller
  std::vector<std::pair<std::string, Ref<AnimationClip>>> m_clipPool;
};

}  // namespace engine
