#pragma once
// Material variants of the models: one copy per asset and combination of camp, state colour and
// variant type, made once and then shared by every renderer of that combination. The state is
// class-wide; the instance only exists as a manager on its scene object.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/GameObject.h"
#include "engine/math/Color.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "world/MaterialVo.h"

namespace kx {

class MaterialManager : public ManagerTemplate<MaterialManager> {
  KX_COMPONENT(MaterialManager)

 public:
  static constexpr int BuildingType = 1;
  static constexpr int MonsterShowType = 2;
  static constexpr int MonsterType = 3;

  // Colour components 0 ... 255. A camp keeps its first colour; state colours are replaced.
  static void SetCampColor(int camp, int r, int g, int b);
  static void SetModelColor(int stateColor, int r, int g, int b);

  // Throws KeyNotFoundException when the camp's or the state colour's colour was never set; the
  // renderer then keeps its material and nothing is cached.
  static void UpdateMaterial(const std::string& assetName, engine::Renderer* renderer, int camp, int stateColor,
                             int type);
  // Every skinned mesh renderer of the model and its children, inactive ones included.
  static void UpdateMonsterMaterial(const std::string& assetName, engine::GameObject* model, int camp, int stateColor,
                                    int type);
  // The first skinned mesh renderer among the active ones, then every mesh renderer.
  static void UpdateBuildingMaterial(const std::string& assetName, engine::GameObject* model, int camp,
                                     int stateColor, int type);
  static void UpdateBuildingDeadMaterial(const std::string& assetName, engine::GameObject* model, int camp);
  // Forgets colours and variants (the materials stay with the renderers that use them).
  static void Destory();

  static int GetMaterialID(int camp, int stateColor, int type) {
    return type + stateColor * 1000 + camp * 10000000;
  }
  // The asset's variant of that id, or null.
  static const MaterialVo* GetMatVo(const std::string& assetName, int id);

  static int MaterialCount() { return m_materialCount; }
  static const std::map<int, engine::Color>& Colors() { return m_colors; }
  static const std::map<std::string, std::vector<MaterialVo>>& Materials() { return m_materials; }

 protected:
  void InitManager() override {}

 private:
  static const engine::Color& ColorOf(int key);

  static inline int m_materialCount = 2;
  static inline std::map<int, engine::Color> m_colors;
  static inline std::map<std::string, std::vector<MaterialVo>> m_materials;
  static inline int _shaderTypeID = -1;
  static inline std::vector<engine::SkinnedMeshRenderer*> skinList;
  static inline std::vector<engine::MeshRenderer*> rendererList;
};

}  // namespace kx
