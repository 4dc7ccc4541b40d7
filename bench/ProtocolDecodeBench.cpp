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

#include "engine/Log.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"
#include "protocol/VarListTypes.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::VarListTypes;
using Clock = std::chrono::steady_clock;

struct Body {
  int opcode;
  std::string bytes;
};

pb::VarData RandomData(std::mt19937& rng, pb::VarListDataTypes* type) {
  switch (rng() % 4) {
    case 0: *type = pb::DWORD; return VarListTypes::MakeData(pb::DWORD, static_cast<std::int32_t>(rng() % 100000));
    case 1: *type = pb::QWORD; return VarListTypes::MakeData(pb::QWORD, static_cast<std::int64_t>(rng()) << 20);
    case 2: *type = pb::FLOAT; return VarListTypes::MakeData(pb::FLOAT, static_cast<float>(rng() % 1000) / 8.0f);
    default: *type = pb::STRING; return VarListTypes::MakeData(pb::STRING, std::string_view("name_"));
  }
}

void FillAttrs(std::mt19937& rng, google::protobuf::RepeatedPtrField<pb::SetAttrEntry>* attrs, int count) {
  for (int i = 0; i < count; ++i) {
    pb::SetAttrEntry* entry = attrs->Add();
    entry->set_attridx(static_cast<int>(rng() % 120));
    pb::VarListDataTypes type;
    *entry->mutable_attrdata() = RandomData(rng, &type);
  }
}

std::vector<Body> MakeStream(int count) {
  std::mt19937 rng(20240611);
  std::vector<Body> stream;
  stream.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 0) {
      pb::SetObjectAttrMsg m;
      m.set_objidtype(pb::SceneObject);
      m.mutable_setattrinfo()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      FillAttrs(rng, m.mutable_setattrinfo()->mutable_objattrs(), 2 + static_cast<int>(rng() % 6));
      stream.push_back({pb::STOC_OBJ_ATTR, m.SerializeAsString()});
    } else if (kind == 1) {
      pb::SetMultiObjAttrsMsg m;
      const int objects = 2 + static_cast<int>(rng() % 4);
      for (int o = 0; o < objects; ++o) {
        pb::SetObjectAttrMsg* entry = m.add_setobjectattrmsgs();
        entry->mutable_setattrinfo()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
        FillAttrs(rng, entry->mutable_setattrinfo()->mutable_objattrs(), 1 + static_cast<int>(rng() % 4));
      }
      stream.push_back({pb::STOC_MULTI_OBJ_ATTRS, m.SerializeAsString()});
    } else if (kind == 2) {
      pb::RecChangeMsg m;
      m.mutable_rec()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      m.mutable_rec()->set_recindex(static_cast<int>(rng() % 30));
      const int cells = 1 + static_cast<int>(rng() % 4);
      for (int c = 0; c < cells; ++c) {
        pb::SetRecEntry* cell = m.add_data();
        cell->set_row(static_cast<int>(rng() % 20));
        cell->set_column(static_cast<int>(rng() % 6));
        pb::VarListDataTypes type;
        *cell->mutable_attrvalue() = RandomData(rng, &type);
      }
      stream.push_back({pb::STOC_REC_CHANGE, m.SerializeAsString()});
    } else if (kind == 3) {
      pb::RecAddRowMsg m;
      m.mutable_rec()->set_objid(100000 + static_cast<std::int64_t>(rng() % 500));
      m.mutable_rec()->set_recindex(static_cast<int>(rng() % 30));
      m.set_row(static_cast<int>(rng() % 10));
      m.set_rowcount(1);
      for (int c = 0; c < 5; ++c) {
        pb::VarListDataTypes type;
        *m.mutable_data()->add_args() = RandomData(rng, &type);
      }
      stream.push_back({pb::STOC_REC_ADD_ROW, m.SerializeAsString()});
    } else {
      pb::ServerCustomMsg m;
      VarListTypes::BeginCommand(*m.mutable_customargs(), 3000 + static_cast<int>(rng() % 50));
      const int values = 5 + static_cast<int>(rng() % 16);  // 5 to 20 values besides the command id
      for (int v = 0; v < values; ++v) {
        switch (rng() % 5) {
          case 0: *m.mutable_customargs()->add_args() = VarListTypes::Dword(static_cast<std::int32_t>(rng() % 100000)); break;
          case 1: *m.mutable_customargs()->add_args() = VarListTypes::Qword(static_cast<std::int64_t>(rng()) << 12); break;
          case 2: *m.mutable_customargs()->add_args() = VarListTypes::Float(static_cast<float>(rng() % 1000) / 4.0f); break;
          case 3: *m.mutable_customargs()->add_args() = VarListTypes::Byte(static_cast<std::uint8_t>(rng())); break;
          default: *m.mutable_customargs()->add_args() = VarListTypes::String("item_text"); break;
        }
      }
      stream.push_back({pb::STOC_CUSTOM, m.SerializeAsString()});
    }
  }
  return stream;
}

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

double RunBareReused(const std::vector<Body>& stream, std::map<int, std::unique_ptr<google::protobuf::Message>>& kept) {
  const auto start = Clock::now();
  for (const Body& body : stream) {
    google::protobuf::Message& message = *kept[body.opcode];
    const bool ok = message.ParseFromArray(body.bytes.data(), static_cast<int>(body.bytes.size()));
    benchmark::DoNotOptimize(ok);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunBareNew(const std::vector<Body>& stream) {
  const auto start = Clock::now();
  for (const Body& body : stream) {
    std::unique_ptr<google::protobuf::Message> message(kx::OpcodeTable::FindReceiveRoute(body.opcode)->prototype->New());
    const bool ok = message->ParseFromArray(body.bytes.data(), static_cast<int>(body.bytes.size()));
    benchmark::DoNotOptimize(ok);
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
