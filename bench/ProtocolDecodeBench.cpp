// Decoding a stream of typical server messages through the protocol facade (parse by opcode into a
// fresh shared message, unknown fields dropped), against bare protobuf parse loops over the same
// bodies in the same run: one that parses into a message kept per class, and one that makes a new
// message per body as the facade must.
//
// The stream: attribute sets of one object and of several, record cell changes and row inserts, and
// custom messages of 5 to 20 values, in a fixed pseudo-random mix.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "ServerMessageMix.h"
#include "engine/core/Log.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;
using Clock = std::chrono::steady_clock;

using kxbench::Body;
using kxbench::MakeStream;
using kxbench::RunBareNew;
using kxbench::RunBareReused;

std::span<const std::uint8_t> View(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

double RunFacade(const std::vector<Body>& stream) {
  const auto start = Clock::now();
  for (const Body& body : stream) {
    kx::MessagePtr message = kx::MessageCodec::ParseBody(body.opcode, View(body.bytes));
    benchmark::DoNotOptimize(message.get());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ProtocolDecode(benchmark::State& state) {
  const std::vector<Body> stream = MakeStream(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  std::map<int, std::unique_ptr<google::protobuf::Message>> kept;
  for (const Body& body : stream) {
    bytes += body.bytes.size();
    if (!kept[body.opcode]) kept[body.opcode].reset(kx::OpcodeTable::FindReceiveRoute(body.opcode)->prototype->New());
  }
  double facade = 0, bareReused = 0, bareNew = 0;
  for (auto _ : state) {
    const double f = RunFacade(stream);
    facade += f;
    bareReused += RunBareReused(stream, kept);
    bareNew += RunBareNew(stream);
    state.SetIterationTime(f);
  }
  const double messages = static_cast<double>(state.iterations()) * static_cast<double>(stream.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.SetBytesProcessed(static_cast<std::int64_t>(static_cast<double>(state.iterations()) * static_cast<double>(bytes)));
  state.counters["avg_body_bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(stream.size()));
  state.counters["facade_msgs_per_s"] = benchmark::Counter(messages / facade);
  state.counters["bare_reused_msgs_per_s"] = benchmark::Counter(messages / bareReused);
  state.counters["bare_new_msgs_per_s"] = benchmark::Counter(messages / bareNew);
  state.counters["facade_over_bare_reused"] = benchmark::Counter(bareReused / facade);
  state.counters["facade_over_bare_new"] = benchmark::Counter(bareNew / facade);
}

BENCHMARK(BM_ProtocolDecode)->Arg(10000)->ArgName("messages")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
