#pragma once
// A* over a 4-connected grid. A step costs what the cost function answers for the cell it enters
// (<= 0: impassable); the heuristic is the Manhattan distance, which never overestimates since every
// passable cell costs at least 1, so the path found is a cheapest one. Ties are broken by the lower
// estimate f = g + h, then the lower h, then the earlier insertion into the open list; neighbours are
// taken in the order +x, -x, +z, -z. Paths are therefore the same on every run and machine.
//
// The bookkeeping (cost so far, parent, the cost function's answer) is kept per cell and reused by the
// next search through a generation stamp, so a search touches only the cells it reaches.

#include <cstdint>
#include <span>
#include <vector>

#include "native/rtsmap/RtsMapApi.h"

namespace native::rtsmap {

struct CostFunction {
  std::int32_t (*call)(void* context, std::int32_t cell) = nullptr;
  void* context = nullptr;
  std::int32_t operator()(std::int32_t cell) const { return call(context, cell); }
};

struct SearchResult {
  std::int32_t count = 0;  // the path's true node count, 0 when none
  std::int32_t error = RTSMAP_NO_ERROR;
  std::int64_t expanded = 0;  // cells taken from the open list and expanded
  std::int64_t cost = 0;      // the path's total cost (the sum over every cell entered)
};

class PathFinder {
 public:
  // The cells are width x height (x + z * width); both ends are inside. Writes at most
  // result.size() nodes.
  SearchResult Find(std::span<const std::int32_t> cells, std::int32_t width, std::int32_t height, std::int32_t srcX,
                    std::int32_t srcZ, std::int32_t dstX, std::int32_t dstZ, std::int32_t iterationCount,
                    CostFunction cost, std::span<RtsMapPathNode> result);

 private:
  struct Open {
    std::int64_t f;
    std::int64_t h;
    std::uint64_t order;
    std::int64_t g;
    std::int32_t cell;
  };
  static bool After(const Open& a, const Open& b);

  void Prepare(std::size_t cells);
  void Touch(std::size_t cell);

  std::vector<std::uint32_t> m_stamp;
  std::vector<std::int64_t> m_g;
  std::vector<std::int32_t> m_parent;
  std::vector<std::int32_t> m_cost;  // the cost function's answer; kUnknown before it was asked
  std::vector<std::uint8_t> m_closed;
  std::vector<Open> m_open;
  std::uint32_t m_generation = 0;
};

}  // namespace native::rtsmap
