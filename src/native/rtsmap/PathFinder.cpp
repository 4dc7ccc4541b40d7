/*
 * Finds a cheapest path with A* over cells that Find only reads, keeping its state in per-cell
 * arrays and a binary heap that outlive the call. Prepare starts a new generation, and Touch
 * resets a cell's entries when the current search first reaches it, so the per-cell arrays may be
 * read only after Touch. Costs are asked from the callback once per cell and search, then cached.
 * An improved cell is pushed again rather than moved within the heap, and its older entries are
 * dropped when popped.
 */
#include "native/rtsmap/PathFinder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace native::rtsmap {
namespace {

constexpr std::int32_t kUnknown = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInfinite = std::numeric_limits<std::int64_t>::max();

}  // namespace

// The heap keeps the smallest first: std::push_heap wants "less", so the later entry is the lesser.
bool PathFinder::After(const Open& a, const Open& b) {
  // With equal f, an entry with h = 3 is popped before one with h = 4. The order numbers differ
  // within a search, so no two entries tie and the pop order is fully determined.
  if (a.f != b.f) return a.f > b.f;
  if (a.h != b.h) return a.h > b.h;
  return a.order > b.order;
}

// The arrays are rebuilt just when the cell count changes. Stamps start at 0 and the generation is
// at least 1 once this returns, so no cell counts as touched yet.
void PathFinder::Prepare(std::size_t cells) {
  if (m_stamp.size() != cells) {
    m_stamp.assign(cells, 0);
    m_g.assign(cells, kInfinite);
    m_parent.assign(cells, -1);
    m_cost.assign(cells, kUnknown);
    m_closed.assign(cells, 0);
    m_generation = 0;
  }
  if (++m_generation == 0) {
    // After 2^32 searches the stamps wrap: start them over.
    std::fill(m_stamp.begin(), m_stamp.end(), 0);
    m_generation = 1;
  }
  m_open.clear();
}

void PathFinder::Touch(std::size_t cell) {
  if (m_stamp[cell] == m_generation) return;
  m_stamp[cell] = m_generation;
  m_g[cell] = kInfinite;
  m_parent[cell] = -1;
  m_cost[cell] = kUnknown;
  m_closed[cell] = 0;
}

SearchResult PathFinder::Find(std::span<const std::int32_t> cells, std::int32_t width, std::int32_t height,
                              std::int32_t srcX, std::int32_t srcZ, std::int32_t dstX, std::int32_t dstZ,
                              std::int32_t iterationCount, CostFunction cost, std::span<RtsMapPathNode> result) {
  SearchResult out;
  const auto index = [width](std::int32_t x, std::int32_t z) {
    return static_cast<std::int32_t>(x + z * width);
  };
  const std::int32_t src = index(srcX, srcZ);
  const std::int32_t dst = index(dstX, dstZ);
  // Answered without asking the cost function, so a cell that is impassable to enter still yields
  // a path of one node.
  if (src == dst) {
    if (!result.empty()) result[0] = {srcX, srcZ};
    out.count = 1;
    out.expanded = 1;
    return out;
  }

  Prepare(cells.size());
  const auto costOf = [&](std::int32_t cell) {
    Touch(static_cast<std::size_t>(cell));
    // This reference is held across the callback, so a nested search on the same PathFinder could
    // leave it dangling; rtsmap_find_path refuses nested searches.
    std::int32_t& c = m_cost[static_cast<std::size_t>(cell)];
    if (c == kUnknown) {
      c = cost(cells[static_cast<std::size_t>(cell)]);
      // An answer equal to the marker is stored as 0, which is impassable too, so the cell is not
      // asked about again.
      if (c == kUnknown) c = 0;
    }
    return c;
  };
  const auto heuristic = [&](std::int32_t cell) {
    const std::int32_t x = cell % width;
    const std::int32_t z = cell / width;
    return static_cast<std::int64_t>(std::abs(x - dstX)) + std::abs(z - dstZ);
  };

  // A blocked destination is known at once; the search would only wander the whole region.
  if (costOf(dst) <= 0) {
    out.error = RTSMAP_PATHFINDING_FAILED;
    return out;
  }

  std::uint64_t order = 0;
  Touch(static_cast<std::size_t>(src));
  m_g[static_cast<std::size_t>(src)] = 0;
  const std::int64_t h0 = heuristic(src);
  m_open.push_back({h0, h0, order++, 0, src});

  while (!m_open.empty()) {
    std::pop_heap(m_open.begin(), m_open.end(), After);
    const Open top = m_open.back();
    m_open.pop_back();
    const auto at = static_cast<std::size_t>(top.cell);
    if (m_closed[at] || top.g != m_g[at]) continue;  // a superseded entry
    // Checked before the destination test, so arriving uses up an expansion as well: a straight
    // path of 3 cells at cost 1 needs an iterationCount of 3, and 2 ends in RTSMAP_ITERATION_OVER.
    if (out.expanded >= iterationCount) {
      out.error = RTSMAP_ITERATION_OVER;
      return out;
    }
    ++out.expanded;
    if (top.cell == dst) {
      std::int32_t count = 0;
      // Parents lead from the destination back to the source, so a first walk counts the nodes and
      // a second fills result from the end. Indexes beyond the buffer are skipped: a path of 5
      // nodes with room for 3 writes nodes 0 to 2.
      for (std::int32_t c = dst; c != -1; c = m_parent[static_cast<std::size_t>(c)]) ++count;
      std::int32_t i = count;
      for (std::int32_t c = dst; c != -1; c = m_parent[static_cast<std::size_t>(c)]) {
        --i;
        if (static_cast<std::size_t>(i) < result.size()) result[static_cast<std::size_t>(i)] = {c % width, c / width};
      }
      out.count = count;
      out.cost = top.g;
      if (static_cast<std::size_t>(count) > result.size()) out.error = RTSMAP_INCOMPLETE_PATH;
      return out;
    }
    m_closed[at] = 1;
    const std::int32_t x = top.cell % width;
    const std::int32_t z = top.cell / width;
    const std::int32_t nx[4] = {x + 1, x - 1, x, x};
    const std::int32_t nz[4] = {z, z, z + 1, z - 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || nz[k] < 0 || nx[k] >= width || nz[k] >= height) continue;
      const std::int32_t next = index(nx[k], nz[k]);
      const std::int32_t step = costOf(next);
      if (step <= 0) continue;
      const auto n = static_cast<std::size_t>(next);
      // A closed cell is final: a step costs at least 1 and changes the Manhattan distance by at
      // most 1, so no cheaper way to it can turn up later.
      if (m_closed[n]) continue;
      const std::int64_t g = top.g + step;
      // On equal cost the parent found first stays, which keeps the choice among equal paths
      // repeatable.
      if (g >= m_g[n]) continue;
      m_g[n] = g;
      m_parent[n] = top.cell;
      const std::int64_t h = heuristic(next);
      m_open.push_back({g + h, h, order++, g, next});
      std::push_heap(m_open.begin(), m_open.end(), After);
    }
  }
  out.error = RTSMAP_PATHFINDING_FAILED;
  return out;
}

}  // namespace native::rtsmap
