#pragma once
// A vignette on the camera: the frame darkened towards its edges around center, by intensity,
// smoothness and roundness (or a round shape). It loads its material from the built-in resource
// "PostEffects/FastVignette" when enabled and switches itself off where the device runs no image
// effects or not its shader; without a material a frame is copied unchanged.

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Material.h"

namespace kx {

class VignetteSettings;

class FastVignette : public engine::ScriptComponent, public engine::ImageEffect {
  KX_COMPONENT(FastVignette)

 public:
  // The shader property ids, looked up once.
  struct Uniforms {
    static int _Vignette_Color();
    static int _Vignette_Center();
    static int _Vignette_Settings();
  };

  engine::Ref<engine::Material> vignetteMaterial;
  engine::Color color{0.0f, 0.0f, 0.0f, 0.0f};
  engine::Vector2 center{0.5f, 0.5f};
  float intensity = 0.2f;
  float smoothness = 0.3f;
  float roundness = 0.6f;
  bool rounded = false;
  // (intensity x 3, smoothness x 5, (1 - roundness) x 6 + roundness, 1 when rounded else 0).
  engine::Vector4 vignetteSettings;

  // Copies color, center, intensity, smoothness, roundness and rounded, then UpdateParameters.
  void UpdateAsset(const VignetteSettings& settings);
  void UpdateParameters();
  void NotSupport() { SetEnabled(false); }

  void OnEnable() override;
  void OnDisable() override;
  void OnRenderImage(engine::RenderTexture& source, engine::RenderTexture& destination) override;

  static void Register();
};

}  // namespace kx
