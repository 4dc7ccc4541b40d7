#pragma once
// The dead look of buildings: one variant per asset and camp, masked with the camp's colour. The
// state is class-wide, filled by MaterialManager.

#include <map>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/math/Color.h"
#include "engine/render/MeshRenderer.h"
#include "world/MaterialVo.h"

namespace kx {

class BuildingDeadMaterial {
 public:
  // The first colour of a camp is kept by the caller; here the last one recorded wins.
  static void SetCampColor(int camp, const engine::Color& color) { m_colors[camp] = color; }
  // Every mesh renderer of the model (inactive ones too) gets the asset's variant of the camp.
  static void UpdateMaterial(const std::string& assetName, int camp, engine::GameObject* model);
  static void Clear();

  static const std::map<int, engine::Color>& Colors() { return m_colors; }
  static const std::map<std::string, std::vector<MaterialVo>>& Materials() { return m_materials; }

 private:
  static inline std::map<int, engine::Color> m_colors;
  static inline std::map<std::string, std::vector<MaterialVo>> m_materials;
  static inline std::vector<engine::MeshRenderer*> m_rendererList;
  static inline int _shaderTypeID = -1;
};

}  // namespace kx
