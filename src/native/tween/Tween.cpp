/*
 * Keeps the clock of one tween and decides what to render and which callbacks to fire. Step spends
 * the delay and hands the rest to Advance, which plays forward with callbacks; Goto, Restart and
 * Complete jump silently through GotoTime or CompleteInternal. Both routes read the start values
 * once in PrepareStart and meet in RenderAt, which calls the subclass's Render. A callback may
 * control its own tween, so those calls raise m_version and the running code stops when
 * Interrupted reports it. Killing just marks the tween; ReleaseResources drops the callbacks
 * separately.
 */
#include "native/tween/Tween.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace native::tween {
namespace {

// An empty function becomes a null holder, so passing one to a setter removes the callback.
std::shared_ptr<const TweenCallback> Hold(TweenCallback callback) {
  if (!callback) return nullptr;
  return std::make_shared<const TweenCallback>(std::move(callback));
}

}  // namespace

Tween::Tween(float duration) {
  if (!(duration >= 0.0f) || std::isinf(duration))
    throw engine::ArgumentOutOfRangeException("A tween's duration must be a finite number of seconds, 0 or more", "duration");
  m_duration = duration;
}

Tween::~Tween() = default;

Tween& Tween::SetEase(Ease ease) { return SetEase(ease, Easing::kDefault, Easing::kDefault); }

Tween& Tween::SetEase(Ease ease, float parameter, float period) {
  m_ease = ease;
  m_easeParameter = parameter;
  m_easePeriod = period;
  // A custom curve takes precedence in EasedProgress, so it has to go or the new ease would have
  // no effect.
  m_curve.reset();
  return *this;
}

Tween& Tween::SetEase(EaseCurve curve) {
  if (curve) {
    m_curve = std::make_shared<const EaseCurve>(std::move(curve));
  } else {
    // An empty curve brings back the ease held in m_ease.
    m_curve.reset();
  }
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  if (!(seconds >= 0.0f) || std::isinf(seconds))
    throw engine::ArgumentOutOfRangeException("A tween's delay must be a finite number of seconds, 0 or more", "seconds");
  // A sequence adds the delay to the item's start when the tween is nested, so a later change
  // would be ignored. SetLoops has the same limit because the loops were counted into the
  // timeline's length.
  ThrowIfNested();
  m_delay = seconds;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType loopType) {
  if (loops < -1) throw engine::ArgumentOutOfRangeException("Loops must be -1 (endless) or more", "loops");
  ThrowIfNested();
  m_loops = loops == 0 ? 1 : loops;
  m_loopType = loopType;
  return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
  m_unscaled = unscaledTime;
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  if (m_startupDone) throw engine::InvalidOperationException("SetRelative after the tween's start values were read");
  m_relative = relative;
  return *this;
}

Tween& Tween::SetSnapping(bool snapping) {
  m_snapping = snapping;
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  m_autoKill = autoKill;
  return *this;
}

Tween& Tween::SetId(std::int64_t id) {
  m_id = id;
  return *this;
}

Tween& Tween::SetId(std::string id) {
  m_id = std::move(id);
  return *this;
}

Tween& Tween::SetTarget(const void* key) {
  m_target = key;
  // The guard of an earlier object target must go too, or the tween would still die with that
  // object.
  m_guard.Reset();
  m_guarded = false;
  return *this;
}

Tween& Tween::SetTarget(const engine::Object* object) {
  m_target = object;
  m_guard.Reset();
  m_guarded = false;
  // Only objects in the object table can be asked whether they still live; a pointer alone can't.
  if (object != nullptr && object->GetHandle().slot != 0) {
    m_guard = const_cast<engine::Object*>(object);
    m_guarded = true;
  }
  return *this;
}

Tween& Tween::OnStart(TweenCallback callback) {
  m_onStart = Hold(std::move(callback));
  return *this;
}
Tween& Tween::OnUpdate(TweenCallback callback) {
  m_onUpdate = Hold(std::move(callback));
  return *this;
}
Tween& Tween::OnStepComplete(TweenCallback callback) {
  m_onStepComplete = Hold(std::move(callback));
  return *this;
}
Tween& Tween::OnComplete(TweenCallback callback) {
  m_onComplete = Hold(std::move(callback));
  return *this;
}
Tween& Tween::OnKill(TweenCallback callback) {
  m_onKill = Hold(std::move(callback));
  return *this;
}

Tween& Tween::From(bool) {
  throw engine::InvalidOperationException("From applies to value tweens only");
}

bool Tween::HasId(std::int64_t id) const {
  // The id is either a number or a string and the kinds do not mix: id 7 is not found by "7".
  const auto* value = std::get_if<std::int64_t>(&m_id);
  return value != nullptr && *value == id;
}

bool Tween::HasId(std::string_view id) const {
  const auto* value = std::get_if<std::string>(&m_id);
  return value != nullptr && *value == id;
}

float Tween::Elapsed(bool includeLoops) const {
  return static_cast<float>(includeLoops ? TotalElapsed() : m_pos);
}

float Tween::Duration(bool includeLoops) const {
  return includeLoops ? static_cast<float>(FullDuration()) : m_duration;
}

// Leaves out the delay. Duration 2 with 3 loops gives 6; an endless tween gives infinity.
double Tween::FullDuration() const {
  if (m_loops < 0) return std::numeric_limits<double>::infinity();
  return static_cast<double>(m_duration) * (m_loops < 1 ? 1 : m_loops);
}

// The input is clamped but the result is not, so eases that overshoot keep their overshoot.
float Tween::EasedProgress(double progress) const {
  const float t = static_cast<float>(progress < 0.0 ? 0.0 : (progress > 1.0 ? 1.0 : progress));
  if (m_curve) return (*m_curve)(t);
  return Easing::Evaluate(m_ease, t, m_easeParameter, m_easePeriod);
}

bool Tween::CheckTarget() {
  if (!m_active) return false;
  if (TargetGone()) {
    KillSilently();
    return false;
  }
  return true;
}

void Tween::Fire(const std::shared_ptr<const TweenCallback>& callback) {
  if (!callback) return;
  // A copy of the holder, so the callback may replace itself (or kill its tween) while it runs.
  const std::shared_ptr<const TweenCallback> hold = callback;
  // An exception is logged and goes no further, so one failing callback does not stop the tween or
  // its caller.
  try {
    (*hold)();
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  } catch (...) {
    engine::Log::Error("Unknown exception in a tween callback");
  }
}

void Tween::ThrowIfNested() const {
  if (m_parent != nullptr)
    throw engine::InvalidOperationException("A tween inside a sequence is controlled by its sequence");
}

void Tween::Play() {
  if (!m_active) return;
  ThrowIfNested();
  m_playing = true;
}

void Tween::Pause() {
  if (!m_active) return;
  ThrowIfNested();
  m_playing = false;
}

void Tween::Restart(bool includeDelay) {
  if (!m_active) return;
  ThrowIfNested();
  ++m_version;
  if (m_startupDone) {
    // Puts the start value back on the target. The start values are not read again, since
    // m_startupDone stays set.
    GotoTime(0.0);
    if (!m_active) return;
  }
  // Still needed after GotoTime, which marks a finite tween of zero length as complete even at
  // time 0.
  m_loop = 0;
  m_pos = 0.0;
  m_complete = false;
  m_startFired = false;
  if (includeDelay) m_delayElapsed = 0.0;
  m_playing = true;
}

void Tween::Complete() {
  if (!m_active) return;
  ThrowIfNested();
  if (m_complete) return;
  ++m_version;
  const std::uint32_t version = m_version;
  m_delayElapsed = m_delay;
  // Renders without callbacks, so a sequence completed this way does not fire the callbacks it
  // skips. OnStart and OnStepComplete do not fire either.
  CompleteInternal();
  if (Interrupted(version)) return;
  Fire(m_onUpdate);
  if (Interrupted(version)) return;
  Fire(m_onComplete);
  if (Interrupted(version)) return;
  if (m_autoKill) MarkKilled(true);
}

void Tween::Kill(bool complete) {
  if (!m_active) return;
  ThrowIfNested();
  if (complete && !m_complete) {
    Complete();
    if (!m_active) return;  // auto-killed, or killed by its own callbacks
  }
  // Reached by tweens without auto-kill and by those that their own callbacks restarted during
  // Complete.
  MarkKilled(true);
}

void Tween::Goto(float time, bool andPlay) {
  if (!m_active) return;
  ThrowIfNested();
  if (!(time >= 0.0f)) throw engine::ArgumentOutOfRangeException("Goto needs a time of 0 or more", "time");
  ++m_version;
  // Jumping skips whatever is left of the delay.
  m_delayElapsed = m_delay;
  GotoTime(time);
  if (!m_active) return;
  m_playing = andPlay;
}

void Tween::OnKilled(bool) {}

void Tween::ReleaseResources() {
  m_onStart.reset();
  m_onUpdate.reset();
  m_onStepComplete.reset();
  m_onComplete.reset();
  m_onKill.reset();
  m_curve.reset();
}

void Tween::MarkKilled(bool notify) {
  if (!m_active) return;
  ++m_version;
  // Cleared before any callback runs, so a kill from inside one returns at once and OnKill fires a
  // single time.
  m_active = false;
  m_playing = false;
  OnKilled(notify);
  if (notify) Fire(m_onKill);
}

bool Tween::PrepareStart() {
  if (!CheckTarget()) return false;
  if (!m_startupDone) {
    // Set before Startup, so a nested call from it cannot read the start values twice.
    m_startupDone = true;
    Startup();
  }
  return m_active;
}

bool Tween::RenderAt(int loop, double pos, bool callbacks) {
  if (!CheckTarget()) return false;
  const bool backward = m_loopType == LoopType::Yoyo && loop % 2 == 1;
  // A zero-length tween counts as finished, which also avoids dividing by zero.
  double progress = m_duration > 0.0f ? pos / m_duration : 1.0;
  double time = pos;
  // Odd yoyo loops run mirrored: duration 2 at position 0.5 gives progress 0.75 and time 1.5.
  if (backward) {
    progress = 1.0 - progress;
    time = m_duration - pos;
  }
  Render(loop, progress, time, callbacks);
  return m_active;
}

void Tween::Step(double dt) {
  if (!m_active || m_parent != nullptr) return;
  if (!CheckTarget()) return;  // also while paused or waiting out the delay
  if (!m_playing || m_complete) return;
  if (m_delayElapsed < m_delay) {
    m_delayElapsed += dt;
    if (m_delayElapsed < m_delay) return;
    // Time beyond the delay is not lost: delay 1 with 0.75 elapsed and a step of 0.5 passes on
    // 0.25.
    dt = m_delayElapsed - m_delay;
    m_delayElapsed = m_delay;
  }
  Advance(dt);
}

void Tween::Advance(double dt) {
  const std::uint32_t version = m_version;
  if (!PrepareStart()) return;
  if (!m_startFired) {
    m_startFired = true;
    Fire(m_onStart);
    if (Interrupted(version)) return;
  }
  m_pos += dt;
  // A long step may cross several loops. With duration 1, 3 loops and position 0.75, a step of 1.5
  // gives 2.25: loops 0 and 1 each end in turn, and loop 2 is left at 0.25.
  for (;;) {
    const bool loopDone = m_duration > 0.0f ? m_pos >= m_duration : true;
    if (!loopDone) break;
    if (IsLastLoop()) {
      m_pos = m_duration;
      m_complete = true;
      break;
    }
    // Renders the exact end of the loop before wrapping, so nested items near the end are not
    // skipped.
    if (!RenderAt(m_loop, m_duration, true) || Interrupted(version)) return;
    Fire(m_onStepComplete);
    if (Interrupted(version)) return;
    m_pos -= m_duration;
    if (m_loop < std::numeric_limits<int>::max() - 1) ++m_loop;  // an endless tween may run for ever
    // A zero-length endless tween finishes one loop per step, not infinitely many.
    if (m_duration <= 0.0f) break;
  }
  if (!RenderAt(m_loop, m_pos, true) || Interrupted(version)) return;
  Fire(m_onUpdate);
  if (Interrupted(version)) return;
  if (!m_complete) return;
  Fire(m_onStepComplete);
  if (Interrupted(version)) return;
  Fire(m_onComplete);
  if (Interrupted(version)) return;
  // A nested tween stays alive after completing because its sequence may rewind and play it again.
  if (m_parent == nullptr && m_autoKill) MarkKilled(true);
}

void Tween::GotoTime(double time) {
  if (!PrepareStart()) return;
  if (time < 0.0) time = 0.0;
  const double full = FullDuration();
  if (m_loops >= 0 && time >= full) {
    m_loop = (m_loops < 1 ? 1 : m_loops) - 1;
    m_pos = m_duration;
    m_complete = true;
  } else if (m_duration <= 0.0f) {
    m_pos = 0.0;
    m_complete = false;
  } else {
    // Duration 2 and time 5 give loop 2 at position 1. A time exactly on an inner boundary belongs
    // to the start of the next loop.
    const double loops = std::floor(time / m_duration);
    m_loop = loops > static_cast<double>(std::numeric_limits<int>::max() - 1)
                 ? std::numeric_limits<int>::max() - 1
                 : static_cast<int>(loops);
    m_pos = time - static_cast<double>(m_loop) * m_duration;
    // Rounding in the division can push the loop start just past the time.
    if (m_pos < 0.0) m_pos = 0.0;
    m_complete = false;
  }
  RenderAt(m_loop, m_pos, false);
}

void Tween::MoveTo(double time, bool callbacks) {
  const double current = TotalElapsed();
  // Forward moves go through Advance so that callbacks fire. The equality case starts a tween
  // first touched at its time 0, which would otherwise miss OnStart.
  if (callbacks && (time > current || (time == current && !m_startFired))) {
    Advance(time - current);
  } else if (time != current || !m_startupDone) {
    GotoTime(time);
  }
}

void Tween::CompleteInternal() {
  if (!PrepareStart()) return;
  // With yoyo and 2 loops the last loop is a backward one, so completing leaves the target at its
  // start value.
  if (m_loops >= 0) m_loop = (m_loops < 1 ? 1 : m_loops) - 1;  // an endless one ends its current loop
  m_pos = m_duration;
  m_complete = true;
  RenderAt(m_loop, m_pos, false);
}

}  // namespace native::tween
