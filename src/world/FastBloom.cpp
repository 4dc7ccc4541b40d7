/*
 * Draws bloom in a chain of blits through temporary targets: bright pass, repeated blur pairs,
 * then a combine with the source frame. OnEnable loads the material that OnRenderImage needs, and
 * OnDisable drops it. The settings are read anew for each frame, so UpdateAsset takes effect on
 * the next one.
 */
#include "world/FastBloom.h"

#include <algorithm>

#include "engine/core/ComponentRegistry.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SystemInfo.h"
#include "world/PostEffectAsset.h"
#include "world/PostEffectMaterials.h"

namespace kx {

void FastBloom::UpdateAsset(const BloomSettings& settings) {
  iterations = settings.iterations;
  blurSpread = settings.blurSpread;
  downSample = settings.downSample;
  luminanceThreshold = settings.luminanceThreshold;
}

void FastBloom::OnEnable() {
  if (!engine::SystemInfo::SupportsImageEffects()) {
    NotSupport();
    return;
  }
  bloomMaterial = posteffect::LoadMaterial(posteffect::kFastBloomMaterial);
  if (!posteffect::IsSupported(bloomMaterial.Get())) NotSupport();
}

void FastBloom::OnDisable() { bloomMaterial = nullptr; }

void FastBloom::OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) {
  using engine::Graphics;
  using engine::RenderTexture;
  engine::Material* material = bloomMaterial.Get();
  if (material == nullptr) {
    // The copy comes before switching off, so the destination still receives this frame.
    Graphics::Blit(source, destination);
    NotSupport();
    return;
  }
  material->SetFloat("_Threshold", luminanceThreshold);
  const int divisor = std::max(1, downSample);
  // The outer max keeps a tiny source from rounding down to nothing: width 3 with divisor 4 gives
  // 0, raised to 1.
  const int w = std::max(1, source.GetWidth() / divisor);
  const int h = std::max(1, source.GetHeight() / divisor);

  RenderTexture* blurred = RenderTexture::GetTemporary(w, h, 0, engine::FilterMode::Bilinear);
  Graphics::Blit(source, *blurred, material, 0);
  const int count = std::clamp(iterations, 0, kMaxIterations);
  for (int i = 0; i < count; ++i) {
    // The blur widens with each iteration: a spread of 0.6 gives sizes 1.0, 1.6 and 2.2.
    material->SetFloat("_BlurSize", 1.0f + blurSpread * static_cast<float>(i));
    RenderTexture* next = RenderTexture::GetTemporary(w, h, 0, engine::FilterMode::Bilinear);
    Graphics::Blit(*blurred, *next, material, 1);
    // Released only after it has been read; each iteration therefore ends holding one temporary
    // target, in blurred.
    RenderTexture::ReleaseTemporary(blurred);
    blurred = next;
    next = RenderTexture::GetTemporary(w, h, 0, engine::FilterMode::Bilinear);
    Graphics::Blit(*blurred, *next, material, 2);
    RenderTexture::ReleaseTemporary(blurred);
    blurred = next;
  }
  material->SetTexture("_BloomTex", blurred);
  Graphics::Blit(source, destination, material, 3);
  // The combine pass samples this target through the material, so it is given back only after that
  // blit.
  RenderTexture::ReleaseTemporary(blurred);
}

void FastBloom::Register() {
  posteffect::RegisterBuiltinMaterials();
  engine::ComponentRegistry::Register<FastBloom>()
      .Field("iterations", &FastBloom::iterations)
      .Field("blurSpread", &FastBloom::blurSpread)
      .Field("downSample", &FastBloom::downSample)
      .Field("luminanceThreshold", &FastBloom::luminanceThreshold);
}

}  // namespace kx
