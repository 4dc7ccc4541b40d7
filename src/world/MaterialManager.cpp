/*
 * Colours are registered by number first, and an update then turns camp, state colour and type
 * into one id and looks it up among the asset's cached variants. A hit is simply assigned to the
 * renderer; a miss copies a base material, colours it, assigns it and caches it. The model-level
 * calls gather renderers and pass each through UpdateMaterial, while dead buildings go to a
 * separate class that is given the same camp colours.
 */
#include "world/MaterialManager.h"

#include <fmt/format.h>

#include "engine/core/Exceptions.h"
#include "engine/core/Log.h"
#include "engine/render/Shader.h"
#include "world/BuildingDeadMaterial.h"

namespace kx {

namespace {

// The division is done in float, since int division would turn everything below 255 into 0; 51
// becomes 0.2. Alpha is fixed at opaque.
engine::Color FromBytes(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

}  // namespace

void MaterialManager::SetCampColor(int camp, int r, int g, int b) {
  // A repeated camp returns before BuildingDeadMaterial is told, so both classes keep the same
  // first colour.
  if (m_colors.contains(camp)) return;
  const engine::Color color = FromBytes(r, g, b);
  BuildingDeadMaterial::SetCampColor(camp, color);
  m_colors[camp] = color;
  ++m_materialCount;
}

void MaterialManager::SetModelColor(int stateColor, int r, int g, int b) {
  // Camps and state colours share this map, so a state colour with a camp's number takes over that
  // entry.
  m_colors[stateColor] = FromBytes(r, g, b);
  ++m_materialCount;
}

// The reference stays valid while other colours are added, because map entries do not move.
const engine::Color& MaterialManager::ColorOf(int key) {
  auto it = m_colors.find(key);
  if (it == m_colors.end()) throw engine::KeyNotFoundException(fmt::format("no colour was set for {0}", key));
  return it->second;
}

void MaterialManager::UpdateMaterial(const std::string& assetName, engine::Renderer* renderer, int camp,
                                     int stateColor, int type) {
  if (renderer == nullptr) return;
  // -1 means not looked up yet; the id is then kept until Destory.
  if (_shaderTypeID == -1) _shaderTypeID = engine::Shader::PropertyToID("_ShaderType");
  engine::Material* shared = renderer->GetSharedMaterial().Get();
  if (shared == nullptr || !shared->HasProperty(_shaderTypeID)) return;
  const int shaderType = shared->GetInt(_shaderTypeID);
  if (shaderType == BuildingType) {
    // Buildings share the variants of camp 1 whatever camp was passed.
    camp = 1;
  } else if (shaderType == MonsterType) {
    if (camp > 2) {
      engine::Log::Error(fmt::format("camp异常  {0}", camp));
      camp = 2;
    }
  } else {
    // Other shader types, MonsterShowType among them, keep their material.
    return;
  }

  // Camp 2, state colour 5 and type 200 give 200 + 5000 + 20000000 = 20005200.
  const int id = GetMaterialID(camp, stateColor, type);
  auto [entry, isNew] = m_materials.try_emplace(assetName);
  std::vector<MaterialVo>& variants = entry->second;
  // Only a size hint; the list still grows when more variants come.
  if (isNew) variants.reserve(static_cast<std::size_t>(4 * m_materialCount));
  for (const MaterialVo& vo : variants) {
    if (vo.id == id) {
      renderer->SetSharedMaterial(vo.material.Get());
      return;
    }
  }

  // Colours first: a missing one must leave the renderer and the cache as they were.
  const engine::Color& maskColor = ColorOf(camp);
  const engine::Color* effectColor = nullptr;
  if (stateColor != 0) effectColor = &ColorOf(stateColor);

  const engine::Material* base = shared;
  for (const MaterialVo& vo : variants) {
    // These are the ids of camps 1 and 2 with no state colour and type 0. A plain variant is the
    // preferred base because the renderer's current material may itself be a variant, and its
    // keywords and effect colour would be copied along.
    if ((vo.id == 10000000 || vo.id == 20000000) && vo.material) {
      base = vo.material.Get();
      break;
    }
  }
  engine::Material* copy = engine::Object::New<engine::Material>(*base);
  copy->SetColor("_MaskColor", maskColor);
  if (type == 100) copy->EnableKeyword("SELECT");
  if (type == 200) copy->EnableKeyword("HURT");
  // A state colour wins; white for types 1000 and 2000 applies only when stateColor is 0.
  if (effectColor != nullptr) {
    copy->SetColor("_EffectColor", *effectColor);
  } else if (type == 1000 || type == 2000) {
    copy->SetColor("_EffectColor", engine::Color(1.0f, 1.0f, 1.0f, 1.0f));
  }
  renderer->SetSharedMaterial(copy);
  variants.push_back({id, copy});
}

void MaterialManager::UpdateMonsterMaterial(const std::string& assetName, engine::GameObject* model, int camp,
                                            int stateColor, int type) {
  if (model == nullptr) return;
  skinList = model->GetComponentsInChildren<engine::SkinnedMeshRenderer>(true);
  for (engine::SkinnedMeshRenderer* r : skinList) UpdateMaterial(assetName, r, camp, stateColor, type);
  // The list is static, so it is emptied to keep no renderer pointers between calls.
  skinList.clear();
}

void MaterialManager::UpdateBuildingMaterial(const std::string& assetName, engine::GameObject* model, int camp,
                                             int stateColor, int type) {
  if (model == nullptr) return;
  if (auto* skin = model->GetComponentInChildren<engine::SkinnedMeshRenderer>(false)) {
    UpdateMaterial(assetName, skin, camp, stateColor, type);
  }
  rendererList = model->GetComponentsInChildren<engine::MeshRenderer>(true);
  for (engine::MeshRenderer* r : rendererList) UpdateMaterial(assetName, r, camp, stateColor, type);
  rendererList.clear();
}

void MaterialManager::UpdateBuildingDeadMaterial(const std::string& assetName, engine::GameObject* model, int camp) {
  BuildingDeadMaterial::UpdateMaterial(assetName, camp, model);
}

// Colours have to be set again before the next new variant, or ColorOf throws. Camps can take a
// different colour from then on.
void MaterialManager::Destory() {
  m_colors.clear();
  m_materials.clear();
  BuildingDeadMaterial::Clear();
  _shaderTypeID = -1;
}

// The pointer leads into the asset's list, so use it before another variant is added there or
// Destory runs.
const MaterialVo* MaterialManager::GetMatVo(const std::string& assetName, int id) {
  auto it = m_materials.find(assetName);
  if (it == m_materials.end()) return nullptr;
  for (const MaterialVo& vo : it->second) {
    if (vo.id == id) return &vo;
  }
  return nullptr;
}

}  // namespace kx
