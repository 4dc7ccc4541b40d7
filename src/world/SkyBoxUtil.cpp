/*
 * Switches the sky between named materials by writing their main textures into the two slots of
 * the sky renderer's material. SetMaterial picks the textures and raises a flag; Update moves the
 * blend value while that flag is up and lowers it at the end. The last accepted name decides
 * whether a call is ignored, sets the sky at once or starts a fade.
 */
#include "world/SkyBoxUtil.h"

#include <string>
#include <variant>
#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

namespace kx {

engine::Material* SkyBoxUtil::Find(const std::string& name) const {
  for (const auto& m : skyBoxContainer) {
    // Empty entries are skipped, and of two materials with the same name the first wins.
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
  // An unknown name changes nothing, so the last name still matches what was applied before.
  if (next == nullptr) return;
  engine::Material* sky = SkyMaterial();
  // The first name has nothing to fade from. With the same texture in both slots, the blend value
  // makes no difference and Update need not run.
  if (lastMaterialName.empty()) {
    if (engine::Object* texture = next->GetMainTexture().Get(); texture != nullptr && sky != nullptr) {
      sky->SetTexture("_FrontTex", texture);
      sky->SetTexture("_FrontTex2", texture);
    }
  } else {
    // Looked up again by name, so it is null if the container no longer holds that material; the
    // front slot then gets a null texture.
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
  // The factor 2 is 1 / kBlendTime: 0.25 s gives 0.5 and 0.5 s gives 1. Change the two together.
  if (engine::Material* sky = SkyMaterial()) sky->SetFloat("_Blend", time * 2.0f);
  if (time >= kBlendTime) {
    b_canUpdateMat = false;
    time = 0.0f;
  }
}

void SkyBoxUtil::Register() {
  engine::ComponentRegistry::Register<SkyBoxUtil>()
      // [{"material": reference}, ...]: the materials looked up by name; one that is not a
      // material stays an empty entry.
      .Field("skyBoxContainer", engine::ComponentFieldKind::Custom,
             [](SkyBoxUtil& self, const engine::FieldValue& v) {
               std::vector<engine::Ref<engine::Material>> materials;
               for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
                 const engine::FieldItem* item = r.Find("material");
                 engine::Object* const* object = item != nullptr ? std::get_if<engine::Object*>(item) : nullptr;
                 materials.emplace_back(object != nullptr ? dynamic_cast<engine::Material*>(*object) : nullptr);
               }
               // The new list replaces the old one whole, so setting the field twice does not
               // append.
               self.skyBoxContainer = std::move(materials);
             })
      .Field("skyBoxModel", &SkyBoxUtil::skyBoxModel);
}

void ShaderCongregation::Register() {
  engine::ComponentRegistry::Register<ShaderCongregation>()
      // [{"shader": "name"}, ...]
      .Field("shaders", engine::ComponentFieldKind::Custom, [](ShaderCongregation& self, const engine::FieldValue& v) {
        std::vector<std::string> names;
        for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
          const engine::FieldItem* item = r.Find("shader");
          const std::string* name = item != nullptr ? std::get_if<std::string>(item) : nullptr;
          // An item without a string keeps its place as an empty name, so indices still match the
          // source list.
          names.push_back(name != nullptr ? *name : std::string());
        }
        self.shaders = std::move(names);
      });
}

}  // namespace kx
