#pragma once
// Steps every playing tween once per engine frame. It runs as an engine phase handler in
// FramePhase::JobCompletion: after Update and the task phase, before LateUpdate, so late updates and
// the canvas rebuild see this frame's tweened values. Each tween advances by Time::DeltaTime, or by
// Time::UnscaledDeltaTime when it was set to unscaled time.
//
// The handler is installed when the first tween is registered; installing is idempotent. An
// engine reset removes phase handlers: the manager notices at its next use, drops the tweens of the
// previous run without calling any of their callbacks, and installs itself again.
//
// During a step, callbacks may kill or create tweens: killed ones stop at once, created ones are
// first stepped in the next frame's step (tweens created outside a step are stepped in the next
// step, which may be later in the same frame). The list of tweens keeps its capacity, so steady
// play allocates nothing per frame. A step that throws out of a tween (a getter or setter failing)
// is logged and that tween killed silently.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "native/tween/Tween.h"

namespace native::tween {

class TweenManager {
 public:
  TweenManager() = delete;

  // Hands a new tween to the manager; the factories (To, the shortcuts, Sequence::Create) call it.
  // Throws ArgumentNullException for null, InvalidOperationException for a tween already
  // registered, killed or nested.
  static void Register(const TweenPtr& tween);

  // One step of every tween; the phase handler calls it with the engine clock. Throws
  // InvalidOperationException when called from inside a step.
  static void Step(float deltaTime, float unscaledDeltaTime);

  static void Install();
  static bool IsInstalled();

  // Each returns how many tweens it killed. complete: each is completed first (OnComplete fires).
  // Tweens nested in sequences are left to their sequence.
  static int KillAll(bool complete = false);
  static int KillByTarget(const void* target, bool complete = false);
  // The key of an engine object as Tween::SetTarget(const engine::Object*) stores it.
  static int KillByTarget(const engine::Object* target, bool complete = false) {
    return KillByTarget(static_cast<const void*>(target), complete);
  }
  static int KillById(std::int64_t id, bool complete = false);
  static int KillById(std::string_view id, bool complete = false);

  // Tweens not killed (playing, paused, waiting or completed without auto-kill), nested ones not
  // counted.
  static int ActiveCount();
  // Of those, the ones that are playing and not complete.
  static int PlayingCount();
  static bool IsTweening(const void* target);
  static bool IsTweening(const engine::Object* target) { return IsTweening(static_cast<const void*>(target)); }
  // The capacity of the tween list, for tests of steady-state allocation.
  static std::size_t Capacity();

 private:
  static void Sync();
  static void Compact();
  template <class Match>
  static int KillMatching(bool complete, const Match& match);
};

}  // namespace native::tween
