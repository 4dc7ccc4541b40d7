#pragma once
// The post effects' materials, built-in resources of the application: "PostEffects/FastBloom"
// (passes 0 bright pass, 1 and 2 the two blur directions, 3 combine), "PostEffects/FastVignette"
// and "PostEffects/ColorCorrectionCurves". Each is a material of the shader of the same name;
// whether the device runs that shader is a device fact (engine::Shader::IsSupported).

#include "engine/render/Material.h"

namespace kx::posteffect {

inline constexpr const char* kFastBloomMaterial = "PostEffects/FastBloom";
inline constexpr const char* kFastVignetteMaterial = "PostEffects/FastVignette";
inline constexpr const char* kColorCorrectionMaterial = "PostEffects/ColorCorrectionCurves";

// Adds the three to the built-in resources, keeping any already registered under those names.
void RegisterBuiltinMaterials();
// The built-in material (registering the three first when they are not); null when the name is
// registered as something else.
engine::Material* LoadMaterial(const char* name);
// A material whose shader the device runs.
bool IsSupported(const engine::Material* material);

}  // namespace kx::posteffect
