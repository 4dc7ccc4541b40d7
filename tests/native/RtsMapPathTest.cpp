// The grid map library's path finding: cheapest paths against a plain Dijkstra on seeded random
// grids, the fixed tie-break, the iteration cap, the result buffer's capacity, and searches started
// from inside a search.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/RtsMapApi.h"
#include "support/GridDijkstra.h"

namespace {

using native::rtsmap::MapFile;

// The cell's data is its cost.
std::int32_t DataIsCost(std::int32_t cell) { return cell; }

// Owns one library handle together with the cells it was built from, so a test can price a
// returned path without asking the library. It can be moved but not copied: the handle is closed
// in the destructor and must have a single owner.
class Map {
 public:
  Map(std::int32_t width, std::int32_t height, const std::vector<std::int32_t>& cells)
      : cells(cells), width(width), height(height) {
    const auto bytes = MapFile::Encode(RtsMapMetadata{1, 0, 0, 0, 1, width, height}, cells);
    handle = rtsmap_open_from_memory(bytes.data(), bytes.size());
  }
  // Rows of '.' (cost 1), digits (their cost) and '#' (blocked), z = 0 first.
  static Map FromArt(const std::vector<std::string>& rows) {
    std::vector<std::int32_t> cells;
    for (const std::string& row : rows) {
      // Cells go in row by row, so a cell's index is x + z * width: {".9.", "..."} becomes 1, 9,
      // 1, 1, 1, 1. The width comes from the first row alone, so the rows must be equally long.
      for (char c : row) cells.push_back(c == '#' ? 0 : c == '.' ? 1 : c - '0');
    }
    return Map(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size()), cells);
  }
  ~Map() { rtsmap_close(handle); }
  // The source's handle is zeroed because its destructor still runs; otherwise the map would be
  // closed under the new owner.
  Map(Map&& o) noexcept : cells(std::move(o.cells)), width(o.width), height(o.height), handle(o.handle) { o.handle = 0; }

  std::vector<std::int32_t> cells;
  std::int32_t width, height;
  rtsmap_handle handle = 0;
};

// Runs a search with room for any path and returns just its nodes; a failed search counts 0 and
// gives an empty vector. No library call follows the search, so the caller can still read its
// error code. The default cap is far above the cell count of the grids here.
std::vector<RtsMapPathNode> Find(const Map& map, std::int32_t sx, std::int32_t sz, std::int32_t dx, std::int32_t dz,
                                 std::int32_t iterations = 1 << 30, std::int32_t* count = nullptr) {
  // A cheapest path over positive costs enters no cell twice, so it has at most width * height
  // nodes and the capacity can't be what cuts it.
  std::vector<RtsMapPathNode> nodes(static_cast<std::size_t>(map.width * map.height) + 1);
  const auto capacity = static_cast<std::int32_t>(nodes.size());
  const std::int32_t n = rtsmap_find_path(map.handle, sx, sz, dx, dz, iterations, &DataIsCost, nodes.data(), &capacity);
  if (count) *count = n;
  nodes.resize(static_cast<std::size_t>(n));
  return nodes;
}

TEST(RtsMapPath, CheapestPathsMatchDijkstraOnRandomGrids) {
  // A fixed seed makes a failing round repeatable and keeps the two totals checked at the end
  // stable.
  std::mt19937 rng(20261227);
  int found = 0, unreachable = 0;
  for (int round = 0; round < 400; ++round) {
    // Widths run from 2 to 41 and heights from 1 to 40, mostly unequal, so mixing up x and z would
    // show.
    const auto width = static_cast<std::int32_t>(2 + rng() % 40);
    const auto height = static_cast<std::int32_t>(1 + rng() % 40);
    // Every fourth grid has costs 1..9, the others unit costs; obstacles up to 44%.
    const std::uint32_t maxCost = round % 4 == 3 ? 9 : 1;
    Map map(width, height, kxtest::RandomGrid(rng, width, height, rng() % 45, maxCost));
    ASSERT_NE(map.handle, 0u);
    const auto src = static_cast<std::int32_t>(rng() % map.cells.size());
    const auto dst = static_cast<std::int32_t>(rng() % map.cells.size());
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << width << "x" << height << " from " << src
                                    << " to " << dst);
    const kxtest::DijkstraResult reference = kxtest::GridDijkstra(map.cells, width, height, src, dst, DataIsCost);
    // Turns an index back into coordinates: with width 5, index 7 is x 2, z 1.
    const std::vector<RtsMapPathNode> path = Find(map, src % width, src / width, dst % width, dst / width);
    if (reference.cost < 0) {
      ++unreachable;
      EXPECT_TRUE(path.empty());
      EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_PATHFINDING_FAILED);
      continue;
    }
    ++found;
    // Must stop the test here, since front() and back() need at least one node.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_NO_ERROR);
    EXPECT_EQ(path.front().x + path.front().z * width, src);
    EXPECT_EQ(path.back().x + path.back().z * width, dst);
    std::int64_t cost = 0;
    // Starts at 1 because a cell's cost is paid on entering it, so the source's own cost doesn't
    // count. A distance of exactly 1 rules out diagonal steps, jumps and repeated nodes.
    for (std::size_t i = 1; i < path.size(); ++i) {
      ASSERT_EQ(std::abs(path[i].x - path[i - 1].x) + std::abs(path[i].z - path[i - 1].z), 1) << "step " << i;
      // Checked before the index is formed: x equal to width would otherwise read the first cell
      // of the next row unnoticed.
      ASSERT_TRUE(path[i].x >= 0 && path[i].x < width && path[i].z >= 0 && path[i].z < height);
      const std::int32_t c = map.cells[static_cast<std::size_t>(path[i].x + path[i].z * width)];
      ASSERT_GT(c, 0) << "step " << i << " enters a blocked cell";
      cost += c;
    }
    // Compares totals, not nodes, because several paths can share the lowest cost.
    EXPECT_EQ(cost, reference.cost);
    // Deterministic: the same search gives the same nodes.
    const std::vector<RtsMapPathNode> again = Find(map, src % width, src / width, dst % width, dst / width);
    ASSERT_EQ(again.size(), path.size());
    for (std::size_t i = 0; i < path.size(); ++i) EXPECT_TRUE(again[i].x == path[i].x && again[i].z == path[i].z);
  }
  // The seed gives both kinds in numbers.
  EXPECT_GT(found, 200);
  EXPECT_GT(unreachable, 20);
}

TEST(RtsMapPath, TiesGoToLowerEstimateThenEarlierInsertion) {
  const Map open = Map::FromArt({"...", "...", "..."});
  const std::vector<RtsMapPathNode> path = Find(open, 0, 0, 2, 2);
  // All six four-step paths across the open grid cost 4, so the tie-break alone picks this one,
  // which goes along x first.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
  ASSERT_EQ(path.size(), expected.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    EXPECT_EQ(path[i].x, expected[i].first) << i;
    EXPECT_EQ(path[i].z, expected[i].second) << i;
  }
  // The cheaper detour wins over the short expensive road.
  const Map costly = Map::FromArt({".9.", "..."});
  // Straight ahead costs 9 + 1 = 10; down, across and up again costs 4 with five nodes, the second
  // of them in row z = 1.
  const std::vector<RtsMapPathNode> around = Find(costly, 0, 0, 2, 0);
  ASSERT_EQ(around.size(), 5u);
  EXPECT_EQ(around[1].z, 1);
}

TEST(RtsMapPath, EndsAndArguments) {
  const Map map = Map::FromArt({"..#", "#.#"});
  std::int32_t count = 0;
  // The same cell: one node, even when the cell itself is blocked.
  std::vector<RtsMapPathNode> one = Find(map, 2, 0, 2, 0, 1, &count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(one[0].x, 2);
  // A blocked destination fails at once; a blocked start may be left.
  EXPECT_TRUE(Find(map, 0, 0, 2, 1, 1 << 30, &count).empty());
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_PATHFINDING_FAILED);
  // Leaves the blocked corner (2,0) through (1,0) to (1,1), hence three nodes.
  EXPECT_EQ(Find(map, 2, 0, 1, 1).size(), 3u);

  RtsMapPathNode node{};
  const std::int32_t capacity = 1, negative = -1;
  // Each row has one bad argument and is otherwise valid, so a refusal can be pinned on that
  // argument.
  const struct {
    const char* name;
    std::int32_t sx, sz, dx, dz, iterations;
    rtsmap_get_cost_func cost;
    RtsMapPathNode* result;
    const std::int32_t* capacity;
  } bad[] = {
      {"source outside", -1, 0, 1, 1, 100, &DataIsCost, &node, &capacity},
      {"destination outside", 0, 0, 3, 0, 100, &DataIsCost, &node, &capacity},
      {"destination below", 0, 0, 0, -1, 100, &DataIsCost, &node, &capacity},
      {"no iterations", 0, 0, 1, 1, 0, &DataIsCost, &node, &capacity},
      {"negative iterations", 0, 0, 1, 1, -5, &DataIsCost, &node, &capacity},
      {"no cost function", 0, 0, 1, 1, 100, nullptr, &node, &capacity},
      {"no capacity", 0, 0, 1, 1, 100, &DataIsCost, &node, nullptr},
      {"negative capacity", 0, 0, 1, 1, 100, &DataIsCost, &node, &negative},
      {"capacity without buffer", 0, 0, 1, 1, 100, &DataIsCost, nullptr, &capacity},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(rtsmap_find_path(map.handle, b.sx, b.sz, b.dx, b.dz, b.iterations, b.cost, b.result, b.capacity), 0)
        << b.name;
    // The code matters as much as the 0, which a search that finds no path returns too.
    EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_ARGUMENT) << b.name;
  }
  EXPECT_EQ(rtsmap_find_path(0, 0, 0, 1, 1, 100, &DataIsCost, &node, &capacity), 0);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INVALID_ARGUMENT);
}

TEST(RtsMapPath, IterationCapCountsExpandedCells) {
  // A corridor of ten cells: the source's expansion is the first, the destination's the tenth.
  const Map corridor = Map::FromArt({".........."});
  std::int32_t count = 0;
  EXPECT_EQ(Find(corridor, 0, 0, 9, 0, 10, &count).size(), 10u);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_NO_ERROR);
  // One short: nine expansions end at the cell before the destination, and reaching the
  // destination without expanding it isn't enough.
  EXPECT_TRUE(Find(corridor, 0, 0, 9, 0, 9, &count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_ITERATION_OVER);
  EXPECT_TRUE(Find(corridor, 0, 0, 9, 0, 1, &count).empty());
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_ITERATION_OVER);
  // An enclosed destination exhausts the reachable cells first: not found, whatever the cap.
  const Map walled = Map::FromArt({"...#.", "...#."});
  // Only six cells lie on the source's side of the wall, so the search runs out of cells long
  // before 1000 iterations.
  EXPECT_TRUE(Find(walled, 0, 0, 4, 0, 1000).empty());
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_PATHFINDING_FAILED);
}

TEST(RtsMapPath, BufferIsNeverWrittenPastItsCapacity) {
  const Map corridor = Map::FromArt({".........."});
  // Negative coordinates can't belong to a path, so an overwritten slot is always noticed.
  constexpr RtsMapPathNode kSentinel{-777, -888};
  for (std::int32_t capacity : {0, 1, 5, 9, 10, 11, 64}) {
    SCOPED_TRACE(capacity);
    // Four guard slots on each side: the library gets a pointer to slot 4, so writes before the
    // start show as well as writes past the end.
    std::vector<RtsMapPathNode> buffer(static_cast<std::size_t>(capacity) + 8, kSentinel);
    const std::int32_t n =
        rtsmap_find_path(corridor.handle, 0, 0, 9, 0, 1000, &DataIsCost, buffer.data() + 4, &capacity);
    EXPECT_EQ(n, 10) << "the true length";
    EXPECT_EQ(rtsmap_get_last_error(), capacity < 10 ? RTSMAP_INCOMPLETE_PATH : RTSMAP_NO_ERROR);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      // With capacity 5, slots 4 to 8 hold x = 0 to 4; with 64, only slots 4 to 13 are filled. A
      // short buffer gets the path's beginning, not its end.
      const bool inside = i >= 4 && i < 4 + static_cast<std::size_t>(std::min(capacity, 10));
      if (inside) {
        EXPECT_EQ(buffer[i].x, static_cast<std::int32_t>(i - 4)) << "node " << i - 4 << ", from the source on";
        EXPECT_EQ(buffer[i].z, 0);
      } else {
        EXPECT_TRUE(buffer[i].x == kSentinel.x && buffer[i].z == kSentinel.z) << "slot " << i << " was written";
      }
    }
  }
  // No buffer at all: only the length.
  const std::int32_t zero = 0;
  // A null buffer is accepted only because the capacity is 0; with capacity 1 it is an invalid
  // argument, as EndsAndArguments checks.
  EXPECT_EQ(rtsmap_find_path(corridor.handle, 0, 0, 9, 0, 1000, &DataIsCost, nullptr, &zero), 10);
  EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_INCOMPLETE_PATH);
}

// What the cost callback below tries while a search is under way.
struct Nested {
  rtsmap_handle map = 0;
  rtsmap_handle other = 0;
  int calls = 0;
  // The counts start at -1, so if the callback never ran, the checks for 0 would fail.
  std::int32_t innerCount = -1, innerError = -1, setCode = -1, clearCode = -1, otherCount = -1;
  bool closeMap = false;
};
// Global because a cost callback receives nothing but the cell, leaving no other way to pass it
// handles or get its results back.
Nested g_nested;

std::int32_t NestingCost(std::int32_t cell) {
  // Only the first call makes the attempts; later ones just price cells, so a closed map isn't
  // used again from here.
  if (g_nested.calls++ == 0) {
    RtsMapPathNode nodes[4];
    const std::int32_t capacity = 4;
    g_nested.innerCount = rtsmap_find_path(g_nested.map, 0, 0, 1, 0, 100, &DataIsCost, nodes, &capacity);
    // Read at once, before the next library call replaces the code.
    g_nested.innerError = rtsmap_get_last_error();
    g_nested.otherCount = rtsmap_find_path(g_nested.other, 0, 0, 1, 0, 100, &DataIsCost, nodes, &capacity);
    g_nested.setCode = rtsmap_set_cell(g_nested.map, 1, 0, 0);
    g_nested.clearCode = rtsmap_clear_all_userdata(g_nested.map);
    // Closing comes last, so the refusals above can't be put down to a closed handle.
    if (g_nested.closeMap) rtsmap_close(g_nested.map);
  }
  return cell;
}

TEST(RtsMapPath, SearchesFromInsideASearchAreRefused) {
  for (bool closeMap : {false, true}) {
    SCOPED_TRACE(closeMap ? "the callback closes the map" : "the callback leaves the map open");
    Map map = Map::FromArt({".....", "....."});
    const Map other = Map::FromArt({".."});
    // Filled by position in the order of the fields, and anew for each pass, so that calls is 0
    // again and the callback makes its attempts.
    g_nested = Nested{map.handle, other.handle, 0, -1, -1, -1, -1, -1, closeMap};
    std::vector<RtsMapPathNode> nodes(16);
    const std::int32_t capacity = 16;
    const std::int32_t n = rtsmap_find_path(map.handle, 0, 0, 4, 1, 100, &NestingCost, nodes.data(), &capacity);
    // From (0,0) to (4,1) takes five steps, so six nodes, even when the callback has closed the
    // map midway.
    EXPECT_EQ(n, 6) << "the outer search goes on";
    EXPECT_EQ(rtsmap_get_last_error(), RTSMAP_NO_ERROR);
    EXPECT_EQ(g_nested.innerCount, 0);
    EXPECT_EQ(g_nested.innerError, RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(g_nested.otherCount, 0) << "one search at a time, on any map";
    EXPECT_EQ(g_nested.setCode, RTSMAP_INVALID_ARGUMENT);
    EXPECT_EQ(g_nested.clearCode, RTSMAP_INVALID_ARGUMENT);
    RtsMapMetadata m{};
    EXPECT_EQ(rtsmap_get_metadata(map.handle, &m), closeMap ? RTSMAP_INVALID_ARGUMENT : RTSMAP_NO_ERROR);
    // The callback has already closed this handle; zeroing it keeps the destructor from closing it
    // a second time.
    if (closeMap) map.handle = 0;
    // After the search, searching works again.
    EXPECT_EQ(Find(other, 0, 0, 1, 0).size(), 2u);
  }
}

}  // namespace
