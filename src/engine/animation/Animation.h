#pragma once
// The legacy animation component: clips by name, each with its own play state, played, stopped and
// cross-faded directly (no state machine). Each frame (in its Update) the enabled states advance,
// the clips' curves are written to the object and its descendants, and the clip events passed are
// delivered by method name to the components of the object (engine/core/MessageRouter.h).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {

// The play state of one clip in an Animation. Scripts hold it shared; it outlives its Animation
// harmlessly (it is then no longer stepped).
class AnimationState {
 public:
  AnimationState(std::string name, AnimationClip* clip) : m_name(std::move(name)), m_clip(clip) {}

  const std::string& GetName() const { return m_name; }
  AnimationClip* GetClip() const { return m_clip.Get(); }
  float GetLength() const { return m_clip ? m_clip->GetLength() : 0.0f; }

  float GetTime() const { return static_cast<float>(m_time); }
  void SetTime(float seconds) {
    m_time = seconds;
    m_fresh = true;
  }
  float GetNormalizedTime() const;
  void SetNormalizedTime(float value);
  float GetSpeed() const { return m_speed; }
  void SetSpeed(float speed) { m_speed = speed; }
  float GetNormalizedSpeed() const;
  void SetNormalizedSpeed(float value);
  // Default: the clip's wrap mode, then the animation's.
  WrapMode GetWrapMode() const { return m_wrapMode; }
  void SetWrapMode(WrapMode mode) { m_wrapMode = mode; }
  bool IsEnabled() const { return m_enabled; }
  void SetEnabled(bool enabled);
  float GetWeight() const { return m_weight; }
  void SetWeight(float weight) { m_weight = weight; }
  int GetLayer() const { return m_layer; }
  void SetLayer(int layer) { m_layer = layer; }

 private:
  friend class Animation;

  std::string m_name;
  Ref<AnimationClip> m_clip;
  double m_time = 0.0;
  float m_speed = 1.0f;
  WrapMode m_wrapMode = WrapMode::Default;
  bool m_enabled = false;
  float m_weight = 1.0f;
  int m_layer = 0;
  bool m_fresh = true;        // the current time has not been played yet (its events still due)
  float m_fadeTarget = 1.0f;  // weight the state fades towards
  float m_fadeSpeed = 0.0f;   // weight per second; 0 when not fading
};

class Animation : public Component {
  KX_COMPONENT(Animation)

  Animation() = default;
  // A copy has its own states (same clips, same settings).
  Animation(const Animation& other);

  // The default clip, played by Play() and when the component is enabled with playAutomatically.
  AnimationClip* GetClip() const { return m_clip.Get(); }
  void SetClip(AnimationClip* clip) { m_clip = clip; }
  bool GetPlayAutomatically() const { return m_playAutomatically; }
  void SetPlayAutomatically(bool value) { m_playAutomatically = value; }
  WrapMode GetWrapMode() const { return m_wrapMode; }
  void SetWrapMode(WrapMode mode) { m_wrapMode = mode; }

  // Adds (or replaces) the state `name` playing `clip`. ArgumentNullException for a null clip.
  void AddClip(AnimationClip* clip, std::string name);
  void RemoveClip(std::string_view name);
  void RemoveClip(AnimationClip* clip);  // every state playing it
  int GetClipCount() const { return static_cast<int>(m_states.size()); }
  AnimationClip* GetClipByName(std::string_view name) const;

  // The state called `name` (null when there is none); the default clip has a state by its name.
  AnimationState* operator[](std::string_view name) const { return GetState(name).get(); }
  std::shared_ptr<AnimationState> GetState(std::string_view name) const;
  const std::vector<std::shared_ptr<AnimationState>>& GetStates() const { return m_states; }

  // Plays the state alone (the others stop and rewind); a state already playing goes on where it
  // is. False when there is no such state.
  bool Play();
  bool Play(std::string_view name);
  // Fades `name` in and every other state out over fadeLength seconds.
  void CrossFade(std::string_view name, float fadeLength = 0.3f);
  void Stop();                       // every state, rewound
  void Stop(std::string_view name);  // that state, rewound
  void Rewind();
  void Rewind(std::string_view name);
  bool IsPlaying() const;
  bool IsPlaying(std::string_view name) const;
  // Writes the enabled states' current pose without advancing time.
  void Sample();

  // Advances by deltaTime and applies the result: what the frame's Update does.
  void Step(float deltaTime);
  void OnEnable() override;
  void Update() override;

 private:
  void EnsureDefaultState();
  WrapMode EffectiveWrap(const AnimationState& state) const;
  void ApplyPose() const;

  Ref<AnimationClip> m_clip;
  bool m_playAutomatically = true;
  WrapMode m_wrapMode = WrapMode::Default;
  std::vector<std::shared_ptr<AnimationState>> m_states;
};

}  // namespace engine
