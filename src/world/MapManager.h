#pragma once
// The battle level's grid map: opens the map of a level from the bundle "levels/<name>.bytes" (its
// bytes cached for the life of the process), converts world points to cells and back, and finds
// 4-connected paths between two points, handed back as smoothed lists of world waypoints (each a
// cell's low corner at the origin's height).
//
// A manager singleton whose state and operations are all the class's. Before a map is open, or after
// one failed to open, cells convert as (0, 0), points as the origin (0, 0), and no path is found.
// Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/math/Vector3.h"
#include "world/RtsMap.h"

namespace kx {

class MapManager : public ManagerTemplate<MapManager> {
  KX_COMPONENT(MapManager)

 public:
  static constexpr std::int32_t TERRAIN_LAYER_NORMAL = 1;
  static constexpr std::int32_t TERRAIN_LAYER_RIVER = 8;
  static constexpr std::int32_t TERRAIN_LAYER_MAGMA = 16;
  static constexpr std::int32_t TERRAIN_LAYER_ICE_WALL = 65536;
  static constexpr std::size_t PathBufferLength = 500;
  static constexpr std::int32_t PathIterationCount = 1000;
  static constexpr const char* LevelBundleFormat = "levels/{0}.bytes";

  // Makes the named map current; the same name again only clears the current map's user data.
  static void OpenMapData(const std::string& assetname);
  static void ClearUserdata();
  // The world points' cells, then the cell form.
  static bool CalculatePath(float src_x, float src_z, float dst_x, float dst_z, std::vector<engine::Vector3>& path,
                            std::int32_t& count);
  // True with the smoothed waypoints after the start cell (count = nodes - 1), true with none and
  // count = nodes for a path longer than the buffer, false with none and count 0 for no path.
  static bool CalculatePath(std::int32_t src_x, std::int32_t src_z, std::int32_t dst_x, std::int32_t dst_z,
                            std::vector<engine::Vector3>& path, std::int32_t& count);
  // Accepted and ignored.
  static void SetCellsFlag(std::int32_t layer, bool flag);
  static void GetCellXZ(float src_x, float src_z, std::int32_t& x, std::int32_t& z);
  static void GetXZ(std::int32_t cell_x, std::int32_t cell_z, float& x, float& z);
  // Drops the corner of each two-step L where a diagonal step fits (exact comparisons).
  static void SmoothPath(std::vector<engine::Vector3>& path);
  // A diagnostic image of the current map written to the data folder as "test.png" (red where the
  // cell is walkable ground); false when no map is current or it cannot be written.
  static bool CreateMapTexture();

  static std::int32_t moveTerrainCostFunc1(RtsMapCell cell);
  static std::int32_t moveTerrainCostFunc2(RtsMapCell cell);
  static std::int32_t moveTerrainCostFunc3(RtsMapCell cell);
  static std::int32_t moveTerrainCostFunc4(RtsMapCell cell);

  // What the manager holds, for tests and the debug view.
  static RtsMap* CurrentMap() { return m_rtsMap.get(); }
  static const std::string& CurrentAssetName() { return m_curtAssetName; }
  static float Resolution() { return m_resolution; }
  static const std::map<std::string, std::vector<std::uint8_t>>& MapDatas() { return m_MapDatas; }
  static const std::array<RtsMapGetCostFunc, 4>& MoveCostFuncs() { return moveCostFuncs; }
  // Back to the start: no map, no cached bytes (the tests' reset between cases).
  static void ResetState();

 protected:
  void InitManager() override;

 private:
  static engine::Vector3 MapOrigin();

  static inline std::shared_ptr<RtsMap> m_rtsMap;
  static inline std::string m_curtAssetName;
  static inline std::map<std::string, std::vector<std::uint8_t>> m_MapDatas;
  static inline std::array<RtsMapGetCostFunc, 4> moveCostFuncs;
  static inline float m_resolution = 0.0f;
  static inline std::array<RtsMapPathNode, PathBufferLength> m_path{};
};

}  // namespace kx
