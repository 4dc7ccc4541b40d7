/*
 * Stores keyframes sorted by time, with no two at the same time, and evaluates a smooth curve
 * through them. SetKeys and AddKey establish that order, and Evaluate depends on it for its binary
 * search. Evaluate first folds or clamps the time into the key range through WrapTime, then finds
 * the two keys around it and hands them to Interpolate. The static builders only choose keys and
 * tangents and leave the rest to the constructor.
 */
#include "engine/math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/math/Mathf.h"

namespace engine {
namespace {

bool IsLoop(WrapMode mode) { return mode == WrapMode::Loop; }

void CheckIndex(int index, std::size_t size) {
  if (index < 0 || static_cast<std::size_t>(index) >= size) {
    throw ArgumentOutOfRangeException("Key index " + std::to_string(index) + " is out of range", "index");
  }
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) { SetKeys(std::move(keys)); }

void AnimationCurve::SetKeys(std::vector<Keyframe> keys) {
  // The stable sort keeps keys of equal time in the order given, so the duplicate removal below
  // keeps the first of them.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  keys.erase(std::unique(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time == b.time; }),
             keys.end());
  m_keys = std::move(keys);
}

float AnimationCurve::GetStartTime() const { return m_keys.empty() ? 0.0f : m_keys.front().time; }
float AnimationCurve::GetEndTime() const { return m_keys.empty() ? 0.0f : m_keys.back().time; }

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }

int AnimationCurve::AddKey(const Keyframe& key) {
  // Finds the first key not earlier than the new one: either the key with the same time, which
  // refuses the insert, or the place that keeps the order.
  auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (at != m_keys.end() && at->time == key.time) return -1;
  at = m_keys.insert(at, key);
  return static_cast<int>(at - m_keys.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
  CheckIndex(index, m_keys.size());
  // A clash is looked for before the erase, so a refused move leaves the curve unchanged. The
  // returned index can differ from the one passed: with keys at 0, 1 and 2, moving index 0 to time
  // 1.5 returns 1.
  for (std::size_t i = 0; i < m_keys.size(); ++i) {
    if (static_cast<int>(i) != index && m_keys[i].time == key.time) return -1;
  }
  m_keys.erase(m_keys.begin() + index);
  return AddKey(key);
}

void AnimationCurve::RemoveKey(int index) {
  CheckIndex(index, m_keys.size());
  m_keys.erase(m_keys.begin() + index);
}

const Keyframe& AnimationCurve::operator[](int index) const {
  CheckIndex(index, m_keys.size());
  return m_keys[static_cast<std::size_t>(index)];
}

// Needs at least one key. A time equal to the start or end is returned as it is, even when
// looping. For keys at 1 and 3, time 3.5 is wrapped from its offset 2.5 over a length of 2. A
// range of zero length cannot be wrapped and clamps instead.
float AnimationCurve::WrapTime(float time) const {
  const float start = m_keys.front().time;
  const float end = m_keys.back().time;
  const float length = end - start;
  if (time < start) {
    if (length > 0.0f && IsLoop(m_preWrap)) return start + Mathf::Repeat(time - start, length);
    if (length > 0.0f && m_preWrap == WrapMode::PingPong) return start + Mathf::PingPong(time - start, length);
    return start;
  }
  if (time > end) {
    if (length > 0.0f && IsLoop(m_postWrap)) return start + Mathf::Repeat(time - start, length);
    if (length > 0.0f && m_postWrap == WrapMode::PingPong) return start + Mathf::PingPong(time - start, length);
    return end;
  }
  return time;
}

float AnimationCurve::Interpolate(const Keyframe& a, const Keyframe& b, float time) {
  const float dt = b.time - a.time;
  if (dt <= 0.0f) return a.value;
  // An infinite tangent would make the sum below infinite or NaN, so the segment holds the left
  // value until the next key.
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;  // stepped key
  // Cubic Hermite form over s from 0 to 1. Tangents are slopes per unit of time, so they are
  // scaled by dt. From (0, 0) to (2, 4) with both tangents 2, time 0.5 gives s = 0.25 and 0.5625 +
  // 0.625 - 0.1875 = 1, which lies on the straight line.
  const float s = (time - a.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

float AnimationCurve::Evaluate(float time) const {
  if (m_keys.empty()) return 0.0f;
  // NaN compares false with everything, so it would pass the range checks below and the search
  // would return the end iterator.
  if (m_keys.size() == 1 || std::isnan(time)) return m_keys.front().value;
  const float t = WrapTime(time);
  if (t <= m_keys.front().time) return m_keys.front().value;
  if (t >= m_keys.back().time) return m_keys.back().value;
  // Here t lies strictly between the first and last times, so next has a key before it and is
  // never the end. A t exactly on a key starts the segment to its right, so a stepped curve shows
  // the new value at once.
  auto next = std::upper_bound(m_keys.begin(), m_keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  return Interpolate(*(next - 1), *next, t);
}

void AnimationCurve::SmoothTangents(int index) {
  CheckIndex(index, m_keys.size());
  const std::size_t i = static_cast<std::size_t>(index);
  if (m_keys.size() < 2) return;
  // The slope runs between the neighbours, past the key itself: for (0, 0), (1, 2) and (4, 4) the
  // middle key gets 4 / 4 = 1. An end key stands in for its missing neighbour, so the first key
  // gets 2 / 1 = 2.
  const Keyframe& prev = m_keys[i == 0 ? 0 : i - 1];
  const Keyframe& next = m_keys[i + 1 < m_keys.size() ? i + 1 : i];
  const float dt = next.time - prev.time;
  const float slope = dt > 0.0f ? (next.value - prev.value) / dt : 0.0f;
  m_keys[i].inTangent = slope;
  m_keys[i].outTangent = slope;
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  // With equal times, SetKeys drops the second key and a single one remains.
  return AnimationCurve({Keyframe(timeStart, value), Keyframe(timeEnd, value)});
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  // Equal times would divide by zero in the slope; the start value wins.
  if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
  const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  return AnimationCurve({Keyframe(timeStart, valueStart, 0.0f, slope), Keyframe(timeEnd, valueEnd, slope, 0.0f)});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  if (timeStart == timeEnd) return AnimationCurve({Keyframe(timeStart, valueStart)});
  // Only times and values are passed, so the shape in between rests on the tangents the
  // two-argument Keyframe sets.
  return AnimationCurve({Keyframe(timeStart, valueStart), Keyframe(timeEnd, valueEnd)});
}

}  // namespace engine
