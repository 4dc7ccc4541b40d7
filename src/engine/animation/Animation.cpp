/*
 * Plays animation clips on an object through one AnimationState per named clip. Play, CrossFade
 * and Stop just change the states' flags, times and fades; the work happens in Step, which Update
 * calls each frame. Step advances the enabled states, gathers the events they passed, writes one
 * blended pose and then sends the events. States are looked up through GetState, which also
 * creates the default clip's state when it is missing.
 */
#include "engine/animation/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

bool Loops(WrapMode mode) { return mode == WrapMode::Loop || mode == WrapMode::PingPong; }

}  // namespace

// --- AnimationState ---

float AnimationState::GetNormalizedTime() const {
  // The result is not wrapped: a looping state at 3 seconds in a clip of 2 seconds gives 1.5. A
  // zero length gives 0 instead of a division by zero.
  const float length = GetLength();
  return length > 0.0f ? static_cast<float>(m_time / length) : 0.0f;
}

void AnimationState::SetNormalizedTime(float value) { SetTime(value * GetLength()); }

float AnimationState::GetNormalizedSpeed() const {
  const float length = GetLength();
  return length > 0.0f ? m_speed / length : 0.0f;
}

// Measured in passes per second: 0.5 on a clip of 2 seconds gives speed 1, so one pass takes 2
// seconds.
void AnimationState::SetNormalizedSpeed(float value) { m_speed = value * GetLength(); }

void AnimationState::SetEnabled(bool enabled) {
  // Turning a stopped state on makes events at its start time due again. A state that is already
  // on keeps its flag, so those events are not sent twice.
  if (enabled && !m_enabled) m_fresh = true;
  m_enabled = enabled;
}

// --- Animation ---

Animation::Animation(const Animation& other)
    : Component(other),
      m_clip(other.m_clip),
      m_playAutomatically(other.m_playAutomatically),
      m_wrapMode(other.m_wrapMode) {
  // Each state is cloned, because sharing the pointers would let two components advance the same
  // clock.
  for (const auto& state : other.m_states) m_states.push_back(std::make_shared<AnimationState>(*state));
}

// A replaced state leaves the list, so a script still holding it has a state that is no longer
// stepped. The new one starts disabled at time 0.
void Animation::AddClip(AnimationClip* clip, std::string name) {
  if (clip == nullptr) throw ArgumentNullException("AddClip needs a clip", "clip");
  auto state = std::make_shared<AnimationState>(name, clip);
  for (auto& existing : m_states) {
    if (existing->GetName() == name) {
      existing = std::move(state);
      return;
    }
  }
  m_states.push_back(std::move(state));
}

void Animation::RemoveClip(std::string_view name) {
  std::erase_if(m_states, [&](const auto& s) { return s->GetName() == name; });
}

void Animation::RemoveClip(AnimationClip* clip) {
  std::erase_if(m_states, [&](const auto& s) { return s->GetClip() == clip; });
}

AnimationClip* Animation::GetClipByName(std::string_view name) const {
  const auto state = GetState(name);
  return state ? state->GetClip() : nullptr;
}

std::shared_ptr<AnimationState> Animation::GetState(std::string_view name) const {
  // Even a const lookup may add a state. The default clip therefore comes back at the next lookup
  // after RemoveClip has dropped its state.
  const_cast<Animation*>(this)->EnsureDefaultState();
  for (const auto& s : m_states) {
    if (s->GetName() == name) return s;
  }
  return nullptr;
}

void Animation::EnsureDefaultState() {
  AnimationClip* clip = m_clip.Get();
  if (clip == nullptr) return;
  for (const auto& s : m_states) {
    if (s->GetClip() == clip) return;
  }
  AddClip(clip, clip->GetName());
}

bool Animation::Play() {
  AnimationClip* clip = m_clip.Get();
  if (clip == nullptr) return false;
  EnsureDefaultState();
  for (const auto& s : m_states) {
    // The state is found by clip, since it may have been added under a name other than the clip's.
    if (s->GetClip() == clip) return Play(s->GetName());
  }
  return false;
}

bool Animation::Play(std::string_view name) {
  const auto target = GetState(name);
  if (!target) return false;
  for (const auto& s : m_states) {
    if (s == target) continue;
    s->m_enabled = false;
    s->m_time = 0.0;
    s->m_fadeSpeed = 0.0f;
  }
  // Goes through SetEnabled so that a stopped state sends its start events. The weight is reset
  // because an earlier fade may have left it at 0.
  target->SetEnabled(true);
  target->m_weight = 1.0f;
  target->m_fadeTarget = 1.0f;
  target->m_fadeSpeed = 0.0f;
  return true;
}

void Animation::CrossFade(std::string_view name, float fadeLength) {
  const auto target = GetState(name);
  if (!target) return;
  if (!(fadeLength > 0.0f)) {
    Play(name);
    return;
  }
  // Weight per second for a full fade: 0.5 seconds gives 2, so a state at weight 0.5 reaches its
  // target in 0.25 seconds.
  const float speed = 1.0f / fadeLength;
  for (const auto& s : m_states) {
    if (s == target || !s->m_enabled) continue;
    s->m_fadeTarget = 0.0f;
    s->m_fadeSpeed = speed;
  }
  // A state that is already enabled keeps its time and weight, so fading back to a clip that is
  // fading out does not jump.
  if (!target->m_enabled) {
    target->SetEnabled(true);
    target->m_time = 0.0;
    target->m_weight = 0.0f;
  }
  target->m_fadeTarget = 1.0f;
  target->m_fadeSpeed = speed;
}

void Animation::Stop() {
  for (const auto& s : m_states) {
    s->m_enabled = false;
    s->m_time = 0.0;
    s->m_fadeSpeed = 0.0f;
  }
}

void Animation::Stop(std::string_view name) {
  if (const auto s = GetState(name)) {
    s->m_enabled = false;
    s->m_time = 0.0;
    s->m_fadeSpeed = 0.0f;
  }
}

void Animation::Rewind() {
  // SetTime also marks the state fresh, so events at time 0 are due again.
  for (const auto& s : m_states) s->SetTime(0.0f);
}

void Animation::Rewind(std::string_view name) {
  if (const auto s = GetState(name)) s->SetTime(0.0f);
}

bool Animation::IsPlaying() const {
  // Enabled counts as playing, so a state paused with speed 0 is included.
  return std::any_of(m_states.begin(), m_states.end(), [](const auto& s) { return s->m_enabled; });
}

bool Animation::IsPlaying(std::string_view name) const {
  const auto s = GetState(name);
  return s && s->m_enabled;
}

WrapMode Animation::EffectiveWrap(const AnimationState& state) const {
  WrapMode mode = state.m_wrapMode;
  if (mode == WrapMode::Default && state.GetClip() != nullptr) mode = state.GetClip()->GetWrapMode();
  if (mode == WrapMode::Default) mode = m_wrapMode;
  return mode == WrapMode::Default ? WrapMode::Once : mode;
}

void Animation::ApplyPose() const {
  AnimationPose pose;
  for (const auto& s : m_states) {
    AnimationClip* clip = s->GetClip();
    if (!s->m_enabled || clip == nullptr || !(s->m_weight > 0.0f)) continue;
    const float length = clip->GetLength();
    // The stored time keeps growing over the passes and is folded into the clip just for sampling;
    // CollectEvents needs the unfolded time to tell passes apart.
    float t = static_cast<float>(s->m_time);
    if (length > 0.0f) {
      switch (EffectiveWrap(*s)) {
        case WrapMode::Loop: t = Mathf::Repeat(t, length); break;
        case WrapMode::PingPong: t = Mathf::PingPong(t, length); break;
        default: t = Mathf::Clamp(t, 0.0f, length); break;
      }
    }
    clip->Sample(t, s->m_weight, pose);
  }
  pose.Apply(GetGameObject());
}

void Animation::Sample() { ApplyPose(); }

void Animation::Step(float deltaTime) {
  std::vector<AnimationEvent> events;
  std::vector<std::shared_ptr<AnimationState>> finished;
  for (const auto& s : m_states) {
    if (!s->m_enabled) continue;
    if (deltaTime * s->m_speed == 0.0f && s->m_fadeSpeed == 0.0f) continue;  // keeps its start for later
    AnimationClip* clip = s->GetClip();
    const WrapMode wrap = EffectiveWrap(*s);
    const double from = s->m_time;
    s->m_time += static_cast<double>(deltaTime) * s->m_speed;
    const double length = clip != nullptr ? clip->GetLength() : 0.0;
    bool done = false;
    if (wrap == WrapMode::Once) {
      // A null clip has length 0 here, so a forward state ends in its first step.
      if (s->m_speed >= 0.0f && s->m_time >= length) {
        s->m_time = length;
        done = true;
      } else if (s->m_speed < 0.0f && s->m_time <= 0.0) {
        s->m_time = 0.0;
        done = true;
      }
    }
    if (clip != nullptr) {
      std::vector<const AnimationEvent*> met;
      clip->CollectEvents(from, s->m_time, s->m_fresh, Loops(wrap), met);
      // Copied because message handlers may change the clip, which would leave pointers to its
      // events dangling.
      for (const AnimationEvent* e : met) events.push_back(*e);
    }
    s->m_fresh = false;
    if (s->m_fadeSpeed > 0.0f) {
      // The absolute value lets a fade go forward even when time is stepped backwards.
      const float step = s->m_fadeSpeed * std::fabs(deltaTime);
      s->m_weight = Mathf::MoveTowards(s->m_weight, s->m_fadeTarget, step);
      if (s->m_weight == s->m_fadeTarget) {
        s->m_fadeSpeed = 0.0f;
        if (s->m_fadeTarget <= 0.0f) {
          s->m_enabled = false;
          s->m_time = 0.0;
        }
      }
    }
    if (done) finished.push_back(s);
  }
  ApplyPose();
  // A clip played once ends on its last frame, then stops and rewinds.
  for (const auto& s : finished) {
    s->m_enabled = false;
    s->m_time = 0.0;
  }
  for (const AnimationEvent& e : events) {
    // A handler may destroy this component, so it is tested before each message.
    if (!IsAlive(this)) break;
    MessageRouter::SendMessage(GetGameObject(), e.functionName, MessageArgument::FromEvent(e));
  }
}

void Animation::OnEnable() {
  if (m_playAutomatically && m_clip) Play();
}

void Animation::Update() { Step(Time::DeltaTime()); }

}  // namespace engine
