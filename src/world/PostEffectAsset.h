#pragma once
// The post-effect presets that scenes name: a PostEffectAsset holds one settings object per effect
// (bloom, vignette, colour correction), each marked active or not. All are data records; their
// constructors set nothing, so a key left out of a record reads as 0, false or an empty curve.
//
//   PostEffectAsset: {"bloomSettings": <settings>, "vignetteSettings": <settings>,
//                     "colorCorrectionSettings": <settings>}
//     where <settings> is a reference {"$asset": "posteffect/x_bloom.data", "type": "BloomSettings"}
//     or the settings record itself; a key left out (or a reference of another type) is no settings.
//   BloomSettings: {"active", "iterations", "blurSpread", "downSample", "luminanceThreshold"}
//   VignetteSettings: {"active", "color": [r, g, b, a], "center": [x, y], "intensity",
//                      "smoothness", "roundness", "rounded"}
//   ColorCorrectionSettings: {"active", "brightness", "contrast", "saturation",
//                             "redChannel", "greenChannel", "blueChannel": curves (CurveJson.h)}

#include <cstdint>
#include <memory>

#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace kx {

class BloomSettings : public engine::DataAsset {
  KX_DATA_ASSET(BloomSettings, engine::DataAsset)

  bool active = false;
  std::int32_t iterations = 0;
  float blurSpread = 0.0f;
  std::int32_t downSample = 0;
  float luminanceThreshold = 0.0f;

  // Reads the record; a key that is missing or malformed leaves its member as it is.
  void Read(const std::string& json);

 protected:
  void Awake() override { Read(GetJson()); }
};

class VignetteSettings : public engine::DataAsset {
  KX_DATA_ASSET(VignetteSettings, engine::DataAsset)

  bool active = false;
  engine::Color color{0.0f, 0.0f, 0.0f, 0.0f};
  engine::Vector2 center;
  float intensity = 0.0f;
  float smoothness = 0.0f;
  float roundness = 0.0f;
  bool rounded = false;

  void Read(const std::string& json);

 protected:
  void Awake() override { Read(GetJson()); }
};

class ColorCorrectionSettings : public engine::DataAsset {
  KX_DATA_ASSET(ColorCorrectionSettings, engine::DataAsset)

  bool active = false;
  float brightness = 0.0f;
  float contrast = 0.0f;
  float saturation = 0.0f;
  engine::AnimationCurve redChannel;
  engine::AnimationCurve greenChannel;
  engine::AnimationCurve blueChannel;

  void Read(const std::string& json);

 protected:
  void Awake() override { Read(GetJson()); }
};

class PostEffectAsset : public engine::DataAsset {
  KX_DATA_ASSET(PostEffectAsset, engine::DataAsset)

  PostEffectAsset();
  ~PostEffectAsset() override;

  // Null when the preset has no such settings.
  engine::Ref<BloomSettings> bloomSettings;
  engine::Ref<VignetteSettings> vignetteSettings;
  engine::Ref<ColorCorrectionSettings> colorCorrectionSettings;

  // The four classes, for bundles to create them by name.
  static void Register();

 protected:
  void Awake() override;

 private:
  // Settings written inside the preset's own record live as long as the preset.
  std::unique_ptr<BloomSettings> m_ownBloom;
  std::unique_ptr<VignetteSettings> m_ownVignette;
  std::unique_ptr<ColorCorrectionSettings> m_ownColorCorrection;
};

}  // namespace kx
