#pragma once
// Cross-fades the sky between two textures: the first name given puts its material's texture in
// both slots of the sky renderer's own material; each later, different name puts the last
// material's texture in "_FrontTex" and the new one's in "_FrontTex2" and blends "_Blend" from 0 to
// 1 over 0.5 s.

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/render/Material.h"

namespace kx {

class SkyBoxUtil : public engine::ScriptComponent {
  KX_COMPONENT(SkyBoxUtil)

 public:
  static constexpr float kBlendTime = 0.5f;

  std::vector<engine::Ref<engine::Material>> skyBoxContainer;
  engine::Ref<engine::GameObject> skyBoxModel;

  void SetMaterial(const std::string& name);
  bool IsBlending() const { return b_canUpdateMat; }
  const std::string& GetLastMaterialName() const { return lastMaterialName; }

  void Update() override;

  static void Register();

 private:
  engine::Material* Find(const std::string& name) const;
  engine::Material* SkyMaterial() const;

  std::string lastMaterialName;
  bool b_canUpdateMat = false;
  engine::Ref<engine::Material> mat_1;
  engine::Ref<engine::Material> mat_2;
  float time = 0.0f;
};

// Holds shader references so the content keeps them; it has no behaviour of its own.
class ShaderCongregation : public engine::ScriptComponent {
  KX_COMPONENT(ShaderCongregation)

 public:
  std::vector<std::string> shaders;

  static void Register();
};

}  // namespace kx
