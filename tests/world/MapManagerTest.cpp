// The level's grid map as the entities and the scripts use it: opening by level name from the
// package (once per process), cells and world points, path queries with their log lines, smoothing,
// and the cost functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Log.h"
#include "native/rtsmap/MapFile.h"
#include "resources/ResourceTestSupport.h"
#include "script/binding/LuaEnv.h"
#include "world/MapManager.h"

namespace {

using engine::Vector3;
using kx::MapManager;
using kx::RtsMapCell;

// Each constant is a layer bit of a cell's data, so the tests below can join them with |. Data 0
// means the cell has no ground.
constexpr std::int32_t N = MapManager::TERRAIN_LAYER_NORMAL;
constexpr std::int32_t R = MapManager::TERRAIN_LAYER_RIVER;
constexpr std::int32_t M = MapManager::TERRAIN_LAYER_MAGMA;
constexpr std::int32_t I = MapManager::TERRAIN_LAYER_ICE_WALL;

// Rows of '.' (ground) and '#' (no ground), z = 0 first.
std::vector<std::uint8_t> MapBytes(const std::vector<std::string>& rows, float originX = 0, float originZ = 0,
                                   float resolution = 1) {
  // Cells are stored row by row, x running fastest, so cell (x, z) ends up at index z * width + x.
  std::vector<std::int32_t> cells;
  for (const std::string& row : rows) {
    for (char c : row) cells.push_back(c == '.' ? N : 0);
  }
  // The width is the length of the first row, so there must be at least one row and all rows must
  // be equally long, or the cells no longer match width times height. The origin's y is fixed at
  // 3, which is where the 3 in the expected waypoints comes from.
  const RtsMapMetadata meta{1, originX, 3.0f, originZ, resolution, static_cast<std::int32_t>(rows[0].size()),
                            static_cast<std::int32_t>(rows.size())};
  return native::rtsmap::MapFile::Encode(meta, cells);
}

class MapManagerTest : public kxtest::ResourceTest {
 protected:
  // One bundle "levels/<name>.bytes" per level, its asset named by the level.
  void AddLevel(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    engine::AssetBundleBuilder b("levels/" + name + ".bytes");
    b.AddBytes("levels/" + name + ".bytes", bytes, name);
    AddBundle(b);
  }
  void SetUp() override {
    ResourceTest::SetUp();
    // (0,0) (1,0) (1,1) (2,1) is the only road.
    AddLevel("ell", MapBytes({"..#", "#.."}));
    AddLevel("line", MapBytes({"....."}, 0, 0, 1));
    AddLevel("offset", MapBytes({"....", "....", "....", "....", "...."}, 10.0f, -4.0f, 2.0f));
    AddLevel("long", MapBytes({std::string(600, '.')}));
    // Eight bytes with no cells behind them: the level is found and read, but opening it must end
    // in WrongFormat.
    AddLevel("broken", {'K', 'X', 'M', 'P', 1, 0, 0, 0});
    Start();
    // Creates the manager before a test calls its static functions; CostFunctions relies on this
    // to find its table filled.
    MapManager::Instance();
  }

  // Float arguments pick the overload that takes world points. The list starts with a junk point,
  // so an empty result proves that CalculatePath cleared it and did not just leave it alone.
  static std::vector<Vector3> Path(float sx, float sz, float dx, float dz, std::int32_t& count, bool& ok) {
    std::vector<Vector3> path = {{9, 9, 9}};
    ok = MapManager::CalculatePath(sx, sz, dx, dz, path, count);
    return path;
  }
  // The same as Path, but integer arguments pick the overload that takes cells.
  static std::vector<Vector3> CellPath(std::int32_t sx, std::int32_t sz, std::int32_t dx, std::int32_t dz,
                                       std::int32_t& count, bool& ok) {
    std::vector<Vector3> path = {{9, 9, 9}};
    ok = MapManager::CalculatePath(sx, sz, dx, dz, path, count);
    return path;
  }
  // The ASSERT leaves only this helper, which keeps the loop from reading past the shorter list;
  // the calling test goes on. Floats are compared exactly because the expected coordinates are
  // small whole numbers.
  static void ExpectPoints(const std::vector<Vector3>& got, const std::vector<Vector3>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << i;
      EXPECT_EQ(got[i].y, want[i].y) << i;
      EXPECT_EQ(got[i].z, want[i].z) << i;
    }
  }
};

TEST_F(MapManagerTest, OpensALevelOnceAndReopeningClearsUserData) {
  MapManager::OpenMapData("ell");
  kx::RtsMap* map = MapManager::CurrentMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(MapManager::CurrentAssetName(), "ell");
  EXPECT_EQ(MapManager::Resolution(), 1.0f);
  EXPECT_EQ(map->Width(), 3);
  EXPECT_EQ(map->Origin().y, 3.0f);
  // (2,0) has no ground in the level's bytes, so this ground exists only in the open map and shows
  // whether reopening resets it.
  map->SetCell(2, 0, RtsMapCell{N});
  EXPECT_EQ(map->GetCell(2, 0).data, N);

  MapManager::OpenMapData("ell");
  EXPECT_EQ(MapManager::CurrentMap(), map) << "not opened again";
  EXPECT_EQ(map->GetCell(2, 0).data, 0) << "user data cleared";

  // Another level replaces it; the bytes of both stay cached, so coming back needs no bundle.
  MapManager::OpenMapData("line");
  EXPECT_EQ(MapManager::CurrentAssetName(), "line");
  EXPECT_EQ(MapManager::MapDatas().size(), 2u);
  // Dropping the loaded resources first means the next open has to work from the bytes counted in
  // MapDatas above.
  kx::ResourceManager::Clear(true);
  MapManager::OpenMapData("ell");
  ASSERT_NE(MapManager::CurrentMap(), nullptr);
  EXPECT_EQ(MapManager::CurrentAssetName(), "ell");
  EXPECT_TRUE(Lines(engine::LogType::Error).empty());
}

TEST_F(MapManagerTest, ALevelThatCannotOpenLeavesNoMap) {
  MapManager::OpenMapData("ell");
  MapManager::OpenMapData("broken");
  // "ell" was open a moment ago, so null shows that a failed open drops the old map and does not
  // fall back to it.
  EXPECT_EQ(MapManager::CurrentMap(), nullptr);
  EXPECT_EQ(MapManager::CurrentAssetName(), "");
  EXPECT_EQ(Lines(engine::LogType::Error, "Failed to open map"),
            std::vector<std::string>{"Failed to open map. WrongFormat"});
  // The bytes are cached before they are parsed, so a level in the wrong format still leaves an
  // entry, unlike one that could not be read.
  EXPECT_EQ(MapManager::MapDatas().count("broken"), 1u);

  MapManager::OpenMapData("nowhere");
  EXPECT_EQ(MapManager::CurrentMap(), nullptr);
  EXPECT_EQ(Lines(engine::LogType::Error, "Failed to open map").back(), "Failed to open map. IOEroor");
  EXPECT_EQ(MapManager::MapDatas().count("nowhere"), 0u) << "a missing level is not remembered";

  // Without a map: cells (0, 0), points at (0, 0), no path.
  std::int32_t x = 7, z = 7, count = 7;
  MapManager::GetCellXZ(5.5f, 2.5f, x, z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 0);
  float wx = 1, wz = 1;
  MapManager::GetXZ(3, 4, wx, wz);
  EXPECT_EQ(wx, 0.0f);
  EXPECT_EQ(wz, 0.0f);
  bool ok = true;
  EXPECT_TRUE(CellPath(0, 0, 1, 0, count, ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(count, 0);
  // The two numbers that end the line are the target cell, here (1, 0).
  EXPECT_EQ(Lines(engine::LogType::Info, "Find path failed").back(),
            "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Find path failed   InvalidArgument   1   0");
}

TEST_F(MapManagerTest, CellsAndWorldPoints) {
  MapManager::OpenMapData("line");
  const struct {
    float wx, wz;
    std::int32_t x, z;
  } cells[] = {{2.5f, -0.1f, 2, -1}, {0.0f, 0.0f, 0, 0}, {-0.5f, 4.99f, -1, 4}, {1e30f, -1e30f, INT32_MAX, INT32_MIN}};
  for (const auto& c : cells) {
    std::int32_t x = 0, z = 0;
    MapManager::GetCellXZ(c.wx, c.wz, x, z);
    EXPECT_EQ(x, c.x) << c.wx;
    EXPECT_EQ(z, c.z) << c.wz;
  }
  MapManager::OpenMapData("offset");  // origin (10, 3, -4), resolution 2
  std::int32_t x = 0, z = 0;
  // x is (13 - 10) / 2 = 1.5, floored to 1; z is (-4.5 + 4) / 2 = -0.25, floored to -1.
  MapManager::GetCellXZ(13.0f, -4.5f, x, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(z, -1);
  float wx = 0, wz = 0;
  // The reverse direction gives the cell's low corner, not its centre: (16, 4) for cell (3, 4).
  MapManager::GetXZ(3, 4, wx, wz);
  EXPECT_EQ(wx, 10.0f + 3 * 2.0f);
  EXPECT_EQ(wz, -4.0f + 4 * 2.0f);
}

TEST_F(MapManagerTest, PathsBecomeSmoothedWaypoints) {
  MapManager::OpenMapData("ell");
  std::int32_t count = 0;
  bool ok = false;
  // (0,0) (1,0) (1,1) (2,1): the waypoints (1,0) (1,1) (2,1) lose their middle to smoothing.
  std::vector<Vector3> path = Path(0.5f, 0.5f, 2.5f, 1.5f, count, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 3) << "the count is not lowered by smoothing";
  ExpectPoints(path, {{1, 3, 0}, {2, 3, 1}});

  // A straight line keeps every point.
  MapManager::OpenMapData("line");
  path = CellPath(0, 0, 3, 0, count, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 3);
  ExpectPoints(path, {{1, 3, 0}, {2, 3, 0}, {3, 3, 0}});

  // The same cell: one node, no waypoint.
  path = CellPath(2, 0, 2, 0, count, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(path.empty());

  // Waypoints sit at the cells' low corners, offset by the origin and scaled by the resolution.
  MapManager::OpenMapData("offset");
  path = CellPath(0, 0, 0, 2, count, ok);
  // x stays at 10 + 0 * 2, and z is -4 + 1 * 2 = -2, then -4 + 2 * 2 = 0.
  ExpectPoints(path, {{10, 3, -2}, {10, 3, 0}});
}

TEST_F(MapManagerTest, FailedAndIncompletePathsAreLogged) {
  MapManager::OpenMapData("ell");
  std::int32_t count = 5;
  bool ok = true;
  EXPECT_TRUE(CellPath(0, 0, 2, 0, count, ok).empty());  // (2,0) has no ground
  EXPECT_FALSE(ok);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Lines(engine::LogType::Info, "Find path failed"),
            std::vector<std::string>{"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Find path failed   PathfindingFailed   2   0"});

  // 600 cells in a row: found within the 1000 iterations, but longer than the 500-node buffer.
  MapManager::OpenMapData("long");
  // The call succeeds and yet returns no points, so success alone does not mean there is a path to
  // follow. The count here is the 600 nodes, start included, where a path that fits reports its
  // waypoints without the start.
  std::vector<Vector3> path = CellPath(0, 0, 599, 0, count, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(count, 600);
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(Lines(engine::LogType::Info, "Incomplete path"),
            std::vector<std::string>{"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~Incomplete path"});
  // 500 nodes exactly still fit.
  path = CellPath(0, 0, 499, 0, count, ok);
  EXPECT_EQ(count, 499);
  EXPECT_EQ(path.size(), 499u);
}

TEST_F(MapManagerTest, SmoothingDropsOnlyTheCornersOfTwoStepLs) {
  MapManager::OpenMapData("line");  // resolution 1
  // In these rows a point goes when its two neighbours lie exactly one cell apart in both x and z.
  // On the staircase (1,0) goes, being between (0,0) and (1,1), then (2,1), being between (1,1)
  // and (2,2). A corner with steps of two cells stays.
  const struct {
    const char* name;
    std::vector<Vector3> in, out;
  } cases[] = {
      {"an L", {{1, 0, 0}, {1, 0, 1}, {2, 0, 1}}, {{1, 0, 0}, {2, 0, 1}}},
      {"a line", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
      {"a staircase", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 2}}, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}},
      {"a corner two cells wide", {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}, {{0, 0, 0}, {2, 0, 0}, {2, 0, 2}}},
      {"an L going back", {{3, 0, 3}, {2, 0, 3}, {2, 0, 2}}, {{3, 0, 3}, {2, 0, 2}}},
      {"two points", {{0, 0, 0}, {1, 0, 1}}, {{0, 0, 0}, {1, 0, 1}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vector3> path = c.in;
    MapManager::SmoothPath(path);
    ExpectPoints(path, c.out);
  }
}

TEST_F(MapManagerTest, CostFunctions) {
  // Each row holds the cost from functions 1 to 4 for one cell. Without N all four give 0,
  // whatever other bits are set. Function 2 accepts only plain ground and function 4 any ground.
  // Where river and magma meet, function 1 gives the river's 0, while function 3 gives magma's
  // 10000.
  const struct {
    std::int32_t data;
    std::int32_t costs[4];
  } cases[] = {
      {0, {0, 0, 0, 0}},           {N, {1, 1, 1, 1}},         {N | M, {10000, 0, 10000, 1}},
      {N | R, {0, 0, 1, 1}},       {N | I, {0, 0, 0, 1}},     {M, {0, 0, 0, 0}},
      {N | R | M, {0, 0, 10000, 1}},
  };
  ASSERT_TRUE(MapManager::MoveCostFuncs()[3]) << "filled when the manager starts";
  for (const auto& c : cases) {
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(MapManager::MoveCostFuncs()[static_cast<std::size_t>(f)](RtsMapCell{c.data}), c.costs[f])
          << "data " << c.data << ", function " << f + 1;
    }
  }
  RtsMapCell cell{N};
  // GetFlag takes a mask and is true if at least one of its bits is set: N alone satisfies N | R.
  EXPECT_TRUE(cell.GetFlag(N | R));
  EXPECT_FALSE(cell.GetFlag(R | M));
  cell.SetFlag(16, true);  // a bit number here
  EXPECT_EQ(cell.data, N | I);
  cell.SetFlag(32 + 0, false);
  EXPECT_EQ(cell.data, I);
}

TEST_F(MapManagerTest, ScriptsQueryTheMap) {
  kx::lua::LuaEnv env;
  // Output parameters come back to the script as extra results after the return value, in the
  // order ok, path, count. The table passed in stands for the path list, and the count needs no
  // argument.
  env.DoString(R"(
    MapManager.OpenMapData("ell")
    ok, path, count = MapManager.CalculatePath(0.5, 0.5, 2.5, 1.5, {})
    cellOk, cellPath, cellCount = MapManager.CalculatePath(0, 0, 1, 1, {})
    cx, cz = MapManager.GetCellXZ(2.5, -0.1)
    wx, wz = MapManager.GetXZ(3, 4)
    MapManager.SetCellsFlag(1, true)
    MapManager.ClearUserdata()
  )");
  EXPECT_TRUE(env.GetGlobal<bool>("ok"));
  EXPECT_EQ(env.GetGlobal<std::int32_t>("count"), 3);
  const auto path = env.GetGlobal<std::vector<Vector3>>("path");
  ExpectPoints(path, {{1, 3, 0}, {2, 3, 1}});
  EXPECT_TRUE(env.GetGlobal<bool>("cellOk"));
  // From (0,0) the way to (1,1) leads over (1,0): two waypoints, too few for smoothing to drop
  // one.
  EXPECT_EQ(env.GetGlobal<std::int32_t>("cellCount"), 2);
  EXPECT_EQ(env.GetGlobal<std::int32_t>("cx"), 2);
  EXPECT_EQ(env.GetGlobal<std::int32_t>("cz"), -1);
  EXPECT_EQ(env.GetGlobal<float>("wx"), 3.0f);
  EXPECT_EQ(env.GetGlobal<float>("wz"), 4.0f);
}

}  // namespace
