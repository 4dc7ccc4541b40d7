// Record messages at the replica's bounds, each as one message on the main thread: how long it
// holds the thread, against a reference that does the same irreducible work without the replica in
// the same run (building the rows or boxes the message carries, or letting go of the rows it drops).
//
// - insert: a RecAddRowMsg of N rows in front of the N rows a record holds (the later rows move).
// - truncate: a virtual-record finish that keeps no row of a client record of N rows.
// - sparse: a RecChangeMsg of N cells, one per row, on a record declared 1024 columns wide.
//
// Each iteration runs both roads on fresh copies of the same data, the order alternating between
// iterations so neither road runs warm behind the other. Counters: replica_ms and reference_ms per
// message, and replica_over_reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QuickList.h"
#include "core/SingletonRegistry.h"
#include "core/Value.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "net/CustomMessageCallback.h"
#include "protocol/ProtocolMessages.h"
#include "replica/BoxedValue.h"
#include "replica/NetObject.h"
#include "replica/NetObjectManager.h"
#include "replica/NetScene.h"
#include "replica/VarListUtil.h"

namespace {

namespace pb = KXEngineProtocol;
using kx::NetObject;
using Clock = std::chrono::steady_clock;

constexpr int kBag = 0;   // DWORD, STRING
constexpr int kWide = 1;  // 1024 columns, the first typed DWORD

void Declare() {
  pb::DeclareRecDictMsg recs;
  auto* bag = recs.add_recdict();
  bag->set_recname("Bag");
  bag->set_reccolcnt(2);
  bag->add_reccoltypes(pb::DWORD);
  bag->add_reccoltypes(pb::STRING);
  auto* wide = recs.add_recdict();
  wide->set_recname("Wide");
  wide->set_reccolcnt(NetObject::MAX_RECORD_COLUMNS);
  wide->add_reccoltypes(pb::DWORD);
  NetObject::DeclareRecords(recs.recdict());
}

NetObject::VarDatas BagData(int rows) {
  NetObject::VarDatas data;
  for (int r = 0; r < rows; ++r) {
    data.Add()->set_intval(r);
    data.Add()->set_stringval("item " + std::to_string(r));
  }
  return data;
}

// What a record row is, built without the replica: the boxes of its converted values.
std::vector<NetObject::RowPtr> BuildRows(const NetObject::VarDatas& data, int rows) {
  std::vector<NetObject::RowPtr> out;
  out.reserve(static_cast<std::size_t>(rows));
  int next = 0;
  for (int r = 0; r < rows; ++r) {
    auto row = std::make_shared<NetObject::Row>();
    row->reserve(2);
    row->push_back(kx::Box(kx::VarListUtil::ToObject(data.Get(next++), pb::DWORD)));
    row->push_back(kx::Box(kx::VarListUtil::ToObject(data.Get(next++), pb::STRING)));
    out.push_back(std::move(row));
  }
  return out;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Timing {
  double replica = 0;
  double reference = 0;
};

template <class Replica, class Reference>
void Alternate(benchmark::State& state, Replica replica, Reference reference) {
  Timing total;
  std::int64_t n = 0;
  for (auto _ : state) {
    const bool replicaFirst = (n % 2) == 0;
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == replicaFirst) {
        total.replica += replica();
      } else {
        total.reference += reference();
      }
    }
    ++n;
  }
  state.counters["replica_ms"] = benchmark::Counter(total.replica / static_cast<double>(n));
  state.counters["reference_ms"] = benchmark::Counter(total.reference / static_cast<double>(n));
  state.counters["replica_over_reference"] = benchmark::Counter(total.replica / total.reference);
}

void Start() {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  kx::SingletonRegistry::ResetAllForTests();
  Declare();
}

void BM_InsertInFront(benchmark::State& state) {
  Start();
  const int rows = static_cast<int>(state.range(0));
  const NetObject::VarDatas data = BagData(rows);
  Alternate(
      state,
      [&] {
        NetObject obj;
        obj.AddRecordRow(kBag, 0, rows, data);
        const auto begin = Clock::now();
        obj.AddRecordRow(kBag, 0, rows, data);
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(obj.GetRecordRowNum("Bag"));
        return Ms(spent);
      },
      [&] {
        std::vector<NetObject::RowPtr> record = BuildRows(data, rows);
        const auto begin = Clock::now();
        std::vector<NetObject::RowPtr> front = BuildRows(data, rows);
        record.insert(record.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(record.data());
        return Ms(spent);
      });
  engine::Engine::Reset();
}

void BM_TruncatingFinish(benchmark::State& state) {
  Start();
  kx::NetObjectManager* manager = kx::NetObjectManager::Instance();
  const int rows = static_cast<int>(state.range(0));
  const NetObject::VarDatas data = BagData(rows);
  kx::QuickList<kx::Value> finish;
  finish.Add(kx::Value("Bag"));
  finish.Add(kx::Value(std::int32_t{0}));
  finish.Add(kx::Value(std::int32_t{2}));
  std::int64_t id = 1;
  Alternate(
      state,
      [&] {
        kx::NetObjectManager::ClearMainPlayer();
        auto player = std::make_shared<NetObject>(id, 1);
        kx::NetObjectManager::SetMainPlayerID(id++);
        kx::NetObjectManager::AddSceneObject(0, player);
        kx::QuickList<kx::Value> fill;
        fill.Add(kx::Value("Bag"));
        fill.Add(kx::Value(std::int32_t{0}));
        fill.Add(kx::Value(std::int32_t{2}));
        for (int r = 0; r < rows; ++r) {
          fill.Add(kx::Value(std::int32_t{r}));
          fill.Add(kx::Value("item " + std::to_string(r)));
        }
        manager->OnVirtualRecordAdd(kx::SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_ADD, fill);
        const auto begin = Clock::now();
        manager->OnVirtualRecordFinish(kx::SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH, finish);
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(player->GetRecordRowNum("Bag"));
        return Ms(spent);
      },
      [&] {
        std::vector<NetObject::RowPtr> record = BuildRows(data, rows);
        const auto begin = Clock::now();
        record.clear();
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(record.data());
        return Ms(spent);
      });
  engine::Engine::Reset();
}

void BM_SparseChange(benchmark::State& state) {
  Start();
  const int cells = static_cast<int>(state.range(0));
  pb::RecChangeMsg change;
  for (int r = 0; r < cells; ++r) {
    pb::SetRecEntry* e = change.add_data();
    e->set_row(r);
    e->set_column(0);
    e->mutable_attrvalue()->set_intval(r);
  }
  Alternate(
      state,
      [&] {
        NetObject obj;
        const auto begin = Clock::now();
        obj.SetRecordValues(kWide, change.data());
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(obj.GetRecordRowNum("Wide"));
        return Ms(spent);
      },
      [&] {
        const auto begin = Clock::now();
        std::vector<kx::BoxedValue> boxes;
        boxes.reserve(static_cast<std::size_t>(cells));
        for (const pb::SetRecEntry& e : change.data()) {
          boxes.push_back(kx::Box(kx::VarListUtil::ToObject(e.attrvalue(), pb::DWORD)));
        }
        const auto spent = Clock::now() - begin;
        benchmark::DoNotOptimize(boxes.data());
        return Ms(spent);
      });
  engine::Engine::Reset();
}

BENCHMARK(BM_InsertInFront)->Arg(32768)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TruncatingFinish)->Arg(65536)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SparseChange)->Arg(32768)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
