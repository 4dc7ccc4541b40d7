/*
 * Substitutes clips by name on top of a wrapped controller, forwarding layers and parameters from
 * it unchanged. Overrides are name and clip pairs, and Set is the one place that adds them, after
 * checking the name against the wrapped controller's current clips. A controller therefore has to
 * be in place before overrides are set, and swapping it prunes the pairs that no longer match.
 * Override controllers can be stacked: the inner one replaces first and the outer one matches the
 * name of the result. Awake loads all this from JSON through the same setters.
 */
#include "engine/animation/AnimatorOverrideController.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

// GetLayers returns a reference, so with nothing wrapped it needs an empty list that outlives the
// call.
const std::vector<AnimatorControllerLayer>& NoLayers() {
  static const std::vector<AnimatorControllerLayer> none;
  return none;
}

const std::vector<AnimatorControllerParameter>& NoParameters() {
  static const std::vector<AnimatorControllerParameter> none;
  return none;
}

}  // namespace

void AnimatorOverrideController::SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
  // The whole chain is checked before anything is assigned, so a refused controller leaves the old
  // one and its overrides intact. If B wraps A, setting B on A visits B, then A, and throws; a
  // cycle would make GetLayers and ResolveClip recurse without end.
  for (RuntimeAnimatorController* c = controller; c != nullptr;) {
    if (c == this) throw ArgumentException("An override controller cannot wrap itself", "controller");
    auto* over = dynamic_cast<AnimatorOverrideController*>(c);
    c = over != nullptr ? over->GetRuntimeAnimatorController() : nullptr;
  }
  m_controller = controller;
  // Read after the assignment because Originals goes through m_controller. With a null controller
  // the list is empty, none_of is then true, and the overrides are all dropped.
  const std::vector<AnimationClip*> originals = Originals();
  std::erase_if(m_overrides, [&](const auto& entry) {
    return std::none_of(originals.begin(), originals.end(),
                        [&](const AnimationClip* clip) { return clip->GetName() == entry.first; });
  });
}

// For a wrapped override controller these are its clips after its own replacements, and their
// names are the keys used here.
std::vector<AnimationClip*> AnimatorOverrideController::Originals() const {
  RuntimeAnimatorController* controller = m_controller.Get();
  return controller != nullptr ? controller->GetAnimationClips() : std::vector<AnimationClip*>{};
}

// Null covers both a missing entry and an entry whose Ref no longer yields a clip; callers fall
// back to the original in either case.
AnimationClip* AnimatorOverrideController::FindOverride(std::string_view originalName) const {
  for (const auto& [name, clip] : m_overrides) {
    if (name == originalName) return clip.Get();
  }
  return nullptr;
}

AnimationClip* AnimatorOverrideController::Get(std::string_view originalName) const {
  for (AnimationClip* original : Originals()) {
    if (original->GetName() != originalName) continue;
    AnimationClip* replacement = FindOverride(originalName);
    return replacement != nullptr ? replacement : original;
  }
  return nullptr;
}

void AnimatorOverrideController::Set(std::string_view originalName, AnimationClip* clip) {
  const std::vector<AnimationClip*> originals = Originals();
  // Without a wrapped controller there are no originals, so any name is refused here.
  if (std::none_of(originals.begin(), originals.end(),
                   [&](const AnimationClip* c) { return c->GetName() == originalName; })) {
    Log::Warning("The override controller '" + GetName() + "' has no original clip '" + std::string(originalName) + "'",
                 this);
    return;
  }
  auto it = std::find_if(m_overrides.begin(), m_overrides.end(), [&](const auto& e) { return e.first == originalName; });
  if (clip == nullptr) {
    if (it != m_overrides.end()) m_overrides.erase(it);
  } else if (it != m_overrides.end()) {
    it->second = clip;
  } else {
    m_overrides.emplace_back(std::string(originalName), clip);
  }
}

std::vector<std::pair<AnimationClip*, AnimationClip*>> AnimatorOverrideController::GetOverrides() const {
  std::vector<std::pair<AnimationClip*, AnimationClip*>> out;
  // The second half stays null where the original plays, so the list can be edited and given back
  // to ApplyOverrides, where null removes an entry.
  for (AnimationClip* original : Originals()) out.emplace_back(original, FindOverride(original->GetName()));
  return out;
}

void AnimatorOverrideController::ApplyOverrides(const std::vector<std::pair<AnimationClip*, AnimationClip*>>& overrides) {
  for (const auto& [original, replacement] : overrides) {
    // The original's name is the key, so a pair without an original is skipped. Overrides not
    // mentioned in the list stay as they are.
    if (original != nullptr) Set(original->GetName(), replacement);
  }
}

const std::vector<AnimatorControllerLayer>& AnimatorOverrideController::GetLayers() const {
  RuntimeAnimatorController* controller = m_controller.Get();
  return controller != nullptr ? controller->GetLayers() : NoLayers();
}

const std::vector<AnimatorControllerParameter>& AnimatorOverrideController::GetParameters() const {
  RuntimeAnimatorController* controller = m_controller.Get();
  return controller != nullptr ? controller->GetParameters() : NoParameters();
}

AnimationClip* AnimatorOverrideController::ResolveClip(AnimationClip* original) const {
  RuntimeAnimatorController* controller = m_controller.Get();
  // The inner controller goes first: if it turns Walk into Limp, the override here must be keyed
  // Limp, not Walk.
  AnimationClip* inner = controller != nullptr ? controller->ResolveClip(original) : original;
  if (inner == nullptr) return nullptr;
  AnimationClip* replacement = FindOverride(inner->GetName());
  return replacement != nullptr ? replacement : inner;
}

std::vector<AnimationClip*> AnimatorOverrideController::GetAnimationClips() const {
  std::vector<AnimationClip*> clips = Originals();
  for (AnimationClip*& clip : clips) {
    if (AnimationClip* replacement = FindOverride(clip->GetName())) clip = replacement;
  }
  return clips;
}

void AnimatorOverrideController::Awake() {
  if (GetJson() == "{}") return;
  // Besides filling the pool, this throws unless the JSON is an object, which the FindMember call
  // below relies on.
  ReadClipPool();
  // Set before the overrides are read, since Set only accepts names that the wrapped controller's
  // clips already have.
  if (auto* controller = dynamic_cast<RuntimeAnimatorController*>(GetReference("controller"))) {
    SetRuntimeAnimatorController(controller);
  }
  rapidjson::Document doc;
  doc.Parse(GetJson().data(), GetJson().size());
  auto it = doc.FindMember("overrides");
  if (it == doc.MemberEnd()) return;
  if (!it->value.IsObject()) throw ArgumentException("Override controller: overrides must be an object");
  for (auto o = it->value.MemberBegin(); o != it->value.MemberEnd(); ++o) {
    if (!o->value.IsString()) throw ArgumentException("Override controller: an override names a clip");
    AnimationClip* clip = FindPooledClip(std::string_view(o->value.GetString(), o->value.GetStringLength()));
    // An unknown replacement stops the load, whereas an unknown original name only logs a warning
    // in Set.
    if (clip == nullptr) {
      throw ArgumentException("Override controller: unknown clip '" + std::string(o->value.GetString()) + "'");
    }
    Set(std::string_view(o->name.GetString(), o->name.GetStringLength()), clip);
  }
}

}  // namespace engine
