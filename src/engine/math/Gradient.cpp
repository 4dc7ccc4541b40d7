/*
 * Evaluates a gradient by running one key search twice, over the colour keys and over the alpha
 * keys, and joining rgb from the first with alpha from the second. The setters clamp and sort keys
 * before storing them. Locate depends on that order and on a list with at least one key, which
 * Evaluate checks first.
 */
#include "engine/math/Gradient.h"

#include <algorithm>

#include "engine/math/Mathf.h"

namespace engine {
namespace {

template <class Key>
void SortKeys(std::vector<Key>& keys) {
  for (Key& k : keys) k.time = Mathf::Clamp01(k.time);
  // The stable sort keeps keys of equal time in the caller's order, so two keys at 0.5 make a hard
  // step with a known side first.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

// Where `time` falls among the keys: the key before (or at) it, the key after it and the blend
// factor between them. Both indexes are equal outside the keys' range.
template <class Key>
void Locate(const std::vector<Key>& keys, float time, GradientMode mode, std::size_t& a, std::size_t& b, float& t) {
  t = 0.0f;
  if (time <= keys.front().time) {
    a = b = 0;
    return;
  }
  if (time >= keys.back().time) {
    a = b = keys.size() - 1;
    return;
  }
  // The two tests above leave time strictly between the first and last key, so the last key ends
  // the search.
  std::size_t i = 1;
  while (keys[i].time < time) ++i;  // keys[i - 1].time < time <= keys[i].time
  if (mode == GradientMode::Fixed) {
    // The later key applies: with keys at 0, 0.5 and 1, time 0.3 takes the value of the key at
    // 0.5.
    a = b = i;
    return;
  }
  a = i - 1;
  b = i;
  const float span = keys[b].time - keys[a].time;
  // Keys at 0.2 and 0.6 with time 0.3 give 0.25.
  t = span > 0.0f ? (time - keys[a].time) / span : 1.0f;
}

}  // namespace

Gradient::Gradient()
    : m_colorKeys{{Color::White(), 0.0f}, {Color::White(), 1.0f}}, m_alphaKeys{{1.0f, 0.0f}, {1.0f, 1.0f}} {}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys) {
  SetColorKeys(std::move(colorKeys));
  SetAlphaKeys(std::move(alphaKeys));
}

void Gradient::SetColorKeys(std::vector<GradientColorKey> keys) {
  SortKeys(keys);
  m_colorKeys = std::move(keys);
}

void Gradient::SetAlphaKeys(std::vector<GradientAlphaKey> keys) {
  SortKeys(keys);
  m_alphaKeys = std::move(keys);
}

Color Gradient::Evaluate(float time) const {
  const float at = Mathf::Clamp01(time);
  Color out = Color::White();
  std::size_t a = 0;
  std::size_t b = 0;
  float t = 0.0f;
  if (!m_colorKeys.empty()) {
    Locate(m_colorKeys, at, m_mode, a, b, t);
    const Color mixed = Color::LerpUnclamped(m_colorKeys[a].color, m_colorKeys[b].color, t);
    out.r = mixed.r;
    out.g = mixed.g;
    out.b = mixed.b;
  }
  if (!m_alphaKeys.empty()) {
    Locate(m_alphaKeys, at, m_mode, a, b, t);
    out.a = Mathf::LerpUnclamped(m_alphaKeys[a].alpha, m_alphaKeys[b].alpha, t);
  } else {
    out.a = 1.0f;
  }
  return out;
}

}  // namespace engine
