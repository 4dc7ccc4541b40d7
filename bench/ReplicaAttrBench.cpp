// Attribute updates as scripts see them: decoded SetObjectAttrMsg events raised on the bus and
// dispatched by its per-frame step on the main thread, through the network manager's handler, the
// replica object's attribute set (converted by the declared table) and its change listeners, to a
// Lua function the script registered with LuaVoManager.RegisterPropertyChange. In the same run, on
// the same messages, the frame codec's own cost as the socket road benchmark measures it: the bytes
// fed in 4096-byte chunks, cut, parsed and raised as queued events with firing off. Draining what a
// chunk queued is the whole road behind the codec, so it is timed too, giving the rate from the
// wire to the script.
//
// The three are interleaved chunk by chunk (codec and its drain, and the replica road on the decoded
// twins of the frames that chunk completed, the two in turn first), so a busy machine slows them
// alike and the ratio holds.
// The twins carry other values than their frames, so every value the replica gets is a change.
//
// The replica is set up as a session has it, through the codec on the main thread: the declared
// attribute table (40 attributes of the usual kinds), entering scene 0 as the main player, the
// other objects and then the main player's own object joining the scene. The script is handed each
// object as it joins and registers one counting listener on it. Each message then changes one or a
// few distinct attributes of one object, so every entry reaches the script; the count is checked
// after each pass.
//
// Arguments: objects in the scene (the main player included), attributes per message. Heap
// allocations are counted too (this program replaces operator new), per message on each road.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "net/NetworkManager.h"
#include "net/ProtobufAdapter.h"
#include "protocol/OpcodeTable.h"
#include "protocol/ProtocolMessages.h"
#include "protocol/VarListTypes.h"
#include "replica/LuaVoManager.h"
#include "replica/NetObjectManager.h"
#include "script/LuaManager.h"

#include "ReplicaSessionStart.h"

namespace {

std::atomic<std::int64_t> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace pb = KXEngineProtocol;
using kx::GameEventManager;
using kx::GameEventTypes;
using Clock = std::chrono::steady_clock;
using kxbench::AppendFrame;
using kxbench::DeclaredAttr;
using kxbench::kPlayerID;
using kxbench::ObjectID;
using kxbench::ValueFor;

constexpr int kChunk = kxbench::kReceiveChunk;
constexpr int kMessages = 10000;      // one pass

// A player-like object's table: mostly 32-bit numbers, a few 64-bit ones, floats, and strings.
constexpr DeclaredAttr kAttrs[] = {
    {"HP", pb::DWORD},          {"MaxHP", pb::DWORD},        {"MP", pb::DWORD},         {"MaxMP", pb::DWORD},
    {"Level", pb::WORD},        {"Exp", pb::QWORD},          {"Gold", pb::QWORD},       {"Diamond", pb::DWORD},
    {"Name", pb::STRING},       {"Title", pb::STRING},       {"GuildName", pb::STRING}, {"Job", pb::BYTE},
    {"Sex", pb::BYTE},          {"State", pb::DWORD},        {"Speed", pb::FLOAT},      {"PosX", pb::FLOAT},
    {"PosY", pb::FLOAT},        {"PosZ", pb::FLOAT},         {"Orient", pb::FLOAT},     {"Camp", pb::BYTE},
    {"VipLevel", pb::WORD},     {"Power", pb::QWORD},        {"Attack", pb::DWORD},     {"Defense", pb::DWORD},
    {"Crit", pb::DWORD},        {"Dodge", pb::DWORD},        {"Hit", pb::DWORD},        {"Energy", pb::DWORD},
    {"Stamina", pb::DWORD},     {"Fatigue", pb::WORD},       {"TeamID", pb::QWORD},     {"SceneLine", pb::WORD},
    {"PKMode", pb::BYTE},       {"PKValue", pb::DWORD},      {"MountID", pb::DWORD},    {"WingID", pb::DWORD},
    {"FashionID", pb::DWORD},   {"PetID", pb::QWORD},        {"Motto", pb::STRING},     {"OnlineTime", pb::DWORD},
};
constexpr int kAttrCount = static_cast<int>(std::size(kAttrs));

// The script: every object it is handed gets the counting listener.
constexpr const char* kScript = R"(
updates = 0
local function OnPropertyChange(obj, name, old, new)
  updates = updates + 1
end
LuaVoManager.CreateMainPlayerCallBack = function(id, configId, obj)
  LuaVoManager.RegisterPropertyChange(obj, OnPropertyChange)
end
)";

struct Stream {
  std::vector<kx::Value> decoded;       // each message boxed as the codec raises it
  std::vector<std::uint8_t> wire;       // the same messages framed, with other values
  std::vector<std::size_t> frameEnds;   // where each frame ends in wire
  std::int64_t entries = 0;             // attribute entries in all
};

Stream MakeStream(int objects, int attrsPerMessage) {
  std::mt19937 rng(20250301);
  std::int64_t step = 1000;
  Stream stream;
  stream.decoded.reserve(kMessages);
  stream.frameEnds.reserve(kMessages);
  const kx::ReceiveRoute* route = kx::OpcodeTable::FindReceiveRoute(pb::STOC_OBJ_ATTR);
  std::vector<int> order(kAttrCount);
  for (int m = 0; m < kMessages; ++m) {
    auto msg = std::make_shared<pb::SetObjectAttrMsg>();
    msg->set_syncdatadomaintype(0);
    msg->set_objidtype(pb::SceneObject);
    msg->mutable_setattrinfo()->set_objid(ObjectID(static_cast<int>(rng() % static_cast<unsigned>(objects))));
    pb::SetObjectAttrMsg framed = *msg;
    // Distinct attributes, so each entry is one change.
    for (int a = 0; a < kAttrCount; ++a) order[static_cast<std::size_t>(a)] = a;
    for (int a = 0; a < attrsPerMessage; ++a) {
      std::swap(order[static_cast<std::size_t>(a)],
                order[static_cast<std::size_t>(a + static_cast<int>(rng() % static_cast<unsigned>(kAttrCount - a)))]);
      const int index = order[static_cast<std::size_t>(a)];
      step += 2;
      for (auto [target, value] : {std::pair{msg.get(), step}, std::pair{&framed, step + 1}}) {
        pb::SetAttrEntry* entry = target->mutable_setattrinfo()->add_objattrs();
        entry->set_attridx(index);
        *entry->mutable_attrdata() = ValueFor(kAttrs[index].type, value);
      }
    }
    stream.entries += attrsPerMessage;
    AppendFrame(stream.wire, pb::STOC_OBJ_ATTR, framed);
    stream.frameEnds.push_back(stream.wire.size());
    stream.decoded.push_back(route->box(kx::MessagePtr(std::move(msg))));
  }
  return stream;
}

std::int64_t ScriptUpdates() {
  return kx::LuaManager::GetLuaEnv()->Load("return updates", "count").Call<std::int64_t>();
}

std::int64_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }

struct PassTotals {
  Clock::duration codec{};    // cutting, parsing and queueing
  Clock::duration drain{};    // dispatching what the codec queued, to the script
  Clock::duration replica{};  // raising the decoded twins and dispatching them, to the script
  std::int64_t codecAllocs = 0, drainAllocs = 0, replicaAllocs = 0;
};

// One pass over the stream, the three roads interleaved chunk by chunk. Which road runs first
// alternates from chunk to chunk: the second finds the objects the first touched in the caches.
void RunPass(kx::ProtobufAdapter& codec, const Stream& stream, GameEventManager* bus, PassTotals& totals) {
  codec.Reset();
  std::size_t next = 0;  // the first message whose twin has not been raised yet
  bool codecFirst = true;
  for (std::size_t at = 0; at < stream.wire.size(); at += kChunk) {
    const int n = static_cast<int>(std::min<std::size_t>(kChunk, stream.wire.size() - at));

    const auto codecRoad = [&] {
      GameEventManager::SetEnableEventFiring(false);
      const std::int64_t a0 = Allocations();
      const auto t0 = Clock::now();
      const kx::ReceiveStatus status = codec.OnReceive(stream.wire.data(), static_cast<int>(at), n);
      const auto t1 = Clock::now();
      const std::int64_t a1 = Allocations();
      benchmark::DoNotOptimize(status);
      // The bus's per-frame step, as the engine frame calls it (once is enough; the loop only guards).
      GameEventManager::SetEnableEventFiring(true);
      while (GameEventManager::QueuedEventCount() != 0) bus->Update();
      const auto t2 = Clock::now();
      const std::int64_t a2 = Allocations();
      totals.codec += t1 - t0;
      totals.drain += t2 - t1;
      totals.codecAllocs += a1 - a0;
      totals.drainAllocs += a2 - a1;
    };
    const auto replicaRoad = [&] {
      std::size_t end = next;
      while (end < stream.frameEnds.size() && stream.frameEnds[end] <= at + static_cast<std::size_t>(n)) ++end;
      const std::int64_t a3 = Allocations();
      const auto t3 = Clock::now();
      GameEventManager::SetEnableEventFiring(false);
      for (std::size_t i = next; i < end; ++i) {
        GameEventManager::RaiseEvent(GameEventTypes::EngineSetObjectProperty, {stream.decoded[i]});
      }
      GameEventManager::SetEnableEventFiring(true);
      while (GameEventManager::QueuedEventCount() != 0) bus->Update();
      const auto t4 = Clock::now();
      const std::int64_t a4 = Allocations();
      next = end;
      totals.replica += t4 - t3;
      totals.replicaAllocs += a4 - a3;
    };
    if (codecFirst) {
      codecRoad();
      replicaRoad();
    } else {
      replicaRoad();
      codecRoad();
    }
    codecFirst = !codecFirst;
  }
}

// Fresh engine, bus, replica, network manager, Lua host and facade; the script loaded; the session's
// start fed through the codec. Empty when all is as it should be, else what is wrong.
std::string StartSession(int objects, kx::ProtobufAdapter& codec) {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  kx::SingletonRegistry::ResetAllForTests();
  GameEventManager::Instance();
  kx::NetObjectManager::Instance();
  kx::NetworkManager::Instance();
  kx::LuaManager::Initialize();
  kx::LuaVoManager::Instance();
  kx::LuaManager::GetLuaEnv()->DoString(kScript, "attrbench");

  if (!kxbench::FeedSessionStart(codec, kxbench::SessionStartFrames(kAttrs, objects))) return "setup frames refused";
  while (GameEventManager::QueuedEventCount() != 0) GameEventManager::Instance()->Update();

  if (kx::NetObjectManager::MainPlayerID() != kPlayerID || !kx::NetObjectManager::MainPlayer()) return "no main player";
  for (int i = 0; i < objects; ++i) {
    const auto obj = kx::NetObjectManager::GetSceneObject(ObjectID(i));
    if (!obj) return "object missing from scene 0";
    if (obj->PropertyListenerCount() != 1) return "object without the script's listener";
  }
  // The joining attributes were set before the script had the object.
  if (ScriptUpdates() != 0) return "the script was called before it registered";
  return {};
}

void BM_ReplicaAttr(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  const int attrsPerMessage = static_cast<int>(state.range(1));
  kx::ProtobufAdapter codec;
  if (const std::string problem = StartSession(objects, codec); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    engine::Engine::Reset();
    return;
  }
  GameEventManager* bus = GameEventManager::Instance();
  const Stream stream = MakeStream(objects, attrsPerMessage);

  PassTotals totals;
  for (auto _ : state) {
    const std::int64_t before = ScriptUpdates();
    const Clock::duration replicaBefore = totals.replica;
    RunPass(codec, stream, bus, totals);
    // Both the codec's drain and the replica road end in the script.
    if (ScriptUpdates() - before != 2 * stream.entries) {
      state.SkipWithError("an attribute change did not reach the script");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(totals.replica - replicaBefore).count());
  }

  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const double messages = static_cast<double>(state.iterations()) * kMessages;
  const double updates = static_cast<double>(state.iterations()) * static_cast<double>(stream.entries);
  const double replica = seconds(totals.replica);
  const double codecOnly = seconds(totals.codec);
  state.SetItemsProcessed(static_cast<std::int64_t>(updates));
  state.counters["attr_updates_per_s"] = benchmark::Counter(updates / replica);
  state.counters["replica_msgs_per_s"] = benchmark::Counter(messages / replica);
  state.counters["codec_msgs_per_s"] = benchmark::Counter(messages / codecOnly);
  state.counters["wire_to_script_msgs_per_s"] = benchmark::Counter(messages / (codecOnly + seconds(totals.drain)));
  // How many times the codec's time per message the replica road takes.
  state.counters["replica_over_codec"] = benchmark::Counter(replica / codecOnly);
  state.counters["replica_allocs_per_msg"] = benchmark::Counter(static_cast<double>(totals.replicaAllocs) / messages);
  state.counters["codec_allocs_per_msg"] = benchmark::Counter(static_cast<double>(totals.codecAllocs) / messages);
  state.counters["wire_to_script_allocs_per_msg"] =
      benchmark::Counter(static_cast<double>(totals.codecAllocs + totals.drainAllocs) / messages);
  engine::Engine::Reset();
}

BENCHMARK(BM_ReplicaAttr)
    ->Args({1, 1})
    ->Args({1, 3})
    ->Args({64, 1})
    ->Args({64, 3})
    ->ArgNames({"objects", "attrs"})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
