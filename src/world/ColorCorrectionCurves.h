#pragma once
// A colour correction on the camera: each channel mapped through its curve (a lookup of 256 steps,
// 0 to 1 in steps of 1/255, each value clamped to 0..1), then saturation, brightness and contrast.
// It loads its material from the built-in resource "PostEffects/ColorCorrectionCurves" and switches
// itself off where the device runs no image effects or not its shader; without a material a frame
// is copied unchanged. The lookup is a 256 x 1 texture whose pixel i holds the three channels'
// values at i / 255 (alpha 1), handed to the shader as "_RgbTex".

#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Color.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

namespace kx {

class ColorCorrectionSettings;

class ColorCorrectionCurves : public engine::ScriptComponent, public engine::ImageEffect {
  KX_COMPONENT(ColorCorrectionCurves)

 public:
  static constexpr int kLookupSize = 256;

  ColorCorrectionCurves();
  // A copy builds its own lookup.
  ColorCorrectionCurves(const ColorCorrectionCurves& other);
  ~ColorCorrectionCurves() override;

  // The identity until set.
  engine::AnimationCurve redChannel;
  engine::AnimationCurve greenChannel;
  engine::AnimationCurve blueChannel;
  float saturation = 1.0f;
  float brightness = 1.0f;
  float contrast = 1.0f;
  engine::Ref<engine::Material> ccMaterial;

  // Copies brightness, contrast, saturation and the curves, checks the resources again and marks
  // the lookup to be rebuilt at the next frame.
  void UpdateAsset(const ColorCorrectionSettings& settings);
  // Loads the material; false (and switched off) where the effect cannot run.
  bool CheckResources();
  // Rebuilds the lookup from the curves.
  void UpdateParameters();
  bool NeedsLookupUpdate() const { return m_updateTextures; }
  // The channel values at i / 255, clamped; empty before the first build.
  const std::vector<engine::Color>& GetLookup() const { return m_lookup; }
  engine::Texture2D* GetLookupTexture() const { return m_rgbChannelTex.get(); }
  void NotSupport() { SetEnabled(false); }

  void OnEnable() override;
  void OnDisable() override;
  void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override;

  static void Register();

 private:
  bool m_updateTextures = true;
  std::vector<engine::Color> m_lookup;
  std::unique_ptr<engine::Texture2D> m_rgbChannelTex;
};

}  // namespace kx
