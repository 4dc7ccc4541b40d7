// A bound C++ method called from Lua in a loop (obj:Add(i) through the binder: __index lookup,
// overload dispatch, self check, argument conversion, result push), against a hand-written
// lua_CFunction doing the same work on the same kind of object (a method table in its metatable,
// luaL_checkudata, luaL_checkinteger). Both loops run in the same state and the same run; reports
// nanoseconds per call for each and bound/bare (the goal is at most 1.3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <new>

#include "script/binding/Bind.h"
#include "script/binding/LuaEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 1000000;

class Accumulator {
 public:
  std::int64_t Add(std::int64_t n) {
    m_total += n;
    return m_total;
  }
  std::int64_t Total() const { return m_total; }

 private:
  std::int64_t m_total = 0;
};

const char* const kHandName = "HandAccumulator";

int HandAdd(lua_State* L) {
  auto* accumulator = *static_cast<Accumulator**>(luaL_checkudata(L, 1, kHandName));
  const lua_Integer n = luaL_checkinteger(L, 2);
  lua_pushinteger(L, accumulator->Add(n));
  return 1;
}

// A userdata holding a pointer, its metatable's __index a table of methods.
int PushHand(lua_State* L, Accumulator* accumulator) {
  *static_cast<Accumulator**>(lua_newuserdatauv(L, sizeof(Accumulator*), 0)) = accumulator;
  if (luaL_newmetatable(L, kHandName)) {
    lua_newtable(L);
    lua_pushcfunction(L, HandAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
  }
  lua_setmetatable(L, -2);
  return 1;
}

const kx::lua::Binder& BenchBinder() {
  static const kx::lua::Binder* binder = [] {
    auto* made = new kx::lua::Binder();
    made->Class<Accumulator>("Accumulator")
        .Ctor<>()
        .Method("Add", &Accumulator::Add)
        .Property("total", &Accumulator::Total);
    return made;
  }();
  return *binder;
}

const char* const kLoop = R"(
  local object, calls = ...
  local last = 0
  for i = 1, calls do last = object:Add(i) end
  return last
)";

double TimeLoop(const kx::lua::LuaRef& loop, const kx::lua::LuaRef& object) {
  const auto start = Clock::now();
  const auto last = loop.Call<std::int64_t>(object, kCalls);
  const auto end = Clock::now();
  benchmark::DoNotOptimize(last);
  return std::chrono::duration<double>(end - start).count();
}

void BM_BoundMethod(benchmark::State& state) {
  kx::lua::LuaEnv env(BenchBinder());
  lua_State* L = env.State();
  Accumulator handTarget;
  PushHand(L, &handTarget);
  const auto hand = kx::lua::LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  const auto bound = env.Load("return Accumulator()", "make").Call<kx::lua::LuaRef>();
  const auto loop = env.Load(kLoop, "loop");

  double boundSeconds = 0;
  double bareSeconds = 0;
  for (auto _ : state) {
    // Alternating, so both see the same machine state.
    const double b = TimeLoop(loop, bound);
    bareSeconds += TimeLoop(loop, hand);
    boundSeconds += b;
    state.SetIterationTime(b);
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
  state.counters["bound_ns_per_call"] = benchmark::Counter(boundSeconds / calls * 1e9);
  state.counters["bare_ns_per_call"] = benchmark::Counter(bareSeconds / calls * 1e9);
  state.counters["bound_over_bare"] = benchmark::Counter(boundSeconds / bareSeconds);
}

BENCHMARK(BM_BoundMethod)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
