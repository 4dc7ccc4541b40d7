#include "native/tween/TweenManager.h"

#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace native::tween {
namespace {

struct ManagerState {
  std::vector<TweenPtr> tweens;
  // Shared with the phase handler: it expires when the engine drops the handler (Engine::Reset).
  std::weak_ptr<int> handlerToken;
  bool installed = false;
  bool stepping = false;
};

ManagerState& State() {
  static ManagerState* state = new ManagerState;  // never destroyed: tweens may outlive statics
  return *state;
}

bool Counts(const Tween& tween) { return tween.IsActive() && !tween.IsNested(); }

}  // namespace

// The tweens of an engine run that was reset belong to objects that are gone: drop them silently.
void TweenManager::Sync() {
  ManagerState& s = State();
  if (!s.installed || !s.handlerToken.expired()) return;
  s.installed = false;
  std::vector<TweenPtr> stale;
  stale.swap(s.tweens);
  for (const TweenPtr& tween : stale) tween->KillSilently();
  for (const TweenPtr& tween : stale) tween->ReleaseResources();
  stale.clear();
  if (s.tweens.empty()) s.tweens.swap(stale);  // keeps the capacity
}

// Drops killed and nested tweens. Releasing may run destructors of captured objects that call back
// into the manager, so it happens before the list is changed.
void TweenManager::Compact() {
  ManagerState& s = State();
  bool any = false;
  for (std::size_t i = 0; i < s.tweens.size(); ++i) {
    Tween* tween = s.tweens[i].get();
    if (!tween->IsActive()) {
      any = true;
      // A killed tween that is nested is released by its sequence.
      if (!tween->IsNested()) tween->ReleaseResources();
    } else if (tween->IsNested()) {
      any = true;
    }
  }
  if (!any) return;
  std::erase_if(s.tweens, [](const TweenPtr& t) { return !t->IsActive() || t->IsNested(); });
}

template <class Match>
int TweenManager::KillMatching(bool complete, const Match& match) {
  Sync();
  ManagerState& s = State();
  int killed = 0;
  // Only the tweens there now: ones that callbacks create meanwhile are left alone.
  const std::size_t count = s.tweens.size();
  for (std::size_t i = 0; i < count && i < s.tweens.size(); ++i) {
    const TweenPtr tween = s.tweens[i];
    if (!Counts(*tween)) continue;
    if (tween->TargetGone()) {
      // Its target's memory may hold a new object by now: never match a dead target by address.
      tween->KillSilently();
      continue;
    }
    if (!match(*tween)) continue;
    tween->Kill(complete);
    ++killed;
  }
  if (!s.stepping) Compact();
  return killed;
}

void TweenManager::Install() {
  Sync();
  ManagerState& s = State();
  if (s.installed) return;
  auto token = std::make_shared<int>(0);
  s.handlerToken = token;
  engine::Engine::AddPhaseHandler(engine::FramePhase::JobCompletion, [token] {
    (void)token;
    Step(engine::Time::DeltaTime(), engine::Time::UnscaledDeltaTime());
  });
  s.installed = true;
}

bool TweenManager::IsInstalled() {
  Sync();
  return State().installed;
}

void TweenManager::Register(const TweenPtr& tween) {
  if (!tween) throw engine::ArgumentNullException("Register needs a tween", "tween");
  if (!tween->IsActive() || tween->IsNested())
    throw engine::InvalidOperationException("Only a fresh tween can be registered");
  if (tween->m_registered) throw engine::InvalidOperationException("The tween is already registered");
  Install();
  tween->m_registered = true;
  State().tweens.push_back(tween);
}

void TweenManager::Step(float deltaTime, float unscaledDeltaTime) {
  Sync();
  ManagerState& s = State();
  if (s.stepping) throw engine::InvalidOperationException("TweenManager::Step called from inside a step");
  s.stepping = true;
  struct Done {
    ManagerState& state;
    ~Done() { state.stepping = false; }
  } done{s};
  Compact();
  // Tweens registered by callbacks go to the end of the list and wait for the next step.
  const std::size_t count = s.tweens.size();
  for (std::size_t i = 0; i < count; ++i) {
    // The list may grow (and move) during the step, but it never drops entries here, so the
    // object stays alive; take the pointer afresh each time.
    Tween* tween = s.tweens[i].get();
    if (!Counts(*tween)) continue;
    try {
      tween->Step(tween->IsUnscaled() ? unscaledDeltaTime : deltaTime);
    } catch (const std::exception& e) {
      engine::Log::Exception(e);
      tween->KillSilently();
    }
  }
  s.stepping = false;
  Compact();
}

int TweenManager::KillAll(bool complete) {
  return KillMatching(complete, [](const Tween&) { return true; });
}

int TweenManager::KillByTarget(const void* target, bool complete) {
  if (target == nullptr) return 0;
  return KillMatching(complete, [target](const Tween& t) { return t.GetTarget() == target; });
}

int TweenManager::KillById(std::int64_t id, bool complete) {
  return KillMatching(complete, [id](const Tween& t) { return t.HasId(id); });
}

int TweenManager::KillById(std::string_view id, bool complete) {
  return KillMatching(complete, [id](const Tween& t) { return t.HasId(id); });
}

int TweenManager::ActiveCount() {
  Sync();
  int n = 0;
  for (const TweenPtr& tween : State().tweens) n += Counts(*tween) ? 1 : 0;
  return n;
}

int TweenManager::PlayingCount() {
  Sync();
  int n = 0;
  for (const TweenPtr& tween : State().tweens) n += Counts(*tween) && tween->IsPlaying() ? 1 : 0;
  return n;
}

bool TweenManager::IsTweening(const void* target) {
  Sync();
  if (target == nullptr) return false;
  for (const TweenPtr& tween : State().tweens) {
    if (Counts(*tween) && !tween->TargetGone() && tween->GetTarget() == target) return true;
  }
  return false;
}

std::size_t TweenManager::Capacity() { return State().tweens.capacity(); }

}  // namespace native::tween
