#include "world/SkyBoxUtil.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

namespace kx {

engine::Material* SkyBoxUtil::Find(const std::string& name) const {
  for (const auto& m : skyBoxContainer) {
    if (m && m->GetName() == name) return m.Get();
  }
  return nullptr;
}

engine::Material* SkyBoxUtil::SkyMaterial() const {
  engine::GameObject* model = skyBoxModel.Get();
  engine::Renderer* renderer = model != nullptr ? model->GetComponent<engine::Renderer>() : nullptr;
  return renderer != nullptr ? renderer->GetMaterial().Get() : nullptr;
}

void SkyBoxUtil::SetMaterial(const std::string& name) {
  if (name == lastMaterialName) return;
  engine::Material* next = Find(name);
  if (next == nullptr) return;
  engine::Material* sky = SkyMaterial();
  if (lastMaterialName.empty()) {
    if (engine::Object* texture = next->GetMainTexture().Get(); texture != nullptr && sky != nullptr) {
      sky->SetTexture("_FrontTex", texture);
      sky->SetTexture("_FrontTex2", texture);
    }
  } else {
    mat_1 = Find(lastMaterialName);
    mat_2 = next;
    if (sky != nullptr) {
      sky->SetTexture("_FrontTex", mat_1 ? mat_1->GetMainTexture().Get() : nullptr);
      sky->SetTexture("_FrontTex2", next->GetMainTexture().Get());
    }
    b_canUpdateMat = true;
  }
  lastMaterialName = name;
}

void SkyBoxUtil::Update() {
  if (!b_canUpdateMat) return;
  time += engine::Time::DeltaTime();
  if (engine::Material* sky = SkyMaterial()) sky->SetFloat("_Blend", time * 2.0f);
  if (time >= kBlendTime) {
    b_canUpdateMat = false;
    time = 0.0f;
  }
}

void SkyBoxUtil::Register() {
  engine::ComponentRegistry::Register<SkyBoxUtil>().Field("skyBoxModel", &SkyBoxUtil::skyBoxModel);
}

void ShaderCongregation::Register() { engine::ComponentRegistry::Register<ShaderCongregation>(); }

}  // namespace kx
