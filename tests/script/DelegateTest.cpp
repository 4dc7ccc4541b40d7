// Script functions held by C++: delegates, their count per state, static events, errors raised in
// them, and the life of a state that callbacks still point into.

#include "ScriptTestSupport.h"

namespace scripttest {
namespace {

using kx::lua::LuaEnv;
using kx::lua::VmCore;

// Adds nothing to ScriptTest; env, Run, Eval and ErrorOf are used from there.
class DelegateTest : public ScriptTest {};

TEST_F(DelegateTest, AScriptFunctionBecomesACountedDelegate) {
  Run("c = Counter() c.onChange = function(v) return v * 10 end");
  // The count covers script functions that C++ holds, one per reference and not one per
  // std::function copy.
  EXPECT_EQ(env->HeldCallbacks(), 1);
  EXPECT_EQ(Eval<int>("c:Add(2)"), 20);

  auto* counter = Eval<scripttest::Counter*>("c");
  std::function<int(int)> copy = counter->onChange;  // C++ copies share the one reference
  EXPECT_EQ(env->HeldCallbacks(), 1);
  EXPECT_EQ(copy(4), 40);

  // Read back, it is the same script function.
  EXPECT_TRUE(Eval<bool>("local f = function() end c.onChange = f return rawequal(c.onChange, f)"));
  // The copy still holds the first function although onChange has moved on to another, so both
  // must be released before the count can reach 0.
  copy = nullptr;
  Run("c.onChange = nil");
  EXPECT_EQ(env->HeldCallbacks(), 0);
  EXPECT_TRUE(Eval<bool>("c.onChange == nil"));
}

TEST_F(DelegateTest, CountsBelongToTheirOwnState) {
  LuaEnv other(TestBinder());
  // Converting the result to std::function is what takes the reference, and it is counted in the
  // state that owns the function.
  auto fromOther = other.Load("return function() return 'other' end", "other").Call<std::function<std::string()>>();
  EXPECT_EQ(other.HeldCallbacks(), 1);
  EXPECT_EQ(env->HeldCallbacks(), 0);
  EXPECT_EQ(fromOther(), "other");
  // Into another state a delegate goes as a closure that calls back; a table cannot go at all.
  env->SetGlobal("fromOther", fromOther);
  EXPECT_EQ(Eval<std::string>("fromOther()"), "other");
  EXPECT_EQ(env->HeldCallbacks(), 0);
  EXPECT_THROW(env->SetGlobal("table", other.NewTable()), kx::InvalidOperationException);
  // Clearing the C++ variable is not enough, because the closure in env also keeps the delegate
  // alive. Its global must be cleared and collected before the other state's count drops.
  fromOther = nullptr;
  Run("fromOther = nil collectgarbage()");
  EXPECT_EQ(other.HeldCallbacks(), 0);
}

TEST_F(DelegateTest, ALuaErrorInADelegateIsALuaExceptionWithATraceback) {
  Run(R"(
    local function inner() error('delegate failed') end
    function Outer(v) inner() return v end
  )");
  auto outer = env->GetGlobal<std::function<int(int)>>("Outer");
  try {
    outer(1);
    FAIL() << "no exception";
  } catch (const kx::LuaException& e) {
    // The raw string opens with a newline, so inner sits on the chunk's second line, hence the 2.
    EXPECT_STREQ(e.what(), "[string \"chunk\"]:2: delegate failed");
    // rfind with position 0 tests for a prefix: it can match only at the start.
    EXPECT_EQ(e.Traceback().rfind("stack traceback:", 0), 0u) << e.Traceback();
    EXPECT_NE(e.Traceback().find("in upvalue 'inner'"), std::string::npos) << e.Traceback();
    EXPECT_NE(e.Traceback().find("in function 'Outer'"), std::string::npos) << e.Traceback();
  }
  // Non-string error values get a text too, and the state stays usable.
  Run("function Table() error({}) end");
  EXPECT_THROW(env->GetGlobal<std::function<void()>>("Table")(), kx::LuaException);
  EXPECT_EQ(Eval<int>("1 + 1"), 2);
}

TEST_F(DelegateTest, AResultOfTheWrongTypeIsAnInvalidCast) {
  Run("function Text() return 'not a number' end");
  auto text = env->GetGlobal<std::function<int()>>("Text");
  EXPECT_THROW(text(), kx::InvalidCastException);
}

TEST_F(DelegateTest, StaticEventsSubscribeAndUnsubscribeByFunctionIdentity) {
  Run(R"(
    log = {}
    function a(n) log[#log + 1] = 'a' .. n end
    function b(n) log[#log + 1] = 'b' .. n end
    Ticker.tick:Add(a)
    Ticker.tick = Ticker.tick + b
    Ticker.tick:Add(a)
  )");
  // Subscriptions are counted, not distinct functions: a was added twice and b once.
  EXPECT_EQ(env->HeldCallbacks(), 3);
  EXPECT_EQ(Eval<int>("Ticker.tick.Count"), 3);
  EXPECT_EQ(Eval<int>("Ticker.Fire(1)"), 3);
  EXPECT_EQ(Eval<std::string>("table.concat(log, ' ')"), "a1 b1 a1");

  // The most recent subscription of that very function goes; an equal-looking function is another one.
  EXPECT_TRUE(Eval<bool>("Ticker.tick:Remove(a)"));
  EXPECT_FALSE(Eval<bool>("Ticker.tick:Remove(function(n) log[#log + 1] = 'b' .. n end)"));
  Run("log = {} Ticker.Fire(2)");
  // The order was a, b, a. Removing the latest a leaves a, b; removing the first would have given
  // "b2 a2".
  EXPECT_EQ(Eval<std::string>("table.concat(log, ' ')"), "a2 b2");
  Run("Ticker.tick = Ticker.tick - b - a");
  EXPECT_EQ(Ticker::tick.Count(), 0);
  EXPECT_EQ(env->HeldCallbacks(), 0);
  EXPECT_FALSE(Eval<bool>("Ticker.tick:Remove(a)"));
  EXPECT_EQ(ErrorOf("Ticker.tick = 5"), "bad value for 'Ticker.tick' (ScriptEvent expected, got number)");
  EXPECT_EQ(ErrorOf("Ticker.tick:Add(5)"), "ScriptEvent.Add expects a function");
}

TEST_F(DelegateTest, AFailingHandlerStopsTheEventAndReachesTheCaller) {
  Run(R"(
    calls = 0
    Ticker.tick:Add(function() calls = calls + 1 end)
    Ticker.tick:Add(function() error('handler broke', 0) end)
    Ticker.tick:Add(function() calls = calls + 1 end)
  )");
  try {
    Ticker::tick.Invoke(0);
    FAIL() << "no exception";
  } catch (const kx::LuaException& e) {
    // Level 0 in the script's error call adds no position, so the text arrives bare.
    EXPECT_STREQ(e.what(), "handler broke");
  }
  // Handlers run in subscription order: the first made calls 1, the second raised, and the third
  // never ran.
  EXPECT_EQ(Eval<int>("calls"), 1);
  // Raised from a script, the error goes back to its pcall.
  EXPECT_EQ(ErrorOf("Ticker.Fire(0)"), "handler broke");
}

TEST_F(DelegateTest, AnAbandonedStateLivesUntilItsLastCallbackIsReleased) {
  auto held = env->Load("local n = 0 return function() n = n + 1 return n end", "held").Call<std::function<int()>>();
  // A weak pointer watches the machine without becoming an owner, which would keep it alive and
  // spoil the final check.
  std::weak_ptr<VmCore> core = env->Core();
  env.reset();
  ASSERT_FALSE(core.expired());
  EXPECT_FALSE(core.lock()->IsClosed());
  EXPECT_EQ(held(), 1);
  // The second result is 2 because the upvalue n survives between calls, even with the environment
  // gone.
  EXPECT_EQ(held(), 2);
  held = nullptr;
  EXPECT_TRUE(core.expired());
}

TEST_F(DelegateTest, ADisposedStateMakesItsCallbacksInert) {
  auto held = env->Load("return function() return 1 end", "held").Call<std::function<int()>>();
  auto table = env->NewTable();
  // Unlike dropping env, Dispose closes the state at once even though a callback and a table still
  // refer to it. Both handles remain valid C++ objects but refuse use.
  env->Dispose();
  EXPECT_TRUE(env->IsDisposed());
  try {
    held();
    FAIL() << "no exception";
  } catch (const kx::LuaException& e) {
    EXPECT_STREQ(e.what(), "attempt to call a function of a closed Lua state");
  }
  EXPECT_FALSE(table.IsAlive());
  EXPECT_THROW(table.Get<int>("x"), kx::InvalidOperationException);
  EXPECT_THROW(env->DoString("return 1"), kx::InvalidOperationException);
  held = nullptr;  // releasing into a closed state is harmless
  EXPECT_EQ(env->HeldCallbacks(), 0);
}

TEST_F(DelegateTest, AStateClosedFromInsideACallClosesWhenTheCallReturns) {
  // The close is requested while this chunk is running, so it must wait: the chunk still sets a
  // local and returns it.
  const auto results = env->DoString("Probe.CloseState() local after = 'still running' return after");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].Get<std::string>(), "still running");
  EXPECT_TRUE(env->IsDisposed());
}

TEST_F(DelegateTest, CppFunctionsPushedToLuaAreCallable) {
  std::function<int(int, int)> add = [](int a, int b) { return a + b; };
  env->SetGlobal("add", add);
  EXPECT_EQ(Eval<int>("add(2, 3)"), 5);
  // Lua itself would pad a missing argument with nil; a pushed C++ function reports the count
  // instead.
  EXPECT_EQ(ErrorOf("add(1)"), "wrong number of arguments to a native function (2 expected, got 1)");
  EXPECT_EQ(ErrorOf("add(1, 'x')"), "bad argument #2 to a native function (integer expected, got string)");
  EXPECT_EQ(env->HeldCallbacks(), 0);  // C++ functions are not script callbacks
}

}  // namespace
}  // namespace scripttest
