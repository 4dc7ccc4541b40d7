#pragma once
// The overhead bars (health, shield, level and, for buildings, a number) of every followed world
// object, drawn as two batched meshes, monsters and buildings, seen by the UI camera. An add
// request keeps one record per followed transform with a slot in its mesh; late in each frame the
// followed positions are projected from the main camera into the UI camera's world, the bars
// moved there, pending value changes applied and the health flash eased. Records and slots are
// recycled. The asset and the meshes are made on the first request.
//
// Not bound for the scripts: the service of whatever component reaches the manager.

#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "world/MUDAsset.h"
#include "world/MUDDataObject.h"
#include "world/MonsterMUDMesh.h"

namespace kx {

class MUDManager : public ManagerTemplate<MUDManager> {
  KX_COMPONENT(MUDManager)

 public:
  static constexpr const char* BundleName = "mud/mud";
  static constexpr const char* AssetName = "MUDAsset";

  using Record = std::shared_ptr<MUDDataObject>;

  static void AddFollowMonster(engine::Transform* followFransform, float yOffset, int direction, float hpScale,
                               float sbScale, float scaleAdd, int level, int number, int health_type);
  // Buildings are always of the first bar type: hp_type is not used.
  static void AddFollowBuilding(engine::Transform* followFransform, float yOffset, int direction, float hpScale,
                                float sbScale, float scaleAdd, int level, int number, int hp_type);
  static void RemoveFollow(engine::Transform* followFransform);
  // Monsters drawn as building bars from the next request on (everything is made again).
  static void ShowMonsterBlood(bool bo);
  static void ClearAll();
  static void Destory();
  // Loads the asset and makes both meshes when they are not there; false without the asset.
  static bool CheckFollow();
  static Record GetMUDMonsterObject();
  static Record GetMUDBuildObject();
  static bool UpdateMUD(MonsterMUDMesh& mudMesh, MUDDataObject& mudObject, float deltaTime);
  static void UpdatePosition(MonsterMUDMesh& mudMesh, MUDDataObject& mudObject, bool change);

  // The late step's two passes (the instance runs them after every other frame step).
  static void LateStep(float deltaTime);
  // Whether the main camera moved since the last frame step.
  static void FrameStep();

  static MUDAsset* GetMUDAsset() { return m_mudAsset.Get(); }
  static MonsterMUDMesh* GetMonsterMesh() { return m_monsterMudMesh.get(); }
  static BuildingMUDMesh* GetBuildingMesh() { return m_buildingMudMesh.get(); }
  static const std::vector<Record>& UsedMonsters() { return m_usedMonsterList; }
  static const std::vector<Record>& UsedBuildings() { return m_usedBuildingList; }
  static const std::vector<Record>& FreeMonsters() { return m_freeMonsterList; }
  static const std::vector<Record>& FreeBuildings() { return m_freeBuildingList; }
  static bool GetShowMonsterBlood() { return m_showMonsterBlood; }
  static bool GetCameraChange() { return m_cameraChange; }

  void Update() override { FrameStep(); }
  void LateUpdate() override;

 protected:
  void InitManager() override;

 private:
  static void AddFollow(bool building, engine::Transform* followFransform, float yOffset, int direction, float hpScale,
                        float sbScale, float scaleAdd, int level, int number, int health_type);
  static void Pass(MonsterMUDMesh* mesh, std::vector<Record>& used, bool building, float deltaTime);
  static void ResetStatics();

  static inline engine::Ref<engine::Camera> m_uiCamera;
  static inline engine::Ref<engine::Camera> m_mainCamera;
  static inline engine::Ref<engine::Transform> m_mainCameraTrans;
  static inline std::unique_ptr<BuildingMUDMesh> m_buildingMudMesh;
  static inline std::unique_ptr<MonsterMUDMesh> m_monsterMudMesh;
  static inline std::vector<Record> m_usedMonsterList;
  static inline std::vector<Record> m_freeMonsterList;
  static inline std::vector<Record> m_usedBuildingList;
  static inline std::vector<Record> m_freeBuildingList;
  static inline engine::Ref<MUDAsset> m_mudAsset;
  static inline bool m_RemoveUpdate = false;
  static inline bool m_showMonsterBlood = false;
  static inline bool m_cameraChange = false;
  static inline engine::Vector3 m_cameraPos;
};

}  // namespace kx
