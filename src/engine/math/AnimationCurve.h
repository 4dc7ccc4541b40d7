#pragma once
// A curve of Hermite keys (time, value, in and out tangents), evaluated between its first and last
// key and wrapped outside them. Animation clips, particle modules and tweens read values through it.

#include <vector>

namespace engine {

// How time outside a range maps into it. Once and Clamp are the same mode: the end value holds.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;   // slope arriving at the key
  float outTangent = 0.0f;  // slope leaving the key; an infinite tangent on either side makes a step
  Keyframe() = default;
  Keyframe(float t, float v) : time(t), value(v) {}
  Keyframe(float t, float v, float in, float out) : time(t), value(v), inTangent(in), outTangent(out) {}
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys are sorted by time; of keys with the same time the first is kept.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // 0 without keys, the key's value with one.
  float Evaluate(float time) const;

  // The index of the new key, or -1 when a key already has this time.
  int AddKey(float time, float value);
  int AddKey(const Keyframe& key);
  // Replaces key `index`; the index it ends up at (-1 when another key has the time; nothing changes).
  int MoveKey(int index, const Keyframe& key);
  void RemoveKey(int index);  // ArgumentOutOfRangeException for a bad index
  const Keyframe& operator[](int index) const;

  const std::vector<Keyframe>& GetKeys() const { return m_keys; }
  void SetKeys(std::vector<Keyframe> keys);
  int GetLength() const { return static_cast<int>(m_keys.size()); }
  // Time of the first and the last key (0 and 0 without keys).
  float GetStartTime() const;
  float GetEndTime() const;

  WrapMode GetPreWrapMode() const { return m_preWrap; }
  void SetPreWrapMode(WrapMode mode) { m_preWrap = mode; }
  WrapMode GetPostWrapMode() const { return m_postWrap; }
  void SetPostWrapMode(WrapMode mode) { m_postWrap = mode; }

  // Both tangents of key `index` set to the slope between its neighbours (a smooth pass).
  void SmoothTangents(int index);

  static AnimationCurve Constant(float timeStart, float timeEnd, float value);
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  // Flat tangents at both ends: eases in and out.
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

  bool operator==(const AnimationCurve&) const = default;

 private:
  float WrapTime(float time) const;
  static float Interpolate(const Keyframe& a, const Keyframe& b, float time);

  std::vector<Keyframe> m_keys;
  WrapMode m_preWrap = WrapMode::ClampForever;
  WrapMode m_postWrap = WrapMode::ClampForever;
};

}  // namespace engine
