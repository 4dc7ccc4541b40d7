// A script behaviour's Update called from C++ through the host (LuaBehaviour::Update: the callback
// read when the component was created, called with lua_pcall and a traceback under the state's call
// scope), against a bare lua_pcall of the same Lua function from a registry reference, in the same
// state and the same run. Two scripts: an Update that counts in its own environment, and an empty
// one (the call overhead alone). Reports nanoseconds per call for each and host/bare (the goal is at
// most 1.3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/assets/TextAsset.h"
#include "script/LuaBehaviour.h"
#include "script/LuaManager.h"
#include "script/binding/LuaRef.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 200000;

const char* const kScripts[] = {
    "n = 0 function Update() n = n + 1 end",
    "function Update() end",
};

double TimeHost(kx::LuaBehaviour* behaviour) {
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) behaviour->Update();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double TimeBare(lua_State* L, int ref) {
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_BehaviourUpdate(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  kx::LuaManager::Initialize();
  {
    auto* script = engine::Object::New<engine::TextAsset>(std::string(kScripts[state.range(0)]));
    script->SetName("bench");
    engine::GameObject* go = engine::GameObject::Create("bench");
    go->SetActive(false);
    auto* behaviour = go->AddComponent<kx::LuaBehaviour>();
    behaviour->bindScript = script;
    go->SetActive(true);

    lua_State* L = kx::LuaManager::GetLuaEnv()->State();
    const kx::lua::LuaRef update = behaviour->scriptData.Get<kx::lua::LuaRef>("Update");
    update.Push(L);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);

    double hostSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
      // Alternating, so both see the same machine state.
      const double host = TimeHost(behaviour);
      bareSeconds += TimeBare(L, ref);
      hostSeconds += host;
      state.SetIterationTime(host);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
    state.counters["host_ns_per_call"] = benchmark::Counter(hostSeconds / calls * 1e9);
    state.counters["bare_ns_per_call"] = benchmark::Counter(bareSeconds / calls * 1e9);
    state.counters["host_over_bare"] = benchmark::Counter(hostSeconds / bareSeconds);
  }
  engine::Engine::Reset();  // destroys the host object, which tears the environment down
}

// 0: an Update that counts; 1: an empty Update.
BENCHMARK(BM_BehaviourUpdate)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
