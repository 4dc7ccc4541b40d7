#pragma once
// A tween: something that changes over time, driven once per engine frame by TweenManager.
//
// Ownership and handles: tweens are shared objects (TweenPtr is a std::shared_ptr). The manager
// owns every playing tween and drops its reference once the tween is killed; a sequence owns the
// tweens nested in it. A caller may keep a TweenPtr as long as it likes: after the tween was killed
// (or completed and auto-killed) the object stays valid, IsActive() turns false and every control
// call (Play, Pause, Restart, Complete, Kill, Goto) becomes a no-op. Once the manager drops a killed
// tween it releases its callbacks and getters/setters, so captured objects are not kept alive.
//
// Timing: a tween waits its delay, then runs Duration() seconds per loop for Loops() loops. Time is
// accumulated in double precision so fixed steps land exactly on their ends. Defaults: ease OutQuad
// (sequences: Linear), one loop, scaled time, auto-kill on completion, playing at once.
//
// Callbacks, in the order they fire within a step: OnStart (once, when the tween first runs after
// its delay, and again after Restart), then for every loop the step finishes except the last
// OnStepComplete, then OnUpdate (once per step, after the value is applied), then for the last loop
// OnStepComplete and OnComplete, then OnKill when it is killed (also by auto-kill). A callback may
// kill, complete, restart or create tweens, this one included: the step stops at once when this
// tween was changed. An exception thrown by a callback is logged and the step goes on.
//
// A tween whose target is an engine object that has been destroyed is killed silently (no callback
// runs) at its next step, before any getter or setter is called.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/core/Ref.h"
#include "native/tween/Easing.h"

namespace engine {
class Object;
}

namespace native::tween {

enum class LoopType {
  Restart,      // every loop starts again from the start value
  Yoyo,         // every other loop runs backwards
  Incremental,  // every loop continues from where the previous one ended (value tweens only)
};

class Tween;
class Sequence;
using TweenPtr = std::shared_ptr<Tween>;
using TweenCallback = std::function<void()>;
// A custom ease: linear progress in [0, 1] -> eased progress (an animation curve, for example).
using EaseCurve = std::function<float(float)>;

class Tween {
 public:
  virtual ~Tween();
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // --- Settings (chained). They may be changed at any time unless stated; changes of the timing
  // take effect from the next step. A tween inside a sequence keeps the timing it had when added:
  // SetDelay and SetLoops on it throw InvalidOperationException.
  Tween& SetEase(Ease ease);
  // parameter: Back's overshoot, Elastic's amplitude, Flash's number of flashes; period: Elastic's.
  Tween& SetEase(Ease ease, float parameter, float period = Easing::kDefault);
  // An empty curve goes back to the Ease set before.
  Tween& SetEase(EaseCurve curve);
  // Seconds before the tween starts. Throws ArgumentOutOfRangeException when negative or NaN.
  Tween& SetDelay(float seconds);
  // loops: -1 plays for ever; 0 and 1 play once. Throws ArgumentOutOfRangeException below -1.
  Tween& SetLoops(int loops, LoopType loopType = LoopType::Restart);
  // true: driven by the unscaled frame time (it ignores Time::SetTimeScale).
  Tween& SetUpdate(bool unscaledTime);
  // The end value is an offset from the start value, added when the start value is read. Throws
  // InvalidOperationException once the start value has been read. Sequences ignore it.
  Tween& SetRelative(bool relative = true);
  // Values are rounded to whole numbers (per component) before they are applied. Sequences ignore it.
  Tween& SetSnapping(bool snapping = true);
  // When false, a completed tween stays alive (IsComplete true) until it is killed or restarted.
  Tween& SetAutoKill(bool autoKill = true);
  Tween& SetId(std::int64_t id);
  Tween& SetId(std::string id);
  // Any pointer as a key for TweenManager::KillByTarget.
  Tween& SetTarget(const void* key);
  // An engine object: the key, and a guard that kills the tween silently once the object is
  // destroyed. Objects outside the engine's object table (never handed to it) give only the key.
  Tween& SetTarget(const engine::Object* object);
  Tween& OnStart(TweenCallback callback);
  Tween& OnUpdate(TweenCallback callback);
  Tween& OnStepComplete(TweenCallback callback);
  Tween& OnComplete(TweenCallback callback);
  Tween& OnKill(TweenCallback callback);
  // Value tweens: run from the end value to the current value instead (applied at once). With
  // relative, the end value is an offset from the current value. Throws InvalidOperationException
  // for sequences and once the start value has been read.
  virtual Tween& From(bool relative = false);

  // --- Control. No-ops on a killed tween. On a tween nested in a sequence they throw
  // InvalidOperationException: its sequence drives it.
  void Play();
  void Pause();
  // Back to the start (the start values are applied at once), playing; OnStart fires again.
  void Restart(bool includeDelay = true);
  // Jumps to the end (an endless tween: to the end of its current loop) and fires OnUpdate and
  // OnComplete (not OnStepComplete; nested tweens and sequence callbacks are not called), then
  // auto-kills.
  void Complete();
  void Kill(bool complete = false);
  // Moves to a time (seconds after the delay, loops included, clamped at the end) and applies the
  // value there, firing no callback. Reaching the end makes the tween complete (without auto-kill).
  // Pauses unless andPlay. Throws ArgumentOutOfRangeException for a negative or NaN time.
  void Goto(float time, bool andPlay = false);

  // --- State.
  bool IsActive() const { return m_active; }  // not killed
  bool IsPlaying() const { return m_active && m_playing && !m_complete; }
  bool IsComplete() const { return m_complete; }
  bool IsNested() const { return m_parent != nullptr; }
  // Seconds run after the delay: in the current loop, or over all loops.
  float Elapsed(bool includeLoops = true) const;
  // One loop, or all loops (infinity for endless tweens).
  float Duration(bool includeLoops = true) const;
  float Delay() const { return m_delay; }
  int Loops() const { return m_loops; }
  int CompletedLoops() const { return m_loop; }
  LoopType GetLoopType() const { return m_loopType; }
  Ease GetEase() const { return m_ease; }
  bool IsUnscaled() const { return m_unscaled; }
  bool IsRelative() const { return m_relative; }
  bool IsSnapping() const { return m_snapping; }
  bool IsAutoKill() const { return m_autoKill; }
  const void* GetTarget() const { return m_target; }
  bool HasId(std::int64_t id) const;
  bool HasId(std::string_view id) const;

 protected:
  explicit Tween(float duration);

  // Reads the start values; called once, just before the first value is applied.
  virtual void Startup() = 0;
  // Applies the state at `progress` in [0, 1] of `loop` (already mirrored for backward yoyo
  // loops); timeInLoop is the same point in seconds. callbacks false: apply values only.
  virtual void Render(int loop, double progress, double timeInLoop, bool callbacks) = 0;
  // The tween was killed; `notify` tells whether OnKill callbacks run.
  virtual void OnKilled(bool notify);
  // Drops callbacks and captured state; the manager calls it after it let go of a killed tween.
  virtual void ReleaseResources();

  // The ease of this tween at a linear progress.
  float EasedProgress(double progress) const;
  bool HasCustomEase() const { return m_curve != nullptr; }
  // False (and the tween killed silently) when the guarded target is gone.
  bool CheckTarget();
  bool StartupDone() const { return m_startupDone; }
  void MarkStartupDone() { m_startupDone = true; }
  void SetDurationInternal(float seconds) { m_duration = seconds; }
  // Fires a callback, logging what it throws.
  static void Fire(const std::shared_ptr<const TweenCallback>& callback);

 private:
  friend class TweenManager;
  friend class Sequence;

  using Callback = std::shared_ptr<const TweenCallback>;

  // A guarded target that has been destroyed.
  bool TargetGone() const { return m_guarded && !m_guard; }
  bool IsLastLoop() const { return m_loops >= 0 && m_loop + 1 >= (m_loops < 1 ? 1 : m_loops); }
  bool Interrupted(std::uint32_t version) const { return !m_active || m_version != version; }
  double TotalElapsed() const { return static_cast<double>(m_loop) * m_duration + m_pos; }
  double FullDuration() const;
  void ThrowIfNested() const;

  // The manager's per-frame entry: the delay, then Advance.
  void Step(double dt);
  // Runs forward by dt with callbacks.
  void Advance(double dt);
  // Moves to a time without callbacks.
  void GotoTime(double time);
  // Drives a nested tween to a time of its own timeline.
  void MoveTo(double time, bool callbacks);
  bool PrepareStart();
  bool RenderAt(int loop, double pos, bool callbacks);
  void CompleteInternal();
  void MarkKilled(bool notify);
  void KillSilently() { MarkKilled(false); }

  // Settings.
  float m_duration = 0.0f;
  float m_delay = 0.0f;
  int m_loops = 1;
  LoopType m_loopType = LoopType::Restart;
  Ease m_ease = Ease::OutQuad;
  float m_easeParameter = Easing::kDefault;
  float m_easePeriod = Easing::kDefault;
  std::shared_ptr<const EaseCurve> m_curve;
  bool m_unscaled = false;
  bool m_relative = false;
  bool m_snapping = false;
  bool m_autoKill = true;
  std::variant<std::monostate, std::int64_t, std::string> m_id;
  const void* m_target = nullptr;
  engine::Ref<engine::Object> m_guard;
  bool m_guarded = false;
  Callback m_onStart;
  Callback m_onUpdate;
  Callback m_onStepComplete;
  Callback m_onComplete;
  Callback m_onKill;

  // Run state.
  bool m_active = true;
  bool m_playing = true;
  bool m_complete = false;
  bool m_startupDone = false;
  bool m_startFired = false;
  double m_delayElapsed = 0.0;
  int m_loop = 0;       // the current loop (completed loops while running)
  double m_pos = 0.0;   // seconds into the current loop
  // Changed by every control call, so a step notices that a callback took the tween elsewhere.
  std::uint32_t m_version = 0;
  Sequence* m_parent = nullptr;
  bool m_registered = false;
};

}  // namespace native::tween
