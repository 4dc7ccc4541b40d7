/*
 * Puts a model's mesh renderers on a material tinted for a camp. The first request for an asset
 * and camp copies the first renderer's material and caches the copy; later requests share it. A
 * camp's colour must therefore be recorded before its first use, and a colour recorded later
 * leaves cached variants unchanged until Clear.
 */
#include "world/BuildingDeadMaterial.h"

#include <fmt/format.h>

#include "engine/core/Exceptions.h"
#include "engine/render/Shader.h"

namespace kx {

void BuildingDeadMaterial::UpdateMaterial(const std::string& assetName, int camp, engine::GameObject* model) {
  if (model == nullptr) return;
  m_rendererList = model->GetComponentsInChildren<engine::MeshRenderer>(true);
  // Empties the class-wide list on every exit, the throw included, so no renderer pointers are
  // kept between calls.
  struct Clear {
    std::vector<engine::MeshRenderer*>& list;
    ~Clear() { list.clear(); }
  } clear{m_rendererList};
  if (m_rendererList.empty()) return;
  if (_shaderTypeID == -1) _shaderTypeID = engine::Shader::PropertyToID("_ShaderType");
  engine::Material* shared = m_rendererList.front()->GetSharedMaterial().Get();
  if (shared == nullptr || !shared->HasProperty(_shaderTypeID)) return;

  std::vector<MaterialVo>& variants = m_materials[assetName];
  for (const MaterialVo& vo : variants) {
    if (vo.id == camp) {
      for (engine::MeshRenderer* r : m_rendererList) r->SetSharedMaterial(vo.material.Get());
      return;
    }
  }
  auto color = m_colors.find(camp);
  if (color == m_colors.end()) throw engine::KeyNotFoundException(fmt::format("no colour was set for camp {0}", camp));
  engine::Material* copy = engine::Object::New<engine::Material>(*shared);
  copy->SetColor("_MaskColor", color->second);
  for (engine::MeshRenderer* r : m_rendererList) r->SetSharedMaterial(copy);
  variants.push_back({camp, copy});
}

void BuildingDeadMaterial::Clear() {
  m_colors.clear();
  m_materials.clear();
  _shaderTypeID = -1;
}

}  // namespace kx
