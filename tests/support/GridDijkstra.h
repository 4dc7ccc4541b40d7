#pragma once
// The reference for the grid path finder: a plain Dijkstra over the same 4-connected grid (a step
// costs the entered cell's cost, <= 0 impassable) that stops when the destination is settled. The
// path tests check lengths against it; the path benchmark measures against it.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace kxtest {

struct DijkstraResult {
  std::int64_t cost = -1;  // -1: unreachable
  std::int64_t expanded = 0;
};

template <class Cost>
DijkstraResult GridDijkstra(std::span<const std::int32_t> cells, std::int32_t width, std::int32_t height,
                            std::int32_t src, std::int32_t dst, Cost&& cost) {
  DijkstraResult out;
  constexpr std::int64_t kInf = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> dist(cells.size(), kInf);
  std::vector<std::uint8_t> done(cells.size(), 0);
  using Item = std::pair<std::int64_t, std::int32_t>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  dist[static_cast<std::size_t>(src)] = 0;
  open.push({0, src});
  while (!open.empty()) {
    const auto [d, at] = open.top();
    open.pop();
    if (done[static_cast<std::size_t>(at)]) continue;
    done[static_cast<std::size_t>(at)] = 1;
    ++out.expanded;
    if (at == dst) {
      out.cost = d;
      return out;
    }
    const std::int32_t x = at % width, z = at / width;
    const std::int32_t nx[4] = {x + 1, x - 1, x, x};
    const std::int32_t nz[4] = {z, z, z + 1, z - 1};
    for (int k = 0; k < 4; ++k) {
      if (nx[k] < 0 || nz[k] < 0 || nx[k] >= width || nz[k] >= height) continue;
      const std::int32_t next = nx[k] + nz[k] * width;
      const std::int32_t step = cost(cells[static_cast<std::size_t>(next)]);
      if (step <= 0) continue;
      if (d + step < dist[static_cast<std::size_t>(next)]) {
        dist[static_cast<std::size_t>(next)] = d + step;
        open.push({d + step, next});
      }
    }
  }
  return out;
}

// A seeded grid whose cell data is its cost (0: blocked): `blockedPercent` of the cells blocked, the
// others 1, or 1..maxCost. Raw mt19937 words keep it the same with every standard library.
inline std::vector<std::int32_t> RandomGrid(std::mt19937& rng, std::int32_t width, std::int32_t height,
                                            std::uint32_t blockedPercent, std::uint32_t maxCost = 1) {
  std::vector<std::int32_t> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (std::int32_t& c : cells) {
    const bool blocked = rng() % 100 < blockedPercent;
    c = blocked ? 0 : static_cast<std::int32_t>(1 + rng() % maxCost);
  }
  return cells;
}

}  // namespace kxtest
