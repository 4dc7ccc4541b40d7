/*
 * Plays tweens and callbacks placed on one timeline by moving a time cursor over it. The adding
 * calls check their input first and change nothing when it is refused; items then go through
 * AddItem, which keeps them sorted and grows the length. During playback the base class calls
 * Render, which compares the new time with m_lastTime and walks the items with Forward or
 * Backward, and these move each nested tween through MoveTo. Callbacks run in the middle of a
 * walk, so each walk tests Interrupted after them and stops at once.
 */
#include "native/tween/Sequence.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/Exceptions.h"
#include "native/tween/TweenManager.h"

namespace native::tween {

std::shared_ptr<Sequence> Sequence::Create() {
  auto sequence = std::make_shared<Sequence>();
  TweenManager::Register(sequence);
  return sequence;
}

Sequence::Sequence() : Tween(0.0f) { m_ease = Ease::Linear; }

double Sequence::CheckTime(float seconds, const char* name) {
  // The negated comparison also refuses NaN, which fails every comparison; infinity needs its own
  // test.
  if (!(seconds >= 0.0f) || std::isinf(seconds))
    throw engine::ArgumentOutOfRangeException("A sequence time must be a finite number of seconds, 0 or more", name);
  return seconds;
}

void Sequence::CheckOpen() const {
  if (!m_active || m_startupDone || m_startFired || m_delayElapsed > 0.0)
    throw engine::InvalidOperationException("A sequence cannot change once it has started or been killed");
  // AddItem reads a nested tween's length once, so growing it later would leave the parent's
  // timeline too short. This also prevents cycles: once B is in A, B can no longer take A.
  if (m_parent != nullptr)
    throw engine::InvalidOperationException("A sequence must be complete before it is nested");
}

void Sequence::CheckAddable(const TweenPtr& tween) const {
  if (!tween) throw engine::ArgumentNullException("A sequence item needs a tween", "tween");
  if (tween.get() == this) throw engine::ArgumentException("A sequence cannot contain itself", "tween");
  if (tween->m_parent != nullptr) throw engine::InvalidOperationException("The tween is already in a sequence");
  if (!tween->m_active) throw engine::InvalidOperationException("The tween has been killed");
  if (tween->m_startupDone || tween->m_startFired || tween->m_delayElapsed > 0.0)
    throw engine::InvalidOperationException("The tween has already started");
  if (tween->m_loops < 0) throw engine::ArgumentException("An endless tween cannot be nested", "tween");
}

void Sequence::AddItem(Item item) {
  // After every item with the same start, so equal starts keep the order they were added in.
  auto at = std::upper_bound(m_items.begin(), m_items.end(), item.start,
                             [](double start, const Item& other) { return start < other.start; });
  // Worked out before the item is moved into the vector. FullDuration counts the loops but not the
  // delay, which Insert has already added to start.
  double end = item.start;
  if (item.tween) {
    item.tween->m_parent = this;
    end += item.tween->FullDuration();
  }
  m_items.insert(at, std::move(item));
  m_length = std::max(m_length, end);
  SetDurationInternal(static_cast<float>(m_length));
}

Sequence& Sequence::Insert(float atTime, const TweenPtr& tween) {
  const double at = CheckTime(atTime, "atTime");
  CheckOpen();
  CheckAddable(tween);
  // Kept without the delay, so Join lines up with the requested time: a tween with delay 0.5 and
  // duration 2 inserted at 1 runs from 1.5 to 3.5, and a Join after it is placed from 1.
  m_lastTweenStart = at;
  Item item;
  item.start = at + tween->m_delay;
  item.tween = tween;
  AddItem(std::move(item));
  return *this;
}

Sequence& Sequence::Append(const TweenPtr& tween) {
  CheckOpen();
  return Insert(static_cast<float>(m_length), tween);
}

Sequence& Sequence::Join(const TweenPtr& tween) {
  CheckOpen();
  return Insert(static_cast<float>(m_lastTweenStart), tween);
}

Sequence& Sequence::AppendInterval(float seconds) {
  const double length = CheckTime(seconds, "seconds");
  CheckOpen();
  m_length += length;
  SetDurationInternal(static_cast<float>(m_length));
  return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
  CheckOpen();
  return InsertCallback(static_cast<float>(m_length), std::move(callback));
}

Sequence& Sequence::InsertCallback(float atTime, TweenCallback callback) {
  const double at = CheckTime(atTime, "atTime");
  CheckOpen();
  if (!callback) throw engine::ArgumentNullException("A sequence callback cannot be empty", "callback");
  Item item;
  item.start = at;
  item.callback = std::make_shared<const TweenCallback>(std::move(callback));
  AddItem(std::move(item));
  return *this;
}

void Sequence::Render(int loop, double progress, double timeInLoop, bool callbacks) {
  const std::uint32_t version = m_version;
  double time = timeInLoop;
  // An ease may overshoot 0..1, hence the clamp below. Linear skips this step and keeps the time
  // in double.
  if (HasCustomEase() || GetEase() != Ease::Linear) time = EasedProgress(progress) * m_length;
  // The ends are exact, so the last item always reaches its own end despite float durations.
  if (progress >= 1.0) time = m_length;
  if (progress <= 0.0) time = 0.0;
  time = std::clamp(time, 0.0, m_length);

  if (loop != m_lastLoop) {
    // A yoyo loop carries on from where the last one ended. Other loop types jump back silently
    // first, or the new, smaller time would be taken for backward play.
    if (GetLoopType() != LoopType::Yoyo && m_lastTime >= 0.0) Rewind();
    m_lastLoop = loop;
  }
  if (time >= m_lastTime) {
    Forward(m_lastTime, time, callbacks);
  } else {
    Backward(m_lastTime, time, callbacks);
  }
  // The interrupting call may already have moved the sequence, so m_lastTime must not be
  // overwritten here.
  if (Interrupted(version)) return;
  if (!callbacks && time <= 0.0) {
    // Moved back to the start (Goto, Restart): everything at time 0 runs again when it plays.
    for (Item& item : m_items) item.reached = false;
    m_lastTime = -1.0;
  } else {
    m_lastTime = time;
  }
}

void Sequence::Forward(double from, double to, bool callbacks) {
  const std::uint32_t version = m_version;
  for (Item& item : m_items) {
    if (item.callback) {
      // Open at from and closed at to, while Backward is the reverse. A callback at the turning
      // point of a yoyo therefore fires once: at length 3, going forward to 3 fires it, and going
      // back from 3 does not.
      if (callbacks && from < item.start && item.start <= to) {
        Fire(item.callback);
        if (Interrupted(version)) return;
      }
      continue;
    }
    Tween& tween = *item.tween;
    if (!tween.m_active) continue;
    if (!item.reached && to < item.start) continue;
    item.reached = true;
    tween.MoveTo(std::clamp(to - item.start, 0.0, tween.FullDuration()), callbacks);
    if (Interrupted(version)) return;
  }
}

void Sequence::Backward(double from, double to, bool callbacks) {
  const std::uint32_t version = m_version;
  // In reverse order, so that when several tweens change one property the earliest restores its
  // start value last.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    Item& item = *it;
    if (item.callback) {
      if (callbacks && to <= item.start && item.start < from) {
        Fire(item.callback);
        if (Interrupted(version)) return;
      }
      continue;
    }
    Tween& tween = *item.tween;
    if (!tween.m_active || !item.reached) continue;
    tween.MoveTo(std::clamp(to - item.start, 0.0, tween.FullDuration()), false);
    if (Interrupted(version)) return;
    if (to < item.start) item.reached = false;
  }
}

void Sequence::Rewind() {
  Backward(m_lastTime, 0.0, false);
  // Backward leaves items that start at 0 marked as reached, so the marks are cleared here for
  // all.
  for (Item& item : m_items) item.reached = false;
  m_lastTime = -1.0;
}

void Sequence::OnKilled(bool notify) {
  for (Item& item : m_items) {
    // Runs before the sequence's own kill callback, so nested kill callbacks come first.
    if (item.tween) item.tween->MarkKilled(notify);
  }
}

void Sequence::ReleaseResources() {
  for (Item& item : m_items) {
    if (item.tween) item.tween->ReleaseResources();
  }
  m_items.clear();
  Tween::ReleaseResources();
}

}  // namespace native::tween
