/*
 * Registers the three effect materials as built-in resources and loads them by name; loading
 * registers first, so callers need no set-up order.
 */
#include "world/PostEffectMaterials.h"

#include <string>

#include "engine/assets/BuiltinResources.h"
#include "engine/render/Shader.h"

namespace kx::posteffect {

void RegisterBuiltinMaterials() {
  for (const char* name : {kFastBloomMaterial, kFastVignetteMaterial, kColorCorrectionMaterial}) {
    // Skipping known names lets LoadMaterial repeat the registration on every call.
    if (engine::BuiltinResources::Contains(name)) continue;
    // The lambda owns a string copy, since it can run long after this loop.
    engine::BuiltinResources::Add(name, [shader = std::string(name)]() -> engine::Object* {
      auto* material = engine::Object::New<engine::Material>(shader);
      material->SetName(shader);
      return material;
    });
  }
}

engine::Material* LoadMaterial(const char* name) {
  // An effect may be added before the world's classes were registered.
  RegisterBuiltinMaterials();
  return engine::BuiltinResources::Load<engine::Material>(name);
}

bool IsSupported(const engine::Material* material) {
  return engine::Object::IsAlive(material) && engine::Shader::IsSupported(material->GetShaderName());
}

}  // namespace kx::posteffect
