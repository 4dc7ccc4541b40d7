/*
 * Steps a layered animation state machine and poses an object from it. Public calls first bind
 * lazily to the controller, which builds one runtime record per layer and per parameter, in the
 * controller's order, so a layer index is good for both lists. Play and cross-fade calls only
 * change a layer's current and next state. The frame step then advances those states, finishes
 * fades and follows transitions, samples the clips into one pose per layer, and writes the poses
 * in layer order. Clip events are gathered on the way and sent last, when the step no longer needs
 * any layer or clip.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/math/Mathf.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Time.h"

namespace engine {
namespace {

// A shared empty list with static lifetime, so ControllerLayers can return a reference even when
// nothing is bound.
const std::vector<AnimatorControllerLayer>& NoLayers() {
  static const std::vector<AnimatorControllerLayer> none;
  return none;
}

const char* TypeName(AnimatorControllerParameterType type) {
  switch (type) {
    case AnimatorControllerParameterType::Float: return "Float";
    case AnimatorControllerParameterType::Int: return "Int";
    case AnimatorControllerParameterType::Bool: return "Bool";
    case AnimatorControllerParameterType::Trigger: return "Trigger";
  }
  return "?";
}

// Bools and triggers share their storage, so SetBool may drive a trigger and the reverse.
bool Compatible(AnimatorControllerParameterType have, AnimatorControllerParameterType want) {
  if (have == want) return true;
  const auto isFlag = [](AnimatorControllerParameterType t) {
    return t == AnimatorControllerParameterType::Bool || t == AnimatorControllerParameterType::Trigger;
  };
  return isFlag(have) && isFlag(want);
}

}  // namespace

// Compares hashes, not text: for a state "Run" in a layer "Base", both "Run" and "Base.Run" match.
bool AnimatorStateInfo::IsName(std::string_view name) const {
  const int hash = AnimatorStringToHash(name);
  return hash == shortNameHash || hash == fullPathHash;
}

bool AnimatorStateInfo::IsTag(std::string_view tag) const { return AnimatorStringToHash(tag) == tagHash; }

// --- binding to the controller ---

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
  // Only drops the old binding; the new one is built by the first call that goes through
  // EnsureBound. Setting the same controller again therefore also starts everything over.
  m_controller = controller;
  m_bound.Reset();
  m_layers.clear();
  m_parameters.clear();
}

// Does not bind by itself, so it reads false after a controller is set until some other call or
// the next Update binds it.
bool Animator::IsInitialized() const { return m_controller && m_bound == m_controller; }

void Animator::Rebind() {
  m_bound.Reset();
  EnsureBound();
}

// The gate in front of all bound state: callers must pass it before they index m_layers or search
// m_parameters. It rebinds whenever the controller differs from the one last bound, which discards
// the playing states and parameter values.
bool Animator::EnsureBound() const {
  if (!m_controller) {
    // The controller may have been cleared without the setter, so what is left of the old binding
    // is dropped here.
    if (m_bound || !m_layers.empty()) {
      m_bound.Reset();
      m_layers.clear();
      m_parameters.clear();
    }
    return false;
  }
  // The cast lets const reads bind on demand; Bind writes only the three mutable members.
  if (!(m_bound == m_controller)) const_cast<Animator*>(this)->Bind();
  return true;
}

void Animator::Bind() {
  m_bound = m_controller;
  m_parameters.clear();
  for (const AnimatorControllerParameter& p : m_controller->GetParameters()) {
    Parameter parameter;
    // The definition is copied and stays as authored; the live values sit beside it and start from
    // its defaults.
    parameter.definition = p;
    parameter.hash = p.nameHash();
    parameter.floatValue = p.defaultFloat;
    parameter.intValue = p.defaultInt;
    parameter.boolValue = p.defaultBool;
    m_parameters.push_back(std::move(parameter));
  }
  m_layers.clear();
  for (const AnimatorControllerLayer& l : m_controller->GetLayers()) {
    Layer layer;
    // The rest of the record keeps its initial values: time 0, no fade, and a fresh start, so
    // events at time 0 still count. A negative index means the layer plays nothing.
    layer.current.state = l.DefaultStateIndex();
    layer.weight = m_layers.empty() ? 1.0f : l.defaultWeight;  // the base layer always counts fully
    m_layers.push_back(layer);
  }
}

// Reads the bound controller, not the assigned one, so that layer and state indices match the
// records made by Bind.
const std::vector<AnimatorControllerLayer>& Animator::ControllerLayers() const {
  RuntimeAnimatorController* controller = m_bound.Get();
  return controller != nullptr ? controller->GetLayers() : NoLayers();
}

// Gives null for any index out of range. Callers rely on this for state -1, which stands for an
// empty layer or for no fade target.
const AnimatorState* Animator::StateOf(int layer, int state) const {
  const auto& layers = ControllerLayers();
  if (layer < 0 || static_cast<std::size_t>(layer) >= layers.size()) return nullptr;
  const auto& states = layers[static_cast<std::size_t>(layer)].states;
  if (state < 0 || static_cast<std::size_t>(state) >= states.size()) return nullptr;
  return &states[static_cast<std::size_t>(state)];
}

// The controller has the last word on which clip a state plays, so code here must come through
// this method and not read state.clip directly. The result may be null.
AnimationClip* Animator::ClipOf(const AnimatorState& state) const {
  RuntimeAnimatorController* controller = m_bound.Get();
  return controller != nullptr ? controller->ResolveClip(state.clip.Get()) : state.clip.Get();
}

// The result is always above zero, so callers can divide by it to get normalized time.
float Animator::StateLength(const AnimatorState& state) const {
  const AnimationClip* clip = ClipOf(state);
  const float length = clip != nullptr ? clip->GetLength() : 0.0f;
  return length > 0.0f ? length : 1.0f;  // an empty state still takes a second, so exit times work
}

// A loop setting on the state wins over the clip's wrap mode; without one the clip decides, and a
// state without a clip does not loop.
bool Animator::IsLooping(const AnimatorState& state) const {
  if (state.loop) return *state.loop;
  const AnimationClip* clip = ClipOf(state);
  return clip != nullptr && clip->IsLooping();
}

// Without a controller this fails silently; only a bad index on a bound animator logs. The caller
// text is the public method's name, used in the warning.
bool Animator::CheckLayer(int layer, const char* caller) const {
  if (!EnsureBound()) return false;
  if (layer >= 0 && static_cast<std::size_t>(layer) < m_layers.size()) return true;
  Log::Warning(std::string("Animator.") + caller + ": invalid layer index " + std::to_string(layer) + " on '" +
                   GetName() + "'",
               this);
  return false;
}

bool Animator::FindState(std::string_view stateName, int& layer, int& state) const {
  return FindState(AnimatorStringToHash(stateName), layer, state);
}

// The layer is both input and output: a negative value searches all layers in order, any other
// value only that one. The first match writes both indices; on failure neither is touched. Each
// state is tried by its short name and by "layer.state", and the hashes are computed anew on every
// call.
bool Animator::FindState(int hash, int& layer, int& state) const {
  const auto& layers = ControllerLayers();
  const auto matches = [&](std::size_t l, const AnimatorState& s) {
    return AnimatorStringToHash(s.name) == hash || AnimatorStringToHash(layers[l].name + "." + s.name) == hash;
  };
  for (std::size_t l = 0; l < layers.size(); ++l) {
    if (layer >= 0 && static_cast<std::size_t>(layer) != l) continue;
    for (std::size_t s = 0; s < layers[l].states.size(); ++s) {
      if (matches(l, layers[l].states[s])) {
        layer = static_cast<int>(l);
        state = static_cast<int>(s);
        return true;
      }
    }
  }
  return false;
}

// --- playing ---

void Animator::StartState(int layer, int state, double time) {
  // A hard cut: any fade in progress is dropped, and the fresh flag makes the next step include
  // events that lie exactly at the start time.
  Layer& l = m_layers[static_cast<std::size_t>(layer)];
  l.current = {state, time, true};
  l.next = {};
  l.fadeElapsed = l.fadeDuration = 0.0f;
}

void Animator::StartFade(int layer, int state, float seconds, double timeOffset) {
  Layer& l = m_layers[static_cast<std::size_t>(layer)];
  // Written as a negation so that zero, negative and NaN durations all become a hard cut, as does
  // a layer with nothing to fade from. This keeps fadeDuration above zero whenever a fade is in
  // progress.
  if (!(seconds > 0.0f) || l.current.state < 0) {
    StartState(layer, state, timeOffset);
    return;
  }
  // A fade that interrupts a fade starts from where the interrupted one was heading.
  if (l.next.state >= 0) l.current = l.next;
  l.next = {state, timeOffset, true};
  l.fadeElapsed = 0.0f;
  l.fadeDuration = seconds;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  if (!EnsureBound()) {
    Log::Warning("Animator.Play: '" + GetName() + "' has no controller", this);
    return;
  }
  // Starts as the caller's choice, possibly -1, and holds the real layer index once FindState
  // succeeds.
  int l = layer;
  int s = -1;
  if (!FindState(stateName, l, s)) {
    Log::Warning("Animator.Play: no state '" + std::string(stateName) + "' on '" + GetName() + "'", this);
    return;
  }
  const Layer& current = m_layers[static_cast<std::size_t>(l)];
  // The default is minus infinity, which compares exactly and cannot be mistaken for a real start
  // time.
  if (normalizedTime == kDefaultTime) {
    // Only a state that plays alone goes on undisturbed. During a fade, asking for the outgoing
    // state cuts back to it at time 0.
    if (current.current.state == s && current.next.state < 0) return;
    StartState(l, s, 0.0);
    return;
  }
  // Turns passes into seconds: 0.5 on a state of 2 seconds starts at 1.0.
  StartState(l, s, static_cast<double>(normalizedTime) * StateLength(*StateOf(l, s)));
}

void Animator::Play(int stateNameHash, int layer, float normalizedTime) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateNameHash, l, s)) {
    Log::Warning("Animator.Play: no state with hash " + std::to_string(stateNameHash) + " on '" + GetName() + "'", this);
    return;
  }
  // Goes on by name with the layer already resolved, so the name is looked up in that layer alone.
  Play(StateOf(l, s)->name, l, normalizedTime);
}

void Animator::PlayInFixedTime(std::string_view stateName, int layer, float fixedTime) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateName, l, s)) {
    Log::Warning("Animator.Play: no state '" + std::string(stateName) + "' on '" + GetName() + "'", this);
    return;
  }
  if (fixedTime == kDefaultTime) {
    Play(stateName, l, kDefaultTime);
    return;
  }
  // The time is already in seconds along the clip, so no state length is involved.
  StartState(l, s, fixedTime);
}

void Animator::CrossFadeAt(int layer, int state, float seconds, double timeOffset, bool defaultOffset) {
  const Layer& l = m_layers[static_cast<std::size_t>(layer)];
  if (defaultOffset) {
    // During a fade the target is what counts, not the outgoing state. While A fades to B, a
    // request for B changes nothing, but a request for A goes through: B becomes the outgoing
    // state and A starts again from 0.
    if (l.next.state >= 0 ? l.next.state == state : l.current.state == state) return;
    timeOffset = 0.0;
  }
  StartFade(layer, state, seconds, timeOffset);
}

void Animator::CrossFade(std::string_view stateName, float normalizedTransitionDuration, int layer,
                         float normalizedTimeOffset) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateName, l, s)) {
    Log::Warning("Animator.CrossFade: no state '" + std::string(stateName) + "' on '" + GetName() + "'", this);
    return;
  }
  const Layer& current = m_layers[static_cast<std::size_t>(l)];
  const AnimatorState* from = StateOf(l, current.current.state);
  // The fraction is of the current state's length at speed 1: 0.25 of a 2 second state fades for
  // 0.5 seconds. With no current state the result is 0, which StartFade treats as a hard cut.
  const float seconds = from != nullptr ? normalizedTransitionDuration * StateLength(*from) : 0.0f;
  const bool defaultOffset = normalizedTimeOffset == kDefaultTime;
  // The offset is scaled by the target's length, unlike the duration above.
  const double offset = defaultOffset ? 0.0 : static_cast<double>(normalizedTimeOffset) * StateLength(*StateOf(l, s));
  CrossFadeAt(l, s, seconds, offset, defaultOffset);
}

void Animator::CrossFade(int stateNameHash, float normalizedTransitionDuration, int layer, float normalizedTimeOffset) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateNameHash, l, s)) {
    Log::Warning("Animator.CrossFade: no state with hash " + std::to_string(stateNameHash) + " on '" + GetName() + "'",
                 this);
    return;
  }
  CrossFade(StateOf(l, s)->name, normalizedTransitionDuration, l, normalizedTimeOffset);
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float fixedTransitionDuration, int layer,
                                    float fixedTimeOffset) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateName, l, s)) {
    Log::Warning("Animator.CrossFade: no state '" + std::string(stateName) + "' on '" + GetName() + "'", this);
    return;
  }
  CrossFadeAt(l, s, fixedTransitionDuration, fixedTimeOffset, false);
}

void Animator::CrossFadeInFixedTime(int stateNameHash, float fixedTransitionDuration, int layer, float fixedTimeOffset) {
  if (!EnsureBound()) return;
  int l = layer;
  int s = -1;
  if (!FindState(stateNameHash, l, s)) {
    Log::Warning("Animator.CrossFade: no state with hash " + std::to_string(stateNameHash) + " on '" + GetName() + "'",
                 this);
    return;
  }
  CrossFadeAt(l, s, fixedTransitionDuration, fixedTimeOffset, false);
}

// --- parameters ---

Animator::Parameter* Animator::FindParameter(std::string_view name, AnimatorControllerParameterType type,
                                             const char* caller) const {
  // Returns a pointer into m_parameters, valid only until the next bind, so callers use it at once
  // and do not keep it. Null means there is no controller, which is silent, or a missing name or
  // wrong type, which is logged.
  if (!EnsureBound()) return nullptr;
  for (Parameter& p : m_parameters) {
    if (p.definition.name != name) continue;
    if (!Compatible(p.definition.type, type)) {
      Log::Warning(std::string("Animator.") + caller + ": parameter '" + std::string(name) + "' is a " +
                       TypeName(p.definition.type) + ", not a " + TypeName(type),
                   this);
      return nullptr;
    }
    return &p;
  }
  Log::Warning(std::string("Animator.") + caller + ": parameter '" + std::string(name) + "' does not exist on '" +
                   GetName() + "'",
               this);
  return nullptr;
}

Animator::Parameter* Animator::FindParameter(int hash, AnimatorControllerParameterType type, const char* caller) const {
  if (!EnsureBound()) return nullptr;
  for (Parameter& p : m_parameters) {
    // Hands over to the name lookup so that the type check and its warning exist in one place.
    if (p.hash == hash) return FindParameter(p.definition.name, type, caller);
  }
  Log::Warning(std::string("Animator.") + caller + ": no parameter with hash " + std::to_string(hash) + " on '" +
                   GetName() + "'",
               this);
  return nullptr;
}

void Animator::SetFloat(std::string_view name, float value) {
  if (Parameter* p = FindParameter(name, AnimatorControllerParameterType::Float, "SetFloat")) p->floatValue = value;
}
void Animator::SetFloat(int hash, float value) {
  if (Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Float, "SetFloat")) p->floatValue = value;
}
float Animator::GetFloat(std::string_view name) const {
  const Parameter* p = FindParameter(name, AnimatorControllerParameterType::Float, "GetFloat");
  return p != nullptr ? p->floatValue : 0.0f;
}
float Animator::GetFloat(int hash) const {
  const Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Float, "GetFloat");
  return p != nullptr ? p->floatValue : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
  if (Parameter* p = FindParameter(name, AnimatorControllerParameterType::Int, "SetInteger")) p->intValue = value;
}
void Animator::SetInteger(int hash, int value) {
  if (Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Int, "SetInteger")) p->intValue = value;
}
int Animator::GetInteger(std::string_view name) const {
  const Parameter* p = FindParameter(name, AnimatorControllerParameterType::Int, "GetInteger");
  return p != nullptr ? p->intValue : 0;
}
int Animator::GetInteger(int hash) const {
  const Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Int, "GetInteger");
  return p != nullptr ? p->intValue : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
  if (Parameter* p = FindParameter(name, AnimatorControllerParameterType::Bool, "SetBool")) p->boolValue = value;
}
void Animator::SetBool(int hash, bool value) {
  if (Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Bool, "SetBool")) p->boolValue = value;
}
bool Animator::GetBool(std::string_view name) const {
  const Parameter* p = FindParameter(name, AnimatorControllerParameterType::Bool, "GetBool");
  return p != nullptr && p->boolValue;
}
bool Animator::GetBool(int hash) const {
  const Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Bool, "GetBool");
  return p != nullptr && p->boolValue;
}
void Animator::SetTrigger(std::string_view name) {
  // A trigger is a flag in boolValue; FollowTransitions clears it when a transition that tests it
  // is taken.
  if (Parameter* p = FindParameter(name, AnimatorControllerParameterType::Trigger, "SetTrigger")) p->boolValue = true;
}
void Animator::SetTrigger(int hash) {
  if (Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Trigger, "SetTrigger")) p->boolValue = true;
}
void Animator::ResetTrigger(std::string_view name) {
  if (Parameter* p = FindParameter(name, AnimatorControllerParameterType::Trigger, "ResetTrigger")) p->boolValue = false;
}
void Animator::ResetTrigger(int hash) {
  if (Parameter* p = FindParameter(hash, AnimatorControllerParameterType::Trigger, "ResetTrigger")) p->boolValue = false;
}

int Animator::GetParameterCount() const {
  EnsureBound();
  return static_cast<int>(m_parameters.size());
}

std::vector<AnimatorControllerParameter> Animator::GetParameters() const {
  EnsureBound();
  std::vector<AnimatorControllerParameter> out;
  // These are the authored definitions with their defaults, not the current values.
  for (const Parameter& p : m_parameters) out.push_back(p.definition);
  return out;
}

// --- state information ---

AnimatorStateInfo Animator::InfoOf(int layer, const Playing& playing) const {
  AnimatorStateInfo info;
  const AnimatorState* state = StateOf(layer, playing.state);
  if (state == nullptr) return info;
  const auto& layers = ControllerLayers();
  info.shortNameHash = AnimatorStringToHash(state->name);
  info.fullPathHash = AnimatorStringToHash(layers[static_cast<std::size_t>(layer)].name + "." + state->name);
  info.tagHash = AnimatorStringToHash(state->tag);
  const float length = StateLength(*state);
  // Time is not wrapped, so this keeps growing over the passes: 5 seconds into a 2 second state
  // gives 2.5.
  info.normalizedTime = static_cast<float>(playing.time / length);
  info.speed = state->speed;
  info.speedMultiplier = m_speed;
  // A 2 second clip at state speed 2 or -2 reports 1 second, and at speed 0 a pass never ends. The
  // animator's own speed is left out and reported as speedMultiplier.
  info.length = state->speed != 0.0f ? length / std::fabs(state->speed) : Mathf::Infinity;
  info.loop = IsLooping(*state);
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (!m_controller) return {};
  if (!CheckLayer(layer, "GetCurrentAnimatorStateInfo")) return {};
  return InfoOf(layer, m_layers[static_cast<std::size_t>(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (!m_controller) return {};
  if (!CheckLayer(layer, "GetNextAnimatorStateInfo")) return {};
  const Layer& l = m_layers[static_cast<std::size_t>(layer)];
  return l.next.state >= 0 ? InfoOf(layer, l.next) : AnimatorStateInfo{};
}

bool Animator::IsInTransition(int layer) const {
  if (!m_controller) return false;
  if (!CheckLayer(layer, "IsInTransition")) return false;
  return m_layers[static_cast<std::size_t>(layer)].next.state >= 0;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
  if (!m_controller || !CheckLayer(layer, "GetCurrentAnimatorClipInfo")) return {};
  const Layer& l = m_layers[static_cast<std::size_t>(layer)];
  const AnimatorState* state = StateOf(layer, l.current.state);
  AnimationClip* clip = state != nullptr ? ClipOf(*state) : nullptr;
  if (clip == nullptr) return {};
  // The outgoing share of the fade: 0.1 seconds into a 0.4 second fade gives 0.75 here, while
  // GetNextAnimatorClipInfo gives 0.25.
  const float weight = l.next.state >= 0 && l.fadeDuration > 0.0f ? 1.0f - l.fadeElapsed / l.fadeDuration : 1.0f;
  return {{clip, weight}};
}

std::vector<AnimatorClipInfo> Animator::GetNextAnimatorClipInfo(int layer) const {
  if (!m_controller || !CheckLayer(layer, "GetNextAnimatorClipInfo")) return {};
  const Layer& l = m_layers[static_cast<std::size_t>(layer)];
  const AnimatorState* state = StateOf(layer, l.next.state);
  AnimationClip* clip = state != nullptr ? ClipOf(*state) : nullptr;
  if (clip == nullptr) return {};
  return {{clip, l.fadeDuration > 0.0f ? l.fadeElapsed / l.fadeDuration : 1.0f}};
}

bool Animator::HasState(int layer, int stateHash) const {
  // A negative layer must be refused before the search, because FindState would take it as "any
  // layer". Nothing is logged, so this can serve as a quiet probe.
  if (!EnsureBound() || layer < 0 || static_cast<std::size_t>(layer) >= m_layers.size()) return false;
  int l = layer;
  int s = -1;
  return FindState(stateHash, l, s);
}

int Animator::GetLayerCount() const {
  EnsureBound();
  return static_cast<int>(m_layers.size());
}

std::string Animator::GetLayerName(int layer) const {
  EnsureBound();
  const auto& layers = ControllerLayers();
  return layer >= 0 && static_cast<std::size_t>(layer) < layers.size() ? layers[static_cast<std::size_t>(layer)].name
                                                                       : std::string();
}

int Animator::GetLayerIndex(std::string_view name) const {
  EnsureBound();
  const auto& layers = ControllerLayers();
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

float Animator::GetLayerWeight(int layer) const {
  if (!CheckLayer(layer, "GetLayerWeight")) return 0.0f;
  return m_layers[static_cast<std::size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (!CheckLayer(layer, "SetLayerWeight")) return;
  m_layers[static_cast<std::size_t>(layer)].weight = Mathf::Clamp01(weight);
}

// --- the frame step ---

bool Animator::ConditionHolds(const AnimatorCondition& condition) const {
  // Each mode reads one stored value: If and IfNot the flag, the others a number. Integers are
  // compared as floats, and the equality modes are exact, with no tolerance.
  for (const Parameter& p : m_parameters) {
    if (p.definition.name != condition.parameter) continue;
    const bool isInt = p.definition.type == AnimatorControllerParameterType::Int;
    const float number = isInt ? static_cast<float>(p.intValue) : p.floatValue;
    switch (condition.mode) {
      case AnimatorConditionMode::If: return p.boolValue;
      case AnimatorConditionMode::IfNot: return !p.boolValue;
      case AnimatorConditionMode::Greater: return number > condition.threshold;
      case AnimatorConditionMode::Less: return number < condition.threshold;
      case AnimatorConditionMode::Equals: return number == condition.threshold;
      case AnimatorConditionMode::NotEqual: return number != condition.threshold;
    }
  }
  return false;  // a condition on a missing parameter never holds
}

void Animator::FollowTransitions(int layer) {
  Layer& l = m_layers[static_cast<std::size_t>(layer)];
  // Transitions wait until a running fade is over; only Play and CrossFade calls can interrupt
  // one.
  if (l.next.state >= 0 || l.current.state < 0) return;
  const AnimatorControllerLayer& definition = ControllerLayers()[static_cast<std::size_t>(layer)];
  const AnimatorState* current = StateOf(layer, l.current.state);
  // Order matters: the first transition that passes every test is taken and the rest are not
  // looked at in this step.
  for (const AnimatorStateTransition& t : definition.transitions) {
    const bool fromAny = t.from.empty();
    if (!fromAny && t.from != current->name) continue;
    const int to = definition.FindStateIndex(t.to);
    // An any-state transition into the current state is skipped, or it would restart the state for
    // as long as its conditions hold. A transition that names its source may lead back to the same
    // state. An unknown target is passed over.
    if (to < 0 || (fromAny && to == l.current.state)) continue;
    // The time is in unwrapped passes, so once reached an exit time stays reached: with 0.75 on a
    // 2 second state the test passes from 1.5 seconds on, in later passes too.
    if (t.hasExitTime && l.current.time / StateLength(*current) < t.exitTime) continue;
    // An empty condition list counts as true, so such a transition is held back by its exit time
    // alone, if it has one.
    if (!std::all_of(t.conditions.begin(), t.conditions.end(),
                     [&](const AnimatorCondition& c) { return ConditionHolds(c); })) {
      continue;
    }
    for (const AnimatorCondition& c : t.conditions) {
      for (Parameter& p : m_parameters) {
        // Goes by the declared type: a Bool keeps its value even if it was raised through
        // SetTrigger. Triggers are consumed only here, after all tests passed, so a transition
        // that fails leaves them set for later ones.
        if (p.definition.name == c.parameter && p.definition.type == AnimatorControllerParameterType::Trigger) {
          p.boolValue = false;
        }
      }
    }
    // A duration that is not fixed is a fraction of the outgoing state's length, while the offset
    // below is a fraction of the target's.
    const float seconds = t.hasFixedDuration ? t.duration : t.duration * StateLength(*current);
    const AnimatorState* target = StateOf(layer, to);
    StartFade(layer, to, seconds, static_cast<double>(t.offset) * StateLength(*target));
    return;
  }
}

void Animator::Advance(int layer, Playing& playing, double delta, std::vector<AnimationEvent>& events) {
  const AnimatorState* state = StateOf(layer, playing.state);
  if (state == nullptr) return;
  const double step = delta * state->speed;
  if (step == 0.0) return;  // a paused state keeps its start (and its start's events) for later
  const double from = playing.time;
  playing.time += step;
  if (AnimationClip* clip = ClipOf(*state)) {
    std::vector<const AnimationEvent*> met;
    // Both ends are unwrapped, so a step over the end of a looping clip still meets the events on
    // either side. The fresh flag lets the start point count in the first moving step only; later
    // steps leave it out, as the step before already reported it.
    clip->CollectEvents(from, playing.time, playing.fresh, IsLooping(*state), met);
    // Copied by value, so the events stay valid whatever a receiver later does to the clip or the
    // controller.
    for (const AnimationEvent* e : met) events.push_back(*e);
  }
  playing.fresh = false;
}

void Animator::Update() {
  // Only UnscaledTime picks the other clock; AnimatePhysics steps with the same delta as Normal.
  Update(m_updateMode == AnimatorUpdateMode::UnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime());
}

void Animator::Update(float deltaTime) {
  if (!EnsureBound()) return;
  // A negative speed plays backwards. At speed 0 the states stand still, but transitions are still
  // checked and the pose is still written.
  const double delta = static_cast<double>(deltaTime) * m_speed;
  std::vector<AnimationEvent> events;
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    const int layer = static_cast<int>(i);
    Layer& l = m_layers[i];
    Advance(layer, l.current, delta, events);
    if (l.next.state >= 0) {
      Advance(layer, l.next, delta, events);
      // The fade runs on the animator's time without the speed of either state. The absolute value
      // lets it finish when playing backwards too.
      l.fadeElapsed += static_cast<float>(std::fabs(delta));
      if (l.fadeElapsed >= l.fadeDuration) {
        // The target keeps the time it reached during the fade, so it plays on without a jump.
        l.current = l.next;
        l.next = {};
        l.fadeElapsed = l.fadeDuration = 0.0f;
      }
    }
    // Runs after the fade is settled, so a transition can start in the very step in which a fade
    // ended, and before sampling, so a transition without duration shows its new state in this
    // step.
    FollowTransitions(layer);
  }

  // Layers in order, each over the ones below it.
  for (std::size_t i = 0; i < m_layers.size(); ++i) {
    const Layer& l = m_layers[i];
    // The negated test skips a NaN weight as well as zero.
    if (!(l.weight > 0.0f)) continue;
    AnimationPose pose;
    const auto sample = [&](const Playing& playing, float weight) {
      const AnimatorState* state = StateOf(static_cast<int>(i), playing.state);
      AnimationClip* clip = state != nullptr ? ClipOf(*state) : nullptr;
      if (clip == nullptr) return;
      const float length = clip->GetLength();
      float t = static_cast<float>(playing.time);
      if (length > 0.0f) {
        // Whether to wrap is the state's decision, the shape of the wrap is the clip's. At 2.5
        // seconds into a 2 second clip, Repeat samples 0.5, PingPong samples 1.5 on the way back,
        // and a clip that does not loop holds its end at 2.
        if (IsLooping(*state)) {
          t = clip->GetWrapMode() == WrapMode::PingPong ? Mathf::PingPong(t, length) : Mathf::Repeat(t, length);
        } else {
          t = Mathf::Clamp(t, 0.0f, length);
        }
      }
      clip->Sample(t, weight, pose);
    };
    if (l.next.state >= 0 && l.fadeDuration > 0.0f) {
      const float w = Mathf::Clamp01(l.fadeElapsed / l.fadeDuration);
      sample(l.current, 1.0f - w);
      sample(l.next, w);
    } else {
      sample(l.current, 1.0f);
    }
    // The pose holds pointers to the clips' curve bindings, so it is applied here, before any
    // event receiver can run and change a clip.
    pose.Apply(GetGameObject());
  }

  for (const AnimationEvent& e : events) {
    // A receiver may destroy this animator, so this is checked before each send; the remaining
    // events are then dropped.
    if (!IsAlive(this)) break;
    MessageRouter::SendMessage(GetGameObject(), e.functionName, MessageArgument::FromEvent(e));
  }
}

}  // namespace engine
