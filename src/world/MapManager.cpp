/*
 * A level's bytes are loaded once, kept by name and opened as the one current map, whose
 * resolution is copied into a static for the conversions. World points become cells by subtracting
 * the origin, dividing by the resolution and rounding down, and the path search works on those
 * cells. Its nodes land in a shared fixed buffer, are turned back into world points without the
 * start, and are then smoothed. OpenMapData has to succeed before conversions or searches give
 * useful results.
 */
#include "world/MapManager.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/math/Color32.h"
#include "engine/render/ImageConversion.h"
#include "resources/ResourceManager.h"

namespace kx {
namespace {

// The initialiser registers the reset during static initialisation, so it does not depend on an
// instance; the comma expression only supplies a value for the constant.
[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&MapManager::ResetState), true);

// floor(value), saturated to the int range (a point far off the map, or NaN as 0).
std::int32_t FloorToCell(float value) {
  // Floor, not truncation, keeps cells below the origin apart: with origin 10 and resolution 2,
  // the point 9 gives -0.5 and so cell -1, where a plain cast would give 0.
  const float f = std::floor(value);
  if (!(f == f)) return 0;
  if (f <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  // The int maximum rounds up to 2147483648 as a float, so >= also catches the value that no
  // longer fits and whose cast would be undefined.
  if (f >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

}  // namespace

// The cost table is emptied as well and is filled again only by InitManager.
void MapManager::ResetState() {
  m_rtsMap.reset();
  m_curtAssetName.clear();
  m_MapDatas.clear();
  moveCostFuncs = {};
  m_resolution = 0.0f;
  m_path = {};
}

void MapManager::InitManager() {
  moveCostFuncs = {&moveTerrainCostFunc1, &moveTerrainCostFunc2, &moveTerrainCostFunc3, &moveTerrainCostFunc4};
}

void MapManager::OpenMapData(const std::string& assetname) {
  if (assetname == m_curtAssetName) {
    if (m_rtsMap) m_rtsMap->ClearUserdata();
    return;
  }
  auto cached = m_MapDatas.find(assetname);
  if (cached == m_MapDatas.end()) {
    const std::string bundle = fmt::format(LevelBundleFormat, assetname);
    auto* asset = ResourceManager::LoadAsset<engine::TextAsset>(bundle, assetname);
    // Only a successful load enters the cache, and the iterator then points at the new entry just
    // as if it had been found.
    if (asset != nullptr) cached = m_MapDatas.emplace(assetname, asset->GetBytes()).first;
  }
  // The old map is given up before the new one is opened, so a failure leaves no map at all.
  // Clearing the name matters too: asking again for the level that was current then goes through a
  // full open instead of the early return.
  if (m_rtsMap) m_rtsMap->Close();
  m_rtsMap.reset();
  m_resolution = 0.0f;
  m_curtAssetName.clear();
  if (cached == m_MapDatas.end()) {
    // Not cached: the level may come with a later package.
    engine::Log::Error("Failed to open map. " + RtsMapErrorName(RtsMapError::IOEroor));
    return;
  }
  std::shared_ptr<RtsMap> map = RtsMap::Open(cached->second);
  if (!map) return;
  m_rtsMap = std::move(map);
  m_resolution = m_rtsMap->Resolution();
  // Set only after the open succeeded, so a name that failed can be tried again; its bytes stay
  // cached.
  m_curtAssetName = assetname;
}

void MapManager::ClearUserdata() {
  if (m_rtsMap) m_rtsMap->ClearUserdata();
}

engine::Vector3 MapManager::MapOrigin() { return m_rtsMap ? m_rtsMap->Origin() : engine::Vector3{}; }

void MapManager::GetCellXZ(float src_x, float src_z, std::int32_t& x, std::int32_t& z) {
  // Written as a negated test so that a NaN resolution is turned away along with zero and negative
  // ones, before the division.
  if (!m_rtsMap || !(m_resolution > 0.0f)) {
    x = 0;
    z = 0;
    return;
  }
  const engine::Vector3 origin = m_rtsMap->Origin();
  x = FloorToCell((src_x - origin.x) / m_resolution);
  z = FloorToCell((src_z - origin.z) / m_resolution);
}

// The inverse of GetCellXZ for the low corner of a cell: with origin 10 and resolution 2, cell 3
// gives 16, and points from 16 up to just below 18 lead back to cell 3.
void MapManager::GetXZ(std::int32_t cell_x, std::int32_t cell_z, float& x, float& z) {
  const engine::Vector3 origin = MapOrigin();
  x = m_resolution * static_cast<float>(cell_x) + origin.x;
  z = m_resolution * static_cast<float>(cell_z) + origin.z;
}

void MapManager::SetCellsFlag(std::int32_t, bool) {}

bool MapManager::CalculatePath(float src_x, float src_z, float dst_x, float dst_z, std::vector<engine::Vector3>& path,
                               std::int32_t& count) {
  std::int32_t sx = 0, sz = 0, dx = 0, dz = 0;
  GetCellXZ(src_x, src_z, sx, sz);
  GetCellXZ(dst_x, dst_z, dx, dz);
  return CalculatePath(sx, sz, dx, dz, path, count);
}

bool MapManager::CalculatePath(std::int32_t src_x, std::int32_t src_z, std::int32_t dst_x, std::int32_t dst_z,
                               std::vector<engine::Vector3>& path, std::int32_t& count) {
  path.clear();
  count = 0;
  // Held for the call: a cost function may open another level meanwhile.
  const std::shared_ptr<RtsMap> map = m_rtsMap;
  // The fourth cost function is passed directly, so a search does not need the table from
  // InitManager.
  const std::int32_t n = map ? map->FindPath(src_x, src_z, dst_x, dst_z, PathIterationCount, &moveTerrainCostFunc4, m_path)
                             : 0;
  count = n;
  if (n <= 0) {
    count = 0;
    const RtsMapError error = map ? map->GetLastError() : RtsMapError::InvalidArgument;
    engine::Log::Info(fmt::format("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Find path failed   {}   {}   {}",
                                  RtsMapErrorName(error), dst_x, dst_z));
    return false;
  }
  // n can exceed the 500 nodes the buffer holds, and reading that many would run past its end. The
  // caller gets true with an empty list, so the list has to be checked as well as the result.
  if (static_cast<std::size_t>(n) > m_path.size()) {
    engine::Log::Info("~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Incomplete path");
    return true;
  }
  const engine::Vector3 origin = map->Origin();
  const float resolution = map->Resolution();
  // n is at least 1 here, so the subtraction cannot go negative; a path of one node gives an empty
  // list and count 0.
  path.reserve(static_cast<std::size_t>(n - 1));
  for (std::int32_t i = 1; i < n; ++i) {
    const RtsMapPathNode& node = m_path[static_cast<std::size_t>(i)];
    path.push_back(origin + engine::Vector3{resolution * static_cast<float>(node.x), 0.0f,
                                            resolution * static_cast<float>(node.z)});
  }
  // Counted before smoothing, so the list may end up shorter than count: three nodes forming an L
  // give count 2.
  count = n - 1;
  SmoothPath(path);
  return true;
}

void MapManager::SmoothPath(std::vector<engine::Vector3>& path) {
  const float r = m_resolution;
  // While j - 1 < length - 2, re-read each turn: a removal shortens the list, and j still moves on.
  for (std::size_t j = 1; j + 1 < path.size(); ++j) {
    const engine::Vector3& a = path[j - 1];
    const engine::Vector3& b = path[j + 1];
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    // With r = 1 the points (0,0), (1,0), (1,1), (2,1), (2,2) lose (1,0) at j = 1 and (2,1) at j =
    // 2, leaving (0,0), (1,1), (2,2). The first and last points are never removed.
    if ((dx == r || dx == -r) && (dz == r || dz == -r) && (path[j].x == a.x || path[j].z == a.z)) {
      path.erase(path.begin() + static_cast<std::ptrdiff_t>(j));
    }
  }
}

// River, ice wall and anything without the normal flag give 0. One magma cell weighs as much as
// 10000 plain ones.
std::int32_t MapManager::moveTerrainCostFunc1(RtsMapCell cell) {
  if (!cell.GetFlag(TERRAIN_LAYER_NORMAL) || cell.GetFlag(TERRAIN_LAYER_RIVER) || cell.GetFlag(TERRAIN_LAYER_ICE_WALL)) {
    return 0;
  }
  return cell.GetFlag(TERRAIN_LAYER_MAGMA) ? 10000 : 1;
}

// Differs from the first function only on magma, which gives 0 here.
std::int32_t MapManager::moveTerrainCostFunc2(RtsMapCell cell) {
  if (!cell.GetFlag(TERRAIN_LAYER_NORMAL) || cell.GetFlag(TERRAIN_LAYER_RIVER) || cell.GetFlag(TERRAIN_LAYER_ICE_WALL)) {
    return 0;
  }
  return cell.GetFlag(TERRAIN_LAYER_MAGMA) ? 0 : 1;
}

// The river flag is not tested, so a river cell that also has the normal flag is rated like the
// rest.
std::int32_t MapManager::moveTerrainCostFunc3(RtsMapCell cell) {
  if (!cell.GetFlag(TERRAIN_LAYER_NORMAL) || cell.GetFlag(TERRAIN_LAYER_ICE_WALL)) return 0;
  return cell.GetFlag(TERRAIN_LAYER_MAGMA) ? 10000 : 1;
}

std::int32_t MapManager::moveTerrainCostFunc4(RtsMapCell cell) { return cell.GetFlag(TERRAIN_LAYER_NORMAL) ? 1 : 0; }

bool MapManager::CreateMapTexture() {
  if (!m_rtsMap) return false;
  const std::int32_t width = m_rtsMap->Width();
  const std::int32_t height = m_rtsMap->Height();
  // Widened before multiplying, so the product is not computed in 32-bit int.
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t z = 0; z < height; ++z) {
    for (std::int32_t x = 0; x < width; ++x) {
      const bool ground = m_rtsMap->GetCell(x, z).GetFlag(TERRAIN_LAYER_NORMAL);
      // Rows follow z: at width 100, the cell x = 3, z = 2 is pixel 203.
      pixels[static_cast<std::size_t>(x) + static_cast<std::size_t>(z) * static_cast<std::size_t>(width)] =
          engine::Color32(static_cast<std::uint8_t>(ground ? 255 : 0), 0, 0, 255);
    }
  }
  const std::vector<std::uint8_t> png = engine::ImageConversion::EncodeToPNG(pixels, width, height);
  std::ofstream out(engine::Application::DataPath() + "/test.png", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A file that could not be opened leaves the stream in a failed state, which comes back as
  // false.
  return static_cast<bool>(out);
}

}  // namespace kx
