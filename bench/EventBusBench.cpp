// Event bus throughput: events raised on 1 and on 4 producer threads and dispatched on the main
// thread by the bus's per-frame step, against the same number of records pushed through a bare
// mutex-guarded deque (producers push, one consumer pops). Reports both rates and the bus's cost
// over the bare queue's (goal: at most 2 with 4 producers). The two roads alternate which runs
// first, so neither always meets a warm or a cold machine.
//
// The bus holds at most GameEventManager::QueuedCount events, so its producers wait for the main
// thread whenever it falls behind, where the bare queue grows instead. A third road, the same bare
// queue bounded at QueuedCount with a condition variable for room, shows what that bound costs by
// itself (bus_over_bounded): on a loaded machine, where the main thread is often descheduled, it is
// most of the gap.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "core/Value.h"
#include "engine/core/Engine.h"

namespace {

using kx::GameEventArgs;
using kx::GameEventManager;
using kx::GameEventTypes;
using Clock = std::chrono::steady_clock;

constexpr int kEvents = 100000;

struct Counter {
  std::int64_t count = 0;
  std::int64_t sum = 0;
  void On(GameEventTypes, const GameEventArgs& args) {
    ++count;
    sum += args[0].Get<std::int32_t>();
  }
};

GameEventManager* Bus() {
  static GameEventManager* manager = [] {
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    return GameEventManager::Instance();
  }();
  return manager;
}

double RunBus(int producers) {
  GameEventManager* manager = Bus();
  Counter counter;
  const kx::GameEventCallback callback(&counter, &Counter::On);
  GameEventManager::RegisterEvent(GameEventTypes::EngineSetObjectProperty, callback);

  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([p, producers] {
      for (int i = p; i < kEvents; i += producers) {
        GameEventManager::RaiseEvent(GameEventTypes::EngineSetObjectProperty, {kx::Value(i)});
      }
    });
  }
  while (counter.count < kEvents) manager->Update();
  const auto end = Clock::now();
  for (auto& t : threads) t.join();

  GameEventManager::UnregisterEvent(GameEventTypes::EngineSetObjectProperty, callback);
  benchmark::DoNotOptimize(counter.sum);
  return std::chrono::duration<double>(end - start).count();
}

struct BareRecord {
  GameEventTypes type;
  GameEventArgs args;
};

double RunBare(int producers) {
  std::mutex lock;
  std::deque<BareRecord> queue;
  std::int64_t count = 0;
  std::int64_t sum = 0;

  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = p; i < kEvents; i += producers) {
        BareRecord record{GameEventTypes::EngineSetObjectProperty, {kx::Value(i)}};
        std::lock_guard guard(lock);
        queue.push_back(std::move(record));
      }
    });
  }
  while (count < kEvents) {
    BareRecord record;
    {
      std::lock_guard guard(lock);
      if (queue.empty()) continue;
      record = std::move(queue.front());
      queue.pop_front();
    }
    ++count;
    sum += record.args[0].Get<std::int32_t>();
  }
  const auto end = Clock::now();
  for (auto& t : threads) t.join();
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(end - start).count();
}

double RunBoundedBare(int producers) {
  std::mutex lock;
  std::condition_variable room;
  std::deque<BareRecord> queue;
  const std::size_t bound = static_cast<std::size_t>(GameEventManager::QueuedCount);
  std::int64_t count = 0;
  std::int64_t sum = 0;

  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = p; i < kEvents; i += producers) {
        BareRecord record{GameEventTypes::EngineSetObjectProperty, {kx::Value(i)}};
        std::unique_lock guard(lock);
        room.wait(guard, [&] { return queue.size() < bound; });
        queue.push_back(std::move(record));
      }
    });
  }
  while (count < kEvents) {
    BareRecord record;
    bool wasFull;
    {
      std::lock_guard guard(lock);
      if (queue.empty()) continue;
      wasFull = queue.size() >= bound;
      record = std::move(queue.front());
      queue.pop_front();
    }
    if (wasFull) room.notify_all();
    ++count;
    sum += record.args[0].Get<std::int32_t>();
  }
  const auto end = Clock::now();
  for (auto& t : threads) t.join();
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(end - start).count();
}

void BM_EventBus(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  double busSeconds = 0;
  double bareSeconds = 0;
  double boundedSeconds = 0;
  bool busFirst = true;
  for (auto _ : state) {
    double bus;
    if (busFirst) {
      bus = RunBus(producers);
      bareSeconds += RunBare(producers);
      boundedSeconds += RunBoundedBare(producers);
    } else {
      boundedSeconds += RunBoundedBare(producers);
      bareSeconds += RunBare(producers);
      bus = RunBus(producers);
    }
    busFirst = !busFirst;
    busSeconds += bus;
    state.SetIterationTime(bus);
  }
  const double events = static_cast<double>(state.iterations()) * kEvents;
  state.SetItemsProcessed(static_cast<std::int64_t>(events));
  state.counters["bus_events_per_s"] = benchmark::Counter(events / busSeconds);
  state.counters["bare_events_per_s"] = benchmark::Counter(events / bareSeconds);
  // How many times the bare queue's time the bus takes.
  state.counters["bus_over_bare"] = benchmark::Counter(busSeconds / bareSeconds);
  state.counters["bus_over_bounded"] = benchmark::Counter(busSeconds / boundedSeconds);
}

BENCHMARK(BM_EventBus)->Arg(1)->Arg(4)->ArgName("producers")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
