#pragma once
// A colour gradient: colour keys and alpha keys, each sorted by time in [0, 1], blended linearly (or
// stepped) and evaluated separately, so alpha can change where the colour does not.

#include <vector>

#include "engine/math/Color.h"

namespace engine {

struct GradientColorKey {
  Color color;  // alpha ignored
  float time = 0.0f;
  GradientColorKey() = default;
  GradientColorKey(const Color& c, float t) : color(c), time(t) {}
  bool operator==(const GradientColorKey&) const = default;
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
  GradientAlphaKey() = default;
  GradientAlphaKey(float a, float t) : alpha(a), time(t) {}
  bool operator==(const GradientAlphaKey&) const = default;
};

// Blend: linear between keys. Fixed: each key's value holds up to and including its time.
enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
 public:
  // White and opaque from 0 to 1.
  Gradient();

  // Time is clamped to [0, 1]. Without colour keys the colour is white; without alpha keys alpha is 1.
  Color Evaluate(float time) const;

  // Keys are sorted by time (times clamped to [0, 1]).
  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& GetColorKeys() const { return m_colorKeys; }
  void SetColorKeys(std::vector<GradientColorKey> keys);
  const std::vector<GradientAlphaKey>& GetAlphaKeys() const { return m_alphaKeys; }
  void SetAlphaKeys(std::vector<GradientAlphaKey> keys);

  GradientMode GetMode() const { return m_mode; }
  void SetMode(GradientMode mode) { m_mode = mode; }

  bool operator==(const Gradient&) const = default;

 private:
  std::vector<GradientColorKey> m_colorKeys;
  std::vector<GradientAlphaKey> m_alphaKeys;
  GradientMode m_mode = GradientMode::Blend;
};

}  // namespace engine
