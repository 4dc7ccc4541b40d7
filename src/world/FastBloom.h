#pragma once
// A fast bloom on the camera: a bright pass into a target downSample times smaller, two blur
// passes per iteration, then the blurred target combined with the frame. It loads its material from
// the built-in resource "PostEffects/FastBloom" when enabled and switches itself off where the
// device runs no image effects or not its shader; without a material a frame is copied unchanged.

#include <cstdint>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Material.h"

namespace kx {

class BloomSettings;

class FastBloom : public engine::ScriptComponent, public engine::ImageEffect {
  KX_COMPONENT(FastBloom)

 public:
  // What a preset may ask for in total: more iterations draw no more, a divisor below 1 draws at
  // full size.
  static constexpr std::int32_t kMaxIterations = 16;

  engine::Ref<engine::Material> bloomMaterial;
  std::int32_t iterations = 1;
  float blurSpread = 0.6f;
  std::int32_t downSample = 2;
  float luminanceThreshold = 0.6f;

  // Copies iterations, blurSpread, downSample and luminanceThreshold.
  void UpdateAsset(const BloomSettings& settings);
  void NotSupport() { SetEnabled(false); }

  void OnEnable() override;
  void OnDisable() override;
  void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override;

  static void Register();
};

}  // namespace kx
