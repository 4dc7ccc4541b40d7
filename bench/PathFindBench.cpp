// Path finding on a 256 x 256 grid with 30% of the cells blocked, between seeded random pairs of
// open cells: the map library's A* (through its C entry) against the tests' plain Dijkstra over the
// same grid and pairs, in the same run. Counters: paths per second and cells expanded per path;
// the reference's are reported beside it, and the ratios come from the two rows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "native/rtsmap/MapFile.h"
#include "native/rtsmap/PathFinder.h"
#include "native/rtsmap/RtsMapApi.h"
#include "support/GridDijkstra.h"

namespace {

constexpr std::int32_t kSide = 256;
constexpr std::size_t kPairs = 256;

std::int32_t DataIsCost(std::int32_t cell) { return cell; }

struct Setup {
  std::vector<std::int32_t> cells;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;  // source, destination cell indexes
  rtsmap_handle map = 0;

  Setup() {
    std::mt19937 rng(256256);
    cells = kxtest::RandomGrid(rng, kSide, kSide, 30);
    const auto open = [&] {
      for (;;) {
        const auto c = static_cast<std::int32_t>(rng() % cells.size());
        if (cells[static_cast<std::size_t>(c)] > 0) return c;
      }
    };
    for (std::size_t i = 0; i < kPairs; ++i) pairs.emplace_back(open(), open());
    const auto bytes = native::rtsmap::MapFile::Encode(RtsMapMetadata{1, 0, 0, 0, 1, kSide, kSide}, cells);
    map = rtsmap_open_from_memory(bytes.data(), bytes.size());
  }
};

const Setup& Grid() {
  static const Setup setup;
  return setup;
}

void BM_AStar(benchmark::State& state) {
  const Setup& s = Grid();
  std::vector<RtsMapPathNode> nodes(static_cast<std::size_t>(kSide) * kSide);
  const auto capacity = static_cast<std::int32_t>(nodes.size());
  // The expansions come from the finder itself, on the same grid, outside the timed loop.
  native::rtsmap::PathFinder finder;
  std::int64_t expanded = 0, found = 0;
  for (const auto& [src, dst] : s.pairs) {
    const auto r = finder.Find(s.cells, kSide, kSide, src % kSide, src / kSide, dst % kSide, dst / kSide, 1 << 30,
                               {+[](void*, std::int32_t c) { return c; }, nullptr}, nodes);
    expanded += r.expanded;
    found += r.count > 0;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [src, dst] = s.pairs[i++ % kPairs];
    benchmark::DoNotOptimize(rtsmap_find_path(s.map, src % kSide, src / kSide, dst % kSide, dst / kSide, 1 << 30,
                                              &DataIsCost, nodes.data(), &capacity));
  }
  state.counters["paths/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["expanded/path"] = static_cast<double>(expanded) / kPairs;
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_AStar)->Unit(benchmark::kMicrosecond);

void BM_DijkstraReference(benchmark::State& state) {
  const Setup& s = Grid();
  std::int64_t expanded = 0, found = 0;
  for (const auto& [src, dst] : s.pairs) {
    const auto r = kxtest::GridDijkstra(s.cells, kSide, kSide, src, dst, DataIsCost);
    expanded += r.expanded;
    found += r.cost >= 0;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [src, dst] = s.pairs[i++ % kPairs];
    benchmark::DoNotOptimize(kxtest::GridDijkstra(s.cells, kSide, kSide, src, dst, DataIsCost));
  }
  state.counters["paths/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["expanded/path"] = static_cast<double>(expanded) / kPairs;
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_DijkstraReference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
