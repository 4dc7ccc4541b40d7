/*
 * Turns colour settings into shader inputs for a full-screen pass. New curves are not turned into
 * a lookup at once: UpdateAsset sets a flag, and the next OnRenderImage that has a material
 * rebuilds the texture before drawing. The material follows the component's enabled state, loaded
 * by CheckResources and dropped in OnDisable.
 */
#include "world/ColorCorrectionCurves.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SystemInfo.h"
#include "ui/TweenFields.h"
#include "world/PostEffectAsset.h"
#include "world/PostEffectMaterials.h"

namespace kx {

ColorCorrectionCurves::ColorCorrectionCurves()
    : redChannel(engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f)),
      greenChannel(engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f)),
      blueChannel(engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f)) {}

// The material, lookup and texture are left out on purpose: the texture has a single owner, and
// the rebuild flag starts true in the copy, so its first drawn frame makes its own.
ColorCorrectionCurves::ColorCorrectionCurves(const ColorCorrectionCurves& other)
    : engine::ScriptComponent(other),
      engine::ImageEffect(other),
      redChannel(other.redChannel),
      greenChannel(other.greenChannel),
      blueChannel(other.blueChannel),
      saturation(other.saturation),
      brightness(other.brightness),
      contrast(other.contrast) {}

ColorCorrectionCurves::~ColorCorrectionCurves() = default;

void ColorCorrectionCurves::UpdateAsset(const ColorCorrectionSettings& settings) {
  brightness = settings.brightness;
  contrast = settings.contrast;
  saturation = settings.saturation;
  redChannel = settings.redChannel;
  greenChannel = settings.greenChannel;
  blueChannel = settings.blueChannel;
  CheckResources();
  // Only the curves need this flag, since saturation, brightness and contrast are sent to the
  // shader on each drawn frame.
  m_updateTextures = true;
}

bool ColorCorrectionCurves::CheckResources() {
  if (!engine::SystemInfo::SupportsImageEffects()) {
    NotSupport();
    return false;
  }
  // A material already held is kept, so repeated checks do not load it again.
  if (!ccMaterial) ccMaterial = posteffect::LoadMaterial(posteffect::kColorCorrectionMaterial);
  if (!posteffect::IsSupported(ccMaterial.Get())) {
    NotSupport();
    return false;
  }
  return true;
}

void ColorCorrectionCurves::UpdateParameters() {
  std::vector<engine::Color> lookup;
  std::vector<engine::Color32> pixels;
  lookup.reserve(kLookupSize);
  pixels.reserve(kLookupSize);
  for (int i = 0; i < kLookupSize; ++i) {
    // Dividing by 255 rather than 256 makes the last pixel fall exactly on 1, the end of the
    // default curves: pixel 51 samples 0.2 and pixel 255 samples 1.
    const float t = static_cast<float>(i) / static_cast<float>(kLookupSize - 1);
    const engine::Color c(engine::Mathf::Clamp01(redChannel.Evaluate(t)), engine::Mathf::Clamp01(greenChannel.Evaluate(t)),
                          engine::Mathf::Clamp01(blueChannel.Evaluate(t)), 1.0f);
    lookup.push_back(c);
    pixels.emplace_back(c);
  }
  // The texture is created once and refilled on later rebuilds, so its pointer stays the same for
  // the component's life.
  if (!m_rgbChannelTex) {
    m_rgbChannelTex = std::make_unique<engine::Texture2D>(kLookupSize, 1);
    m_rgbChannelTex->SetName("ColorCorrectionCurves lookup");
  }
  m_rgbChannelTex->SetPixels32(std::move(pixels));
  m_rgbChannelTex->Apply();
  m_lookup = std::move(lookup);
  m_updateTextures = false;
}

void ColorCorrectionCurves::OnEnable() { CheckResources(); }

// After this a frame has no material to draw with until CheckResources loads one again.
void ColorCorrectionCurves::OnDisable() { ccMaterial = nullptr; }

void ColorCorrectionCurves::OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) {
  engine::Material* material = ccMaterial.Get();
  if (material == nullptr) {
    // The copy comes before switching off, so the destination still receives this frame's image.
    engine::Graphics::Blit(source, destination);
    NotSupport();
    return;
  }
  // Several updates between two frames cost one rebuild. The flag starts true and is cleared only
  // after UpdateParameters has made the texture, so the pointer used below is not null.
  if (m_updateTextures) UpdateParameters();
  material->SetTexture("_RgbTex", m_rgbChannelTex.get());
  material->SetFloat("_Saturation", saturation);
  material->SetFloat("_Brightness", brightness);
  material->SetFloat("_Contrast", contrast);
  engine::Graphics::Blit(source, destination, material);
}

// The curve fields are written without setting the rebuild flag; values read before the first
// drawn frame are picked up because the flag starts true. Code that changes a curve later has to
// go through UpdateAsset or call UpdateParameters.
void ColorCorrectionCurves::Register() {
  posteffect::RegisterBuiltinMaterials();
  engine::ComponentRegistry::Register<ColorCorrectionCurves>()
      .Field("saturation", &ColorCorrectionCurves::saturation)
      .Field("brightness", &ColorCorrectionCurves::brightness)
      .Field("contrast", &ColorCorrectionCurves::contrast)
      .Field("redChannel", engine::ComponentFieldKind::Custom,
             [](ColorCorrectionCurves& self, const engine::FieldValue& v) { self.redChannel = fields::Curve(v); })
      .Field("greenChannel", engine::ComponentFieldKind::Custom,
             [](ColorCorrectionCurves& self, const engine::FieldValue& v) { self.greenChannel = fields::Curve(v); })
      .Field("blueChannel", engine::ComponentFieldKind::Custom,
             [](ColorCorrectionCurves& self, const engine::FieldValue& v) { self.blueChannel = fields::Curve(v); });
}

}  // namespace kx
