// The receive road of the game socket: a stream of typical server messages, framed as the server
// sends them and fed to the frame codec in 4096-byte chunks (the socket's receive buffer), cut into
// frames, parsed and raised as queued bus events; against bare protobuf parse loops over the same
// bodies in the same run (one parsing into a message kept per class, one making a new message per
// body as the codec must).
//
// Two roads:
// - queued: the codec on the thread that owns the bus with event firing off, so every event is
//   queued and nothing is dispatched; only the codec's time is measured, the queue is drained
//   between chunks outside the clock. This is the codec's own cost.
// - threaded: the codec on a second thread as on the socket's I/O thread, the bus's thread
//   dispatching meanwhile to one counting callback; measured until the last event is dispatched.
//
// The stream: attribute sets of one object and of several, record cell changes and row inserts, and
// custom messages of 5 to 20 values, in a fixed pseudo-random mix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "ServerMessageMix.h"
#include "engine/core/Log.h"
#include "net/ProtobufAdapter.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventArgs;
using kx::GameEventManager;
using kx::GameEventTypes;
using kx::VarListTypes;
using Clock = std::chrono::steady_clock;

constexpr int kChunk = 4096;

using kxbench::Body;
using kxbench::MakeStream;
using kxbench::RunBareNew;
using kxbench::RunBareReused;

// The bytes on the wire: each body behind its length and opcode.
std::vector<std::uint8_t> Frames(const std::vector<Body>& stream) {
  std::vector<std::uint8_t> out;
  for (const Body& body : stream) {
    const auto length = static_cast<std::uint32_t>(body.bytes.size() + 1);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.push_back(static_cast<std::uint8_t>(body.opcode));
    out.insert(out.end(), body.bytes.begin(), body.bytes.end());
  }
  return out;
}

struct Counter {
  std::atomic<std::int64_t> count{0};
  void On(GameEventTypes, const GameEventArgs&) { count.fetch_add(1, std::memory_order_relaxed); }
};

constexpr GameEventTypes kStreamEvents[] = {GameEventTypes::EngineSetObjectProperty,
                                            GameEventTypes::EngineSetMultiObjectProp,
                                            GameEventTypes::EngineRecordSetValue, GameEventTypes::EngineRecordAddRow,
                                            GameEventTypes::EngineServerCustom};

GameEventManager* Bus() {
  static GameEventManager* manager = [] {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    return GameEventManager::Instance();
  }();
  return manager;
}

void Drain(GameEventManager* manager) {
  const bool was = GameEventManager::EnableEventFiring();
  GameEventManager::SetEnableEventFiring(true);
  while (GameEventManager::QueuedEventCount() != 0) manager->Update();
  GameEventManager::SetEnableEventFiring(was);
}

// Codec time only; events stay queued until the untimed drain between chunks.
double RunQueued(kx::ProtobufAdapter& codec, const std::vector<std::uint8_t>& wire, GameEventManager* manager) {
  codec.Reset();
  GameEventManager::SetEnableEventFiring(false);
  Clock::duration spent{};
  for (std::size_t at = 0; at < wire.size(); at += kChunk) {
    const int n = static_cast<int>(std::min<std::size_t>(kChunk, wire.size() - at));
    const auto start = Clock::now();
    const kx::ReceiveStatus status = codec.OnReceive(wire.data(), static_cast<int>(at), n);
    spent += Clock::now() - start;
    benchmark::DoNotOptimize(status);
    // A chunk holds fewer frames than the queue's bound, so the codec never meets a full queue.
    Drain(manager);
  }
  GameEventManager::SetEnableEventFiring(true);
  return std::chrono::duration<double>(spent).count();
}

// The codec on its own thread, the bus's thread dispatching until every event has arrived.
double RunThreaded(kx::ProtobufAdapter& codec, const std::vector<std::uint8_t>& wire, GameEventManager* manager,
                   Counter& counter, std::int64_t expected) {
  codec.Reset();
  counter.count = 0;
  const auto start = Clock::now();
  std::thread io([&] {
    for (std::size_t at = 0; at < wire.size(); at += kChunk) {
      const int n = static_cast<int>(std::min<std::size_t>(kChunk, wire.size() - at));
      codec.OnReceive(wire.data(), static_cast<int>(at), n);
    }
  });
  while (counter.count.load(std::memory_order_relaxed) < expected) manager->Update();
  io.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Report(benchmark::State& state, const std::vector<Body>& stream, std::size_t wireBytes, double road,
            double bareReused, double bareNew) {
  const double frames = static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * static_cast<double>(wireBytes)));
  state.counters["avg_frame_bytes"] = benchmark::Counter(static_cast<double>(wireBytes) / static_cast<double>(stream.size()));
  state.counters["road_frames_per_s"] = benchmark::Counter(frames / road);
  state.counters["bare_new_msgs_per_s"] = benchmark::Counter(frames / bareNew);
  state.counters["bare_reused_msgs_per_s"] = benchmark::Counter(frames / bareReused);
  // Cost ratios: how many times the bare parse's time the road takes (goal: at most 2 end to end).
  state.counters["road_over_bare_new"] = benchmark::Counter(road / bareNew);
  state.counters["road_over_bare_reused"] = benchmark::Counter(road / bareReused);
}

void BM_SocketRoad(benchmark::State& state) {
  GameEventManager* manager = Bus();
  const bool threaded = state.range(1) != 0;
  const std::vector<Body> stream = MakeStream(static_cast<int>(state.range(0)));
  const std::vector<std::uint8_t> wire = Frames(stream);
  std::map<int, std::unique_ptr<google::protobuf::Message>> kept;
  for (const Body& body : stream) {
    if (!kept[body.opcode]) kept[body.opcode].reset(kx::OpcodeTable::FindReceiveRoute(body.opcode)->prototype->New());
  }
  Counter counter;
  const kx::GameEventCallback callback(&counter, &Counter::On);
  for (GameEventTypes type : kStreamEvents) GameEventManager::RegisterEvent(type, callback);

  kx::ProtobufAdapter codec;
  double road = 0, bareReused = 0, bareNew = 0;
  // The road and the bare loops alternate which runs first.
  bool roadFirst = true;
  for (auto _ : state) {
    const auto runRoad = [&] {
      return threaded ? RunThreaded(codec, wire, manager, counter, static_cast<std::int64_t>(stream.size()))
                      : RunQueued(codec, wire, manager);
    };
    double r = 0;
    if (roadFirst) r = runRoad();
    bareReused += RunBareReused(stream, kept);
    bareNew += RunBareNew(stream);
    if (!roadFirst) r = runRoad();
    roadFirst = !roadFirst;
    road += r;
    state.SetIterationTime(r);
  }
  for (GameEventTypes type : kStreamEvents) GameEventManager::UnregisterEvent(type, callback);
  Report(state, stream, wire.size(), road, bareReused, bareNew);
}

BENCHMARK(BM_SocketRoad)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->ArgNames({"frames", "threaded"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
