/*
 * Draws the vignette in a single blit with a material loaded on enable. The shape settings are
 * packed into one vector ahead of time by UpdateParameters, while color and center are sent from
 * their fields each frame. Code that changes intensity, smoothness, roundness or rounded directly
 * must call UpdateParameters before the change shows.
 */
#include "world/FastVignette.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/SystemInfo.h"
#include "world/PostEffectAsset.h"
#include "world/PostEffectMaterials.h"

namespace kx {

int FastVignette::Uniforms::_Vignette_Color() {
  // The function-local static delays the lookup until the first call instead of running it during
  // static initialization.
  static const int id = engine::Shader::PropertyToID("_Vignette_Color");
  return id;
}

int FastVignette::Uniforms::_Vignette_Center() {
  static const int id = engine::Shader::PropertyToID("_Vignette_Center");
  return id;
}

int FastVignette::Uniforms::_Vignette_Settings() {
  static const int id = engine::Shader::PropertyToID("_Vignette_Settings");
  return id;
}

void FastVignette::UpdateAsset(const VignetteSettings& settings) {
  color = settings.color;
  center = settings.center;
  intensity = settings.intensity;
  smoothness = settings.smoothness;
  roundness = settings.roundness;
  rounded = settings.rounded;
  UpdateParameters();
}

void FastVignette::UpdateParameters() {
  // The defaults 0.2, 0.3, 0.6 and false give (0.6, 1.5, 3.0, 0). The third value falls from 6 at
  // roundness 0 to 1 at roundness 1.
  vignetteSettings = engine::Vector4(intensity * 3.0f, smoothness * 5.0f, (1.0f - roundness) * 6.0f + roundness,
                                     rounded ? 1.0f : 0.0f);
}

void FastVignette::OnEnable() {
  if (!engine::SystemInfo::SupportsImageEffects()) {
    NotSupport();
    return;
  }
  vignetteMaterial = posteffect::LoadMaterial(posteffect::kFastVignetteMaterial);
  // Registered fields can be filled in without UpdateAsset, so the packed vector is rebuilt here
  // before the first draw.
  UpdateParameters();
  if (!posteffect::IsSupported(vignetteMaterial.Get())) NotSupport();
}

void FastVignette::OnDisable() { vignetteMaterial = nullptr; }

void FastVignette::OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) {
  engine::Material* material = vignetteMaterial.Get();
  if (material == nullptr) {
    // The frame is passed on first, since disabling alone would leave the destination unwritten.
    engine::Graphics::Blit(source, destination);
    NotSupport();
    return;
  }
  material->SetColor(Uniforms::_Vignette_Color(), color);
  material->SetVector(Uniforms::_Vignette_Center(), engine::Vector4(center.x, center.y, 0.0f, 0.0f));
  material->SetVector(Uniforms::_Vignette_Settings(), vignetteSettings);
  engine::Graphics::Blit(source, destination, material);
}

void FastVignette::Register() {
  posteffect::RegisterBuiltinMaterials();
  engine::ComponentRegistry::Register<FastVignette>()
      .Field("color", &FastVignette::color)
      .Field("center", &FastVignette::center)
      .Field("intensity", &FastVignette::intensity)
      .Field("smoothness", &FastVignette::smoothness)
      .Field("roundness", &FastVignette::roundness)
      .Field("rounded", &FastVignette::rounded);
}

}  // namespace kx
